/*
 * Keeps and draws the balance table, one row for each entry that buildBalanceTable returns. A
 * refresh builds a new table and swaps in its rows only when the snapshot differs, and the row
 * count and the painting then read those rows. cellText decides a cell's text, colour and room,
 * and paintCell draws that text and adds the state pill or the correction bar. Both place the bar
 * through one helper, so text and bar agree on where it begins.
 */
#include "editor/EquilibrioView.h"

#include "model/libbase/Texts.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour dim (0xff8c8f99);

// Called only for states of 0 or more, since paintCell draws no pill below that; the default
// therefore covers 5 and up.
juce::Colour pillColour (int state)
{
    switch (state)
    {
    case 0:
        return juce::Colour (0xff5a6070);
    case 1:
    case 2:
        return juce::Colour (0xff4e7fc0);
    case 3:
        return juce::Colour (0xffd9a93b);
    case 4:
        return juce::Colour (0xff4f9d5a);
    default:
        return juce::Colour (0xffc0584a);
    }
}
} // namespace

void EquilibrioView::refreshMeterTable()
{
    auto built = buildBalanceTable (processor, meterBlock);
    // Handled before the snapshot test, so this line is brought up to date even when the rows have
    // not changed.
    if (mixStatusLabel.getText() != built.mixLine)
        mixStatusLabel.setText (built.mixLine, juce::dontSendNotification);
    // An equal snapshot ends here, which spares the layout and repaint on refreshes that bring
    // nothing new.
    if (built.snapshot == snapshot)
        return;
    snapshot = std::move (built.snapshot);
    rows = std::move (built.rows);
    // Measured before setText, since afterwards the label would hold the new text and the lengths
    // would be equal. It is true for any change of length, shorter included.
    const bool longer = built.metersLine.length() != metersStatusLabel.getText().length();
    metersStatusLabel.setText (built.metersLine, juce::dontSendNotification);
    // A longer or shorter line may take one more or one less line.
    if (longer)
        resized();
    ++tableUpdateCount;
    // Makes the table ask for the row count again, so the new rows must already be in place.
    table.updateContent();
    table.repaint();
}

int EquilibrioView::getNumRows()
{
    return (int) rows.size();
}

void EquilibrioView::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const auto background = table.findColour (juce::ListBox::backgroundColourId);
    // Selection wins over the stripe, which tints rows 1, 3, 5 and so on.
    g.fillAll (selected ? background.contrasting (0.15f) : row % 2 == 1 ? background.contrasting (0.04f) : background);
}

namespace
{
// Where the correction's bar starts in a column width wide, after its text.
int correctionBarX (const juce::String& text, int width)
{
    const int textWidth = (int) std::ceil (juce::Font (13.0f).getStringWidthFloat (text));
    // The bar starts at 62 or at half the width, whichever is less, but at least 6 pixels after
    // the text. For width 100 and a text of 50 that is max (50, 60) = 60.
    return std::max (std::min (width / 2, 62), 4 + textWidth + 6);
}
} // namespace

EquilibrioView::CellText EquilibrioView::cellText (const BalanceRow& row, int column, int width) const
{
    const auto normal = getLookAndFeel().findColour (juce::Label::textColourId);
    const auto cell = [&] (const juce::String& s, juce::Colour colour) -> CellText {
        return { s, juce::Font (13.0f), colour, width - 8 };
    };
    const auto orDash = [&] (const juce::String& s, juce::Colour colour)
    { return s.isEmpty() ? cell ("-", dim) : cell (s, colour); };

    switch (column)
    {
    case 1:
        return cell (row.name, normal);
    case 2:
        // From state 0 up the text is left empty, because paintCell draws a pill in its place.
        return row.meterState < 0 ? cell (trString ("sin medidor"), dim) : CellText{};
    case 3:
        return row.measuredValid ? cell (juce::String (row.measured, 1) + " LUFS", normal) : cell ("-", dim);
    case 4:
        return cell (signedTenths (row.target), normal);
    case 5:
    {
        // A correction under 0.05 dB rounds to zero at one decimal, so it is dimmed.
        auto c = cell (signedTenths (row.correction) + " dB", std::abs (row.correction) < 0.05 ? dim : normal);
        const int barX = correctionBarX (c.text, width);
        // The same 10-pixel limit decides in paintCell whether the bar is drawn. If it is, the
        // text's room ends 6 pixels before it: a bar at 62 leaves 52. Otherwise the text keeps the
        // whole cell.
        if (width - barX - 6 >= 10)
            c.room = barX - 4 - 6;
        return c;
    }
    case 6:
        return row.highPass > 0.0 ? cell (juce::String (std::lround (row.highPass)) + " Hz", normal) : cell ("-", dim);
    case 7:
        return orDash (row.colourText, normal);
    case 8:
        return orDash (row.leadText, row.leadMeasured ? normal : dim);
    case 9:
        return orDash (row.reverbText, normal);
    case 10:
    {
        const double d = row.mixDeviation;
        // A deviation that is NaN or infinite shows as a dash; without this test NaN would fail
        // both comparisons below and come out red.
        if (!std::isfinite (d))
            return cell ("-", dim);
        // The colour ignores the sign: 0.5 is green, -2 amber, and 3 or more either way red.
        const double a = std::abs (d);
        return cell (signedTenths (d) + " dB", a < 1.0   ? juce::Colour (0xff4f9d5a)
                                               : a < 3.0 ? juce::Colour (0xffd9a93b)
                                                         : juce::Colour (0xffc0584a));
    }
    default:
        return {};
    }
}

