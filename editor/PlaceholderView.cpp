/*
 * Fills the tab with one titled group box; panelContentArea gives up 26 pixels to its title, then
 * insets the rest for content.
 */
#include "editor/PlaceholderView.h"

#include "model/Texts.h"

PlaceholderView::PlaceholderView (CantabelProcessor& p, const char* spanishTitle) : processor (p)
{
    panel.setText (trString (spanishTitle));
    addAndMakeVisible (panel);
}

void PlaceholderView::resized()
{
    panel.setBounds (getLocalBounds().reduced (8));
}

juce::Rectangle<int> PlaceholderView::panelContentArea() const
{
    return panel.getBounds().withTrimmedTop (26).reduced (14, 8);
}
