#include "editor/EquilibrioView.h"

#include <algorithm>

namespace
{
// Takes up to width from the left of the row; never more than is left.
juce::Rectangle<int> take (juce::Rectangle<int>& row, int width)
{
    return row.removeFromLeft (std::max (0, std::min (width, row.getWidth())));
}

// Combo boxes sit 1 lower and 2 shorter than their row.
juce::Rectangle<int> comboIn (juce::Rectangle<int> cell)
{
    return cell.withTrimmedTop (1).withHeight (std::max (0, cell.getHeight() - 2));
}
} // namespace

void EquilibrioView::resized()
{
    const int W = getWidth();
    auto inner = getLocalBounds().reduced (10);
    if (inner.getWidth() < 0 || inner.getHeight() < 0)
        inner = {};

    // Below the first size the rows of the bottom take more lines, and the
    // help's group gives the meters the room its text does not need.
    const bool narrow = W < 620;
    int helpHeight = 150;
    if (narrow)
    {
        juce::GlyphArrangement lines;
        const int textWidth = std::max (0, inner.getWidth() - 20 - helpLabel.getBorderSize().getLeftAndRight());
        lines.addJustifiedText (helpLabel.getFont(), helpLabel.getText(), 0.0f, 0.0f, (float) textWidth,
                                juce::Justification::left);
        const auto text = lines.getBoundingBox (0, -1, true);
        // One line more: the label breaks its lines where its drawing fits them.
        const int textHeight = (int) std::ceil (text.getBottom() + helpLabel.getFont().getHeight()) +
                               helpLabel.getBorderSize().getTopAndBottom();
        helpHeight = std::min (150, 22 + textHeight + 4 + 28 + 8);
    }
    const auto group1 = inner.removeFromTop (std::min (helpHeight, inner.getHeight()));
    howGroup.setBounds (group1);
    auto inGroup = group1.reduced (10, 0);
    const auto button = inGroup.withTop (std::max (inGroup.getY(), group1.getBottom() - 8 - 28)).withHeight (28);
    dragButton.setBounds (button.withWidth (std::max (0, inGroup.getWidth())));
    helpLabel.setBounds (inGroup.getX(), group1.getY() + 22, std::max (0, inGroup.getWidth()),
                         std::max (0, button.getY() - 4 - (group1.getY() + 22)));

    inner.removeFromTop (std::min (6, inner.getHeight()));
    auto rest = inner;
    const auto rowFromBottom = [&rest] (int height)
    {
        auto row = rest.removeFromBottom (std::min (height, rest.getHeight()));
        rest.removeFromBottom (std::min (4, rest.getHeight()));
        return row;
    };

    statusLabel.setBounds (rowFromBottom (20));

    auto buttons = rowFromBottom (26);
    computeButton.setBounds (take (buttons, std::min (inner.getWidth(), (2 * W - 48) / 3)));
    take (buttons, 4);
    resetButton.setBounds (buttons);

    // Below the first size the two export toggles set their texts on two
    // lines each, in a row as tall as two.
    {
        auto toggles = rowFromBottom (narrow ? 28 : 24);
        cc7Toggle.setBounds (take (toggles, toggles.getWidth() / 2));
        eqToggle.setBounds (toggles);
    }

    auto stage = rowFromBottom (24);
    stageLabel.setBounds (take (stage, 74));
    placeToggle.setBounds (take (stage, 220));
    roomToggle.setBounds (take (stage, 110));
    roomTypeBox.setBounds (comboIn (take (stage, 160)));
    take (stage, 6);
    roomAmountSlider.setBounds (stage);

    // Narrow: the five families take two lines, three and two, so each
    // label and value box reads whole.
    const size_t perLine = narrow ? 3 : familySliders.size();
    auto secondLine = narrow ? rowFromBottom (24) : juce::Rectangle<int>();
    auto families = rowFromBottom (24);
    familiesLabel.setBounds (take (families, 74));
    secondLine.removeFromLeft (std::min (74, secondLine.getWidth()));
    const int cell = families.getWidth() / (int) perLine;
    for (size_t i = 0; i < familySliders.size(); ++i)
    {
        auto& line = i < perLine ? families : secondLine;
        const bool lastOfRow = !narrow && i + 1 == familySliders.size();
        auto c = take (line, lastOfRow ? line.getWidth() : cell);
        const int labelWidth = std::min (c.getWidth() * 2 / 5, 76);
        const int sliderWidth = std::max (0, c.getWidth() - labelWidth - 4);
        familyLabels[i].setBounds (take (c, labelWidth));
        take (c, 2);
        familySliders[i].setBounds (take (c, sliderWidth));
    }

    auto library = rowFromBottom (24);
    libraryLabel.setBounds (take (library, 74));
    // Narrow: the box gives the lead toggle the room of its longest text.
    libraryBox.setBounds (comboIn (take (library, narrow ? 200 : 260)));
    take (library, narrow ? 8 : 16);
    leadToggle.setBounds (library);

    auto mix = rowFromBottom (24);
    mixLabel.setBounds (take (mix, 74));
    // Narrow: the box and the button give the result room for two lines.
    mixMetricBox.setBounds (comboIn (take (mix, narrow ? 180 : 220)));
    take (mix, 8);
    tuneButton.setBounds (take (mix, narrow ? 150 : 170));
    take (mix, 8);
    mixStatusLabel.setBounds (mix);

    auto foreground = rowFromBottom (24);
    foregroundLabel.setBounds (take (foreground, 90));
    foregroundToggle.setBounds (take (foreground, 290));
    take (foreground, 8);
    pieceButton.setBounds (take (foreground, 170));
    take (foreground, 8);
    foregroundResultLabel.setBounds (foreground);

    metersGroup.setBounds (rest);
    auto inMeters = rest.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (22).withTrimmedBottom (8);
    if (inMeters.getWidth() < 0 || inMeters.getHeight() < 0)
        inMeters = {};
    // The meters' status takes two lines when one is too short for it.
    const auto statusFont = metersStatusLabel.getFont();
    const int statusRoom = std::min (inMeters.getWidth() / 2, 220);
    const bool statusTwoLines =
        statusFont.getStringWidthFloat (metersStatusLabel.getText()) >
        (float) (inMeters.getWidth() - statusRoom - metersStatusLabel.getBorderSize().getLeftAndRight());
    auto bottomLine = inMeters.removeFromBottom (std::min (statusTwoLines ? 28 : 18, inMeters.getHeight()));
    inMeters.removeFromBottom (std::min (2, inMeters.getHeight()));
    table.setBounds (inMeters);
    onlyCalibratedToggle.setBounds (bottomLine.removeFromRight (std::min (bottomLine.getWidth() / 2, 220)));
    metersStatusLabel.setBounds (bottomLine);
}
