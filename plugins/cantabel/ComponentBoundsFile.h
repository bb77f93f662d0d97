#pragma once

// Test builds only: where the window's components lie on the screen, for the
// scripts that click them. With CANTABEL_BOUNDS_FILE naming a file, a file of
// that name plus ".request" asks for it; the answer lists one showing
// component a line, "id x y w h" in screen pixels, in the order the window
// holds them, and the request file is removed.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ComponentBoundsFile final : private juce::Timer
{
public:
    // Null when the environment names no file.
    static std::unique_ptr<ComponentBoundsFile> fromEnvironment();

    explicit ComponentBoundsFile (juce::File target);
    ~ComponentBoundsFile() override;

    // Every showing component of every window with its key, one a line.
    static juce::String describeScreen();

private:
    void timerCallback() override;

    juce::File target;
    juce::File request;
};
