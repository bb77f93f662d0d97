/*
 * Collects the texts a tree of JUCE components shows and tells whether each fits the room it is
 * drawn in. placedTexts walks the tree and yields PlacedText entries; fits wraps one entry's words
 * with a freshly made font and compares the line count with the lines allowed. The components must
 * be laid out first, as the room comes from their current bounds. Several sizes repeat the look's
 * drawing and have to follow it when it changes.
 */
#pragma once

#include "editor/CantabelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace cantabel::test
{
// A text as a component draws it: the font and the room the drawing gives it.
struct PlacedText
{
    // The names from the root down to the component, joined with slashes, so that a failing text
    // can be found.
    std::string where;
    juce::String text;
    juce::Font font;
    float room = 0.0f;
    int lines = 1;
};

// The same font looked up afresh, so that a change of the look's face since
// the component made its font is measured.
inline juce::Font freshFont (const juce::Font& f)
{
    // The constructor takes only name, style and height, so scale and kerning are copied over
    // separately; both change the measured width.
    juce::Font fresh (f.getTypefaceName(), f.getTypefaceStyle(), f.getHeight());
    fresh.setHorizontalScale (f.getHorizontalScale());
    fresh.setExtraKerningFactor (f.getExtraKerningFactor());
    return fresh;
}

inline int linesThatFit (float height, const juce::Font& font)
{
    // Whole lines only: 30 pixels hold two lines of a 13 pixel font. A box lower than one line
    // still counts as one, so this measure does not report a lack of height.
    return juce::jmax (1, (int) (height / font.getHeight()));
}

// How many lines the text takes when its words wrap at the room's width; a
// word wider than the room alone takes more than any count.
inline int wrappedLines (const juce::String& text, const juce::Font& font, float room)
{
    // Far above the line counts a component allows, so fits turns out false for such a text.
    constexpr int tooWide = 1000;
    int lines = 0;
    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;
        // Counted before the words are looked at, so a blank line in the middle of a text takes up
        // a line too.
        ++lines;
        for (const auto& word : juce::StringArray::fromTokens (paragraph, " ", {}))
        {
            const auto longer = line.isEmpty() ? word : line + " " + word;
            // Words are added while they fit, with half a pixel of tolerance for rounding. With
            // room for ten equal letters, "uno dos tres" gives "uno dos" and "tres", two lines.
            if (font.getStringWidthFloat (longer) <= room + 0.5f)
            {
                line = longer;
                continue;
            }
            // With an empty line, longer is the word itself, so a first word that fails above
            // always returns here and no empty line is counted.
            if (font.getStringWidthFloat (word) > room + 0.5f)
                return tooWide;
            ++lines;
            line = word;
        }
    }
    return lines;
}

inline bool fits (const PlacedText& t)
{
    return wrappedLines (t.text, freshFont (t.font), t.room) <= t.lines;
}

inline juce::String nameOf (juce::Component& c)
{
    // Falls back from the component's name to a button's text and then to the name of its actual
    // class, whose spelling depends on the compiler.
    if (c.getName().isNotEmpty())
        return c.getName();
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        return "\"" + b->getButtonText() + "\"";
    return typeid (c).name();
}

