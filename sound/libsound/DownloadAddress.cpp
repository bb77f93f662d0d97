/*
 * Opens a download request and walks its redirects one hop at a time, so that the address rule is
 * applied again before each connection. openDownloadStream checks the current address, registers
 * the stream, connects, and then either hands the stream back or resolves Location into the next
 * address. The rule for plain http rests on the host as hostOf cuts it out. A returned stream is
 * still registered, so the caller must withdraw it before destroying it.
 */
#include "sound/libsound/DownloadAddress.h"

namespace
{
// Path, query and fragment are cut off before the user part, so an '@' inside a path cannot pass
// for one. A bracketed IPv6 host keeps its brackets, because its own colons would otherwise be
// taken for the port's.
juce::String hostOf (const juce::String& address)
{
    auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    rest = rest.upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    rest = rest.upToFirstOccurrenceOf ("#", false, false);
    if (rest.containsChar ('@'))
        rest = rest.fromLastOccurrenceOf ("@", false, false);
    if (rest.startsWithChar ('['))
        return rest.upToFirstOccurrenceOf ("]", true, false);
    return rest.upToFirstOccurrenceOf (":", false, false);
}

bool isLoopbackLiteral (const juce::String& host)
{
    if (host == "[::1]")
        return true;
    // The host must be written as four decimal parts, so localhost and the short form 127.1 are
    // refused.
    juce::StringArray parts;
    parts.addTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& p : parts)
        if (p.isEmpty() || p.length() > 3 || !p.containsOnly ("0123456789") || p.getIntValue() > 255)
            return false;
    return true;
}

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

bool isAllowedDownloadAddress (const juce::String& address)
{
    // Control characters or blanks would let an address smuggle a second one past curl.
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 127 || *p == '\\')
            return false;
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false);
    if (!address.contains ("://") || hostOf (address).isEmpty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackLiteral (hostOf (address));
}

juce::String resolveRedirect (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();
    if (target.contains ("://"))
        return target;
    const auto scheme = from.upToFirstOccurrenceOf ("://", true, false);
    const auto afterScheme = from.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false);
    if (target.startsWith ("//"))
        return from.upToFirstOccurrenceOf ("://", false, false) + ":" + target;
    if (target.startsWithChar ('/'))
        return scheme + authority + target;
    // A relative target replaces what follows the last slash of the old path: /b/c.zip?x=1 with
    // d.zip gives /b/d.zip. The query goes first, since it may hold slashes.
    auto path = afterScheme.fromFirstOccurrenceOf ("/", true, false).upToFirstOccurrenceOf ("?", false, false);
    path = path.upToLastOccurrenceOf ("/", true, false);
    if (path.isEmpty())
        path = "/";
    return scheme + authority + path + target;
}

std::unique_ptr<juce::WebInputStream> openDownloadStream (const juce::String& address, int timeoutMs, int maxRedirects,
                                                          int& status,
                                                          const std::function<bool (juce::WebInputStream*)>& register_)
{
    status = 0;
    auto current = address;
    // The first request is hop 0, so maxRedirects 3 allows four requests. If the last answer is
    // still a redirect, the result is null and status keeps its code.
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (!isAllowedDownloadAddress (current))
            return {};
        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (current), false);
        stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
        if (!register_ (stream.get()))
        {
            register_ (nullptr);
            return {};
        }
        // curl reports a refused connection as a finished transfer without status.
        bool connected = stream->connect (nullptr);
        status = connected ? stream->getStatusCode() : 0;
        connected = connected && !(status == 0 && stream->isError());
        if (!connected)
        {
            register_ (nullptr);
            return {};
        }
        if (!isRedirect (status))
            return stream;
        const auto location = stream->getResponseHeaders()["Location"];
        // Withdrawn before the stream is destroyed, so that a cancelling thread is not left with a
        // dangling pointer.
        register_ (nullptr);
        stream.reset();
        if (location.isEmpty())
            return {};
        current = resolveRedirect (current, location);
    }
    return {};
}
