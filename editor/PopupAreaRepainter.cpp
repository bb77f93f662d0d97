/*
 * Remembers the screen area a popup window covers and repaints the program's windows there once it
 * is hidden or destroyed. repaintUnderWhenClosed attaches a Watcher, which gathers the area from
 * the window's own callbacks. The repaint is then posted to the message loop with a copy of the
 * area, since the watcher may be gone by the time it runs.
 */
#include "editor/PopupAreaRepainter.h"

namespace
{
void repaintDesktopArea (juce::Rectangle<int> screenArea)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            if (const auto local = window->getLocalArea (nullptr, screenArea);
                window->getLocalBounds().intersects (local))
                window->repaint (local);
}

// Lives as long as the popup window it watches.
class Watcher : public juce::ComponentListener
{
public:
    explicit Watcher (juce::Component& c) { c.addComponentListener (this); }

    void componentVisibilityChanged (juce::Component& c) override
    {
        // Each showing starts a new area; later moves only widen it.
        if (c.isVisible())
            shownArea = c.getScreenBounds();
        else
            repaintLater();
    }

    void componentMovedOrResized (juce::Component& c, bool, bool) override
    {
        if (c.isShowing())
            shownArea = shownArea.getUnion (c.getScreenBounds());
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        if (c.isShowing())
            shownArea = shownArea.getUnion (c.getScreenBounds());
        c.removeComponentListener (this);
        repaintLater();
        delete this;
    }

private:
    // After the window is destroyed, so that the repaint is not drawn under it.
    void repaintLater() const
    {
        if (!shownArea.isEmpty())
            juce::MessageManager::callAsync ([area = shownArea] { repaintDesktopArea (area); });
    }

    juce::Rectangle<int> shownArea;
};
} // namespace

void repaintUnderWhenClosed (juce::Component& popupWindow)
{
    // No pointer is kept: the watcher deletes itself in componentBeingDeleted.
    new Watcher (popupWindow);
}