// Every text below root that is showing (labels, buttons, tabs, groups and
// the text a combo box shows), with the room the look's drawing gives it.
// A box for which showsOuterName holds shows a name from outside the
// program (a bank's preset, of any length), not one of the window's texts.
inline std::vector<PlacedText> placedTexts (juce::Component& root,
                                            const std::function<bool (const juce::ComboBox&)>& showsOuterName = {})
{
    std::vector<PlacedText> all;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void (juce::Component&, const juce::String&)> walk =
        [&] (juce::Component& c, const juce::String& path)
    {
        // A hidden or empty component ends the walk for its whole branch. Only the visible flag is
        // asked, so the window need not be on the screen.
        if (!c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;
        const auto here = path + "/" + nameOf (c);
        auto& look = c.getLookAndFeel();
        const auto add = [&] (const juce::String& text, const juce::Font& font, float room, int lines)
        {
            if (text.trim().isNotEmpty())
                all.push_back ({ here.toStdString(), text, font, room, lines });
        };

        if (auto* tab = dynamic_cast<juce::TabBarButton*> (&c))
        {
            // Font and line count are set here rather than asked from the look, so they must match
            // its tab drawing.
            add (tab->getButtonText(), juce::Font (13.0f), (float) tab->getActiveArea().getWidth(), 1);
            return;
        }
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        {
            const auto setting = CantabelLookAndFeel::toggleSetting (*toggle);
            // The smaller of the lines the look allows and those the height can hold.
            add (toggle->getButtonText(), setting.font, (float) setting.area.getWidth(),
                 juce::jmin (setting.lines, linesThatFit ((float) setting.area.getHeight(), setting.font)));
            return;
        }
        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            if (auto* cantabel = dynamic_cast<CantabelLookAndFeel*> (&look))
            {
                const auto setting = cantabel->textButtonSetting (*button);
                add (button->getButtonText(), setting.font, (float) setting.area.getWidth(),
                     juce::jmin (setting.lines, linesThatFit ((float) setting.area.getHeight(), setting.font)));
                return;
            }
            // For another look, repeats the indents of JUCE's standard button text. A free button
            // of 100 by 24 with a 15 pixel font has indents of min(9, 2 + 12 / 2) = 8, which
            // leaves 84 pixels and one line.
            const auto font = look.getTextButtonFont (*button, button->getHeight());
            const int yIndent = juce::jmin (4, button->proportionOfHeight (0.3f));
            const int corner = juce::jmin (button->getHeight(), button->getWidth()) / 2;
            const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
            const int left = juce::jmin (fontHeight, 2 + corner / (button->isConnectedOnLeft() ? 4 : 2));
            const int right = juce::jmin (fontHeight, 2 + corner / (button->isConnectedOnRight() ? 4 : 2));
            const float height = (float) (button->getHeight() - 2 * yIndent);
            add (button->getButtonText(), font, (float) (button->getWidth() - left - right),
                 juce::jmin (2, linesThatFit (height, font)));
            return;
        }
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            if (showsOuterName && showsOuterName (*box))
                return;
            for (auto* child : box->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                {
                    const auto font = look.getLabelFont (*label);
                    const auto area = look.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
                    const int lines = linesThatFit ((float) area.getHeight(), font);
                    // The box is asked instead of its label, because its hint texts are not the
                    // label's own text: a selected or typed text first, then the hint for no
                    // selection, then the one for an empty list.
                    add (box->getSelectedId() != 0 || box->getText().isNotEmpty() ? box->getText()
                         : box->getNumItems() > 0                                 ? box->getTextWhenNothingSelected()
                                                  : box->getTextWhenNoChoicesAvailable(),
                         font, (float) area.getWidth(), lines);
                }
            // Returns so that the inner label is not listed a second time as a plain label.
            return;
        }
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            const auto font = look.getLabelFont (*label);
            const auto area = look.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
            add (label->getText(), font, (float) area.getWidth(), linesThatFit ((float) area.getHeight(), font));
        }
        if (auto* group = dynamic_cast<juce::GroupComponent*> (&c))
        {
            // A group marked as a subgroup has its full width for the title; others lose 28
            // pixels, so 200 leaves 172.
            const bool sub = (bool) group->getProperties().getWithDefault ("subgrupo", false);
            add (group->getText(), juce::Font (sub ? 12.5f : 13.0f, juce::Font::bold),
                 (float) (sub ? group->getWidth() : group->getWidth() - 28), 1);
        }
        for (auto* child : c.getChildren())
            walk (*child, here);
    };
    walk (root, {});
    return all;
}
} // namespace cantabel::test
