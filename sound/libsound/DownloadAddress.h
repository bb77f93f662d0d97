#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Addresses the bank download may open: https anywhere, plain http only to a
// literal loopback address, never any other scheme (file://, ftp://, ...).
bool isAllowedDownloadAddress (const juce::String& address);

// The target of a redirect's Location header, relative or absolute, seen from
// the address that answered with it.
juce::String resolveRedirect (const juce::String& from, const juce::String& location);

// Opens a GET request, following at most maxRedirects redirects itself so that
// each hop passes isAllowedDownloadAddress (curl alone would follow https to
// http or to other schemes). status is the last answer's code, 0 without one.
// register_ is told of each live stream (and of nullptr when it is dropped) so
// that another thread can cancel it; it returns false to abandon the request.
std::unique_ptr<juce::WebInputStream> openDownloadStream (const juce::String& address, int timeoutMs, int maxRedirects,
                                                          int& status,
                                                          const std::function<bool (juce::WebInputStream*)>& register_);
