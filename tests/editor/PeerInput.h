#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cantabel::test
{
// Mouse, wheel and key events sent to a shown component through its
// window's peer, so that hit-testing, focus and the framework's mouse
// tracking are the real ones. Points are in the component's own space.
struct PeerInput
{
    explicit PeerInput (juce::Component& c) : target (c) {}

    juce::Point<float> inPeer (juce::Point<float> p) const
    {
        return target.getPeer()->globalToLocal (target.localPointToGlobal (p));
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        target.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer (p), mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, nextTime());
    }

    void move (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys); }
    void down (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        send (p, mods);
    }
    void up (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        send (p, keys);
        juce::ModifierKeys::currentModifiers = {};
    }

    // extra may name a button (right) or keys held (Alt); left is the default.
    void click (juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        move (p, extra.withoutMouseButtons());
        down (p, extra.isAnyMouseButtonDown() ? extra : extra.withFlags (juce::ModifierKeys::leftButtonModifier));
        up (p, extra.withoutMouseButtons());
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        move (from);
        down (from);
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        for (int i = 1; i <= 4; ++i)
            send (from + (to - from) * (float) i / 4.0f, button);
        up (to);
    }

    void wheel (juce::Point<float> p, float dy, juce::ModifierKeys keys = {}, float dx = 0.0f)
    {
        move (p, keys);
        juce::ModifierKeys::currentModifiers = keys;
        juce::MouseWheelDetails w{};
        w.deltaX = dx;
        w.deltaY = dy;
        target.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inPeer (p), nextTime(), w);
        juce::ModifierKeys::currentModifiers = {};
    }

    bool key (int code, juce::ModifierKeys mods = {})
    {
        return target.getPeer()->handleKeyPress (juce::KeyPress (code, mods, 0));
    }

    // Far apart, so that no two presses count as a double click.
    juce::int64 nextTime() { return time += 1000; }

    juce::Component& target;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace cantabel::test
