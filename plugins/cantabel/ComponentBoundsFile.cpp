/*
 * Writes the screen positions of showing components to a file when a request file turns up, so
 * that outside scripts can find what to click. A timer looks for the request; on a hit the tree of
 * each desktop window is walked depth first, and the components keyOf can name become lines. The
 * answer is in place before the request is removed, so a script that waits for the request to
 * vanish finds a complete list.
 */
#include "plugins/cantabel/ComponentBoundsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// The framework's own parts carry no IDs: the ones the scripts press get
// names from their place.
juce::String keyOf (juce::Component& c)
{
    if (c.getComponentID().isNotEmpty())
        return c.getComponentID();
    if (dynamic_cast<juce::AudioProcessorEditor*> (&c) != nullptr)
        return "editor";
    auto* parent = c.getParentComponent();
    if (auto* tab = dynamic_cast<juce::TabBarButton*> (&c))
    {
        // The bar's parent counts as the owner: tab 2 under a component with the ID pages is
        // pages.tab2, and without an ID it is tabs.tab2.
        auto* tabs = tab->getTabbedButtonBar().getParentComponent();
        const auto owner = tabs != nullptr ? tabs->getComponentID() : juce::String();
        return (owner.isNotEmpty() ? owner : juce::String ("tabs")) + ".tab" + juce::String (tab->getIndex());
    }
    if (auto* window = c.findParentComponentOfClass<juce::DocumentWindow>();
        window != nullptr && &c == window->getCloseButton())
        return "window.close";
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr &&
        dynamic_cast<juce::FileBrowserComponent*> (parent) != nullptr)
        return "dialog.filename";
    if (dynamic_cast<juce::TextButton*> (&c) != nullptr && parent != nullptr)
    {
        // The dialog box's first button is its action ("Open", "Save").
        if (auto* box = c.findParentComponentOfClass<juce::FileChooserDialogBox>();
            box != nullptr && parent == box->getContentComponent())
            return parent->getIndexOfChildComponent (&c) == 1 ? "dialog.ok" : juce::String();
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (parent))
        {
            // Counts the text buttons before this one, so other children do not shift the numbers:
            // a label and two buttons give alert.button0 and alert.button1.
            int index = 0;
            for (auto* child : alert->getChildren())
            {
                if (child == &c)
                    return "alert.button" + juce::String (index);
                if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                    ++index;
            }
        }
    }
    return {};
}

void describe (juce::Component& c, juce::String& out)
{
    // Children of a hidden component are not showing either, so the whole branch can be dropped.
    if (!c.isShowing())
        return;
    // A component without a key gets no line, but its children are still visited below.
    if (const auto key = keyOf (c); key.isNotEmpty())
    {
        const auto r = c.getScreenBounds();
        out << key << " " << r.getX() << " " << r.getY() << " " << r.getWidth() << " " << r.getHeight() << "\n";
    }
    for (auto* child : c.getChildren())
        describe (*child, out);
}
} // namespace

std::unique_ptr<ComponentBoundsFile> ComponentBoundsFile::fromEnvironment()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("CANTABEL_BOUNDS_FILE", {});
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return nullptr;
    return std::make_unique<ComponentBoundsFile> (juce::File (path));
}

// request is built from the member target, which is declared first and already holds the path;
// file has been moved from by then.
ComponentBoundsFile::ComponentBoundsFile (juce::File file) :
    target (std::move (file)), request (target.getFullPathName() + ".request")
{
    startTimer (50);
}

ComponentBoundsFile::~ComponentBoundsFile()
{
    stopTimer();
}

juce::String ComponentBoundsFile::describeScreen()
{
    juce::String out;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            describe (*window, out);
    return out;
}

void ComponentBoundsFile::timerCallback()
{
    if (!request.existsAsFile())
        return;
    // Written aside and renamed, so a reader never sees half a list.
    const auto partial = target.getSiblingFile (target.getFileName() + ".partial");
    // The request goes only when both writing and renaming worked. After a failure it stays, and
    // the next tick 50 ms later tries again.
    if (partial.replaceWithText (describeScreen(), false, false, "\n") && partial.moveFileTo (target))
        request.deleteFile();
}
