#include "editor/EquilibrioView.h"

#include "model/Texts.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour dim (0xff8c8f99);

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
    if (mixStatusLabel.getText() != built.mixLine)
        mixStatusLabel.setText (built.mixLine, juce::dontSendNotification);
    if (built.snapshot == snapshot)
        return;
    snapshot = std::move (built.snapshot);
    rows = std::move (built.rows);
    metersStatusLabel.setText (built.metersLine, juce::dontSendNotification);
    ++tableUpdateCount;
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
    g.fillAll (selected ? background.contrasting (0.15f) : row % 2 == 1 ? background.contrasting (0.04f) : background);
}

void EquilibrioView::paintCell (juce::Graphics& g, int rowNumber, int column, int width, int height, bool)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) rowNumber];
    const auto normal = getLookAndFeel().findColour (juce::Label::textColourId);
    const auto text = [&] (const juce::String& s, juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (13.0f);
        g.drawText (s, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    };
    const auto orDash = [&] (const juce::String& s, juce::Colour colour)
    {
        if (s.isEmpty())
            text ("-", dim);
        else
            text (s, colour);
    };

    switch (column)
    {
    case 1:
        text (row.name, normal);
        break;
    case 2:
    {
        if (row.meterState < 0)
        {
            text (trString ("sin medidor"), dim);
            break;
        }
        const auto label = meterStateName (row.meterState);
        const juce::Font bold (12.0f, juce::Font::bold);
        const int textWidth = (int) std::ceil (bold.getStringWidthFloat (label));
        const int full = textWidth + 14;
        const int pillWidth = std::min (full, width - 8);
        const auto colour = pillColour (row.meterState);
        const juce::Rectangle<float> pill (4.0f, 4.0f, (float) pillWidth, (float) (height - 8));
        g.setColour (colour);
        g.fillRoundedRectangle (pill, pill.getHeight() / 2.0f);
        g.setColour (colour.getPerceivedBrightness() > 0.55f ? juce::Colour (0xff1b1608) : juce::Colours::white);
        g.setFont (bold);
        g.drawText (label, pill, juce::Justification::centred, true);
        if (row.meterLoudness > -90.0f && pillWidth == full)
        {
            g.setColour (dim);
            g.setFont (12.0f);
            g.drawText (juce::String (row.meterLoudness, 1), textWidth + 22, 0, width - pillWidth - 12, height,
                        juce::Justification::centredLeft, true);
        }
        break;
    }
    case 3:
        if (row.measuredValid)
            text (juce::String (row.measured, 1) + " LUFS", normal);
        else
            text ("-", dim);
        break;
    case 4:
        text (signedTenths (row.target), normal);
        break;
    case 5:
    {
        text (signedTenths (row.correction) + " dB", std::abs (row.correction) < 0.05 ? dim : normal);
        const int barX = std::min (width / 2, 62);
        const int barWidth = width - barX - 6;
        if (barWidth < 10)
            break;
        const float top = 0.3f * (float) height, barHeight = 0.4f * (float) height;
        g.setColour (juce::Colour (0xff0d0f14));
        g.fillRoundedRectangle ((float) barX, top, (float) barWidth, barHeight, 2.0f);
        const float centre = (float) barX + (float) barWidth / 2.0f;
        const float fill = (float) (std::clamp (row.correction, -12.0, 12.0) / 12.0) * (float) barWidth / 2.0f;
        g.setColour (row.correction >= 0.0 ? juce::Colour (0xffd9b13b) : juce::Colour (0xff6f95c9));
        g.fillRect (juce::Rectangle<float> (std::min (centre, centre + fill), top, std::abs (fill), barHeight));
        g.setColour (dim);
        g.fillRect (juce::Rectangle<float> (centre, top - 2.0f, 1.0f, barHeight + 4.0f));
        break;
    }
    case 6:
        if (row.highPass > 0.0)
            text (juce::String (std::lround (row.highPass)) + " Hz", normal);
        else
            text ("-", dim);
        break;
    case 7:
        orDash (row.colourText, normal);
        break;
    case 8:
        orDash (row.leadText, row.leadMeasured ? normal : dim);
        break;
    case 9:
        orDash (row.reverbText, normal);
        break;
    case 10:
    {
        const double d = row.mixDeviation;
        if (!std::isfinite (d))
        {
            text ("-", dim);
            break;
        }
        const double a = std::abs (d);
        text (signedTenths (d) + " dB", a < 1.0   ? juce::Colour (0xff4f9d5a)
                                        : a < 3.0 ? juce::Colour (0xffd9a93b)
                                                  : juce::Colour (0xffc0584a));
        break;
    }
    default:
        break;
    }
}