void EquilibrioView::paintCell (juce::Graphics& g, int rowNumber, int column, int width, int height, bool)
{
    // The rows are indexed directly below, so a number outside them has to stop here.
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) rowNumber];
    const auto c = cellText (row, column, width);
    if (c.text.isNotEmpty())
    {
        g.setColour (c.colour);
        g.setFont (c.font);
        g.drawText (c.text, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    }

    if (column == 2 && row.meterState >= 0)
    {
        const auto label = meterStateName (row.meterState);
        const juce::Font bold (12.0f, juce::Font::bold);
        const int textWidth = (int) std::ceil (bold.getStringWidthFloat (label));
        const int full = textWidth + 14;
        // The full width is the label plus 7 pixels on each side. In a narrow column the pill is
        // cut to fit, and the loudness test below relies on that difference.
        const int pillWidth = std::min (full, width - 8);
        const auto colour = pillColour (row.meterState);
        const juce::Rectangle<float> pill (4.0f, 4.0f, (float) pillWidth, (float) (height - 8));
        g.setColour (colour);
        g.fillRoundedRectangle (pill, pill.getHeight() / 2.0f);
        // Dark text on a bright pill, white on the others; of the pill colours only the amber one
        // passes this limit.
        g.setColour (colour.getPerceivedBrightness() > 0.55f ? juce::Colour (0xff1b1608) : juce::Colours::white);
        g.setFont (bold);
        g.drawText (label, pill, juce::Justification::centred, true);
        // The loudness beside the pill, only where it reads whole.
        const auto loudness = juce::String (row.meterLoudness, 1);
        const juce::Font small (12.0f);
        if (row.meterLoudness > -90.0f && pillWidth == full &&
            small.getStringWidthFloat (loudness) <= (float) (width - pillWidth - 12))
        {
            g.setColour (dim);
            g.setFont (small);
            // The text starts 4 pixels after the pill, at 4 + (textWidth + 14) + 4, and its width
            // ends it 4 pixels before the cell's edge.
            g.drawText (loudness, textWidth + 22, 0, width - pillWidth - 12, height, juce::Justification::centredLeft,
                        false);
        }
    }
    else if (column == 5)
    {
        const int barX = correctionBarX (c.text, width);
        const int barWidth = width - barX - 6;
        if (barWidth < 10)
            return;
        const float top = 0.3f * (float) height, barHeight = 0.4f * (float) height;
        g.setColour (juce::Colour (0xff0d0f14));
        g.fillRoundedRectangle ((float) barX, top, (float) barWidth, barHeight, 2.0f);
        const float centre = (float) barX + (float) barWidth / 2.0f;
        // The bar grows from the centre, and 12 dB fills one half. With a 92-pixel bar, +6 dB
        // gives 23 pixels to the right, and -20 is held to -12 and gives 46 to the left.
        const float fill = (float) (std::clamp (row.correction, -12.0, 12.0) / 12.0) * (float) barWidth / 2.0f;
        g.setColour (row.correction >= 0.0 ? juce::Colour (0xffd9b13b) : juce::Colour (0xff6f95c9));
        // fill is negative for a cut, so the left edge is the smaller of the two ends and the
        // width is taken without sign.
        g.fillRect (juce::Rectangle<float> (std::min (centre, centre + fill), top, std::abs (fill), barHeight));
        g.setColour (dim);
        // Drawn last, so the zero mark stays visible over the fill.
        g.fillRect (juce::Rectangle<float> (centre, top - 2.0f, 1.0f, barHeight + 4.0f));
    }
}
