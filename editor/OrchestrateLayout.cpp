/*
 * Computes the bounds of the view's controls from the window size. resized() reserves the status
 * line at the bottom, puts a column of fixed height in a scrolling viewport on the left, and gives
 * the remaining space to the right column. Rows are cut from the top downwards, so the order of
 * the next() calls is the order on screen. The download button and the extension label get a row
 * only while visible, so showing or hiding either one calls for another resized().
 */
#include "editor/OrchestrateView.h"

#include "model/libbase/Texts.h"

namespace
{
// Turns negative sizes into zero, so the subtractions below need no checks of their own in a
// narrow window; the position is kept as given.
juce::Rectangle<int> box (int x, int y, int w, int h)
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}

// Rows taken from the top of an area, each at most what is left.
struct Rows
{
    explicit Rows (juce::Rectangle<int> a) : area (a) {}

    // Cuts the gap first and then the row: with 20 left, next (24) skips 4 and returns a row 16
    // high, and later calls return rows of height 0. Calls therefore have to be made in screen
    // order.
    juce::Rectangle<int> next (int height, int gapBefore = 4)
    {
        area.removeFromTop (gapBefore);
        // The height can be negative, as when layoutRightColumn() asks for what is left minus 6
        // and nothing is left.
        return area.removeFromTop (juce::jmax (0, height));
    }

    juce::Rectangle<int> area;
};

juce::Rectangle<int> innerArea (juce::Rectangle<int> group)
{
    // Keeps 24 free at the top, 8 at the bottom and 10 on each side. The group heights in
    // layoutLeftColumn() are the sum of their rows plus these 32, so a row added to a group needs
    // a taller group.
    return box (group.getX() + 10, group.getY() + 24, group.getWidth() - 20, group.getHeight() - 32);
}
} // namespace

void OrchestrateView::resized()
{
    const int width = getWidth();
    const auto area = getLocalBounds().reduced (10);
    // The column takes 46% of the width inside the margins, held between 240 and 300 and never
    // wider than the area. A window 600 wide gives 46 * 580 / 100 = 266; one 800 wide gives 358,
    // cut to 300.
    const int colWidth = juce::jmax (0, juce::jmin (area.getWidth(), juce::jlimit (240, 300, 46 * (width - 20) / 100)));

    // The status line keeps its room first; a column taller than what is
    // left above it scrolls.
    // The status line spans the window: a path or a long message reads whole.
    const int status = juce::jmin (statusHeight, area.getHeight());
    statusLabel.setBounds (box (area.getX(), area.getBottom() - status, area.getWidth(), status));
    const int above = area.getHeight() - status;
    const bool fits = above >= leftColumnHeight;
    // A column that fits gets a viewport of exactly its own height; otherwise the viewport ends 4
    // above the status line.
    const int viewHeight = fits ? leftColumnHeight : juce::jmax (0, above - 4);
    leftViewport.setBounds (box (area.getX(), area.getY(), colWidth, viewHeight));
    // When the column scrolls, the scroll bar takes its width from the viewport, so the content is
    // narrowed to stay clear of it.
    const int columnWidth = fits ? colWidth : juce::jmax (0, colWidth - leftViewport.getScrollBarThickness());
    leftColumn.setSize (columnWidth, leftColumnHeight);
    layoutLeftColumn (columnWidth);

    const int rightX = area.getX() + colWidth + 8;
    layoutRightColumn (box (rightX, area.getY(), area.getRight() - rightX, above - 4));
}

void OrchestrateView::layoutLeftColumn (int w)
{
    // The rows and gaps below add up to 603, which leftColumnHeight has to cover: a row past the
    // end would shrink or vanish even though the column scrolls. A change to any height here has
    // to be carried over to that value.
    Rows column (box (0, 0, w, leftColumnHeight));
    soundGroup.setBounds (column.next (298, 0));
    baseMelodyGroup.setBounds (column.next (117, 6));

    const auto generateRow = column.next (30, 6);
    // Two halves with 4 between them: a width of 300 gives buttons of 148, the second one starting
    // at 152.
    const int halfButton = (w - 4) / 2;
    generateButton.setBounds (box (generateRow.getX(), generateRow.getY(), halfButton, generateRow.getHeight()));
    playButton.setBounds (
        box (generateRow.getX() + halfButton + 4, generateRow.getY(), halfButton, generateRow.getHeight()));

    const auto variationRow = column.next (26, 5);
    // The button keeps up to 132 at the right edge and the box gets the rest less a gap of 5, so
    // 240 leaves it 103.
    const int variationsWidth = juce::jmin (w, 132);
    variationsButton.setBounds (variationRow.withTrimmedLeft (w - variationsWidth));
    variationBox.setBounds (variationRow.withWidth (juce::jmax (0, w - variationsWidth - 5)));

    dawGroup.setBounds (column.next (107, 8));

    {
        // The rows here fill the 298 of the group exactly: 14 + 30 + 3 * 28 + 26 + 4 * 28 = 266,
        // plus the 32 that innerArea() takes.
        const auto inner = innerArea (soundGroup.getBounds());
        const int iw = inner.getWidth();
        const int half = iw / 2;
        // An odd width gives its spare pixel to the right half: 261 splits into 130 and 131.
        const int rest = iw - half;
        const int x = inner.getX();
        Rows rows (inner);
        // Sets two controls side by side in one row. The gap comes out of the right one only, so
        // the left one always ends at the half.
        auto pair = [&] (juce::Component& a, juce::Component& b, int height, int gap, int gapBefore)
        {
            const auto r = rows.next (height, gapBefore);
            a.setBounds (box (x, r.getY(), half, r.getHeight()));
            b.setBounds (box (x + half + gap, r.getY(), rest - gap, r.getHeight()));
        };
        pair (styleCaption, structureCaption, 14, 0, 0);
        pair (styleBox, structureBox, 26, 8, 4);
        pair (fullOrchestraToggle, textureBox, 24, 6, 4);
        pair (autoInstrumentsToggle, durationBox, 24, 6, 4);
        pair (learnStyleToggle, reuseMultitrackToggle, 24, 5, 4);

        const auto learnedRow = rows.next (22);
        const int forgetWidth = juce::jmin (iw, 118);
        forgetStyleButton.setBounds (
            box (x + iw - forgetWidth, learnedRow.getY(), forgetWidth, learnedRow.getHeight()));
        learnedLabel.setBounds (box (x, learnedRow.getY(), iw - 118 - 6, learnedRow.getHeight()));
        // Too narrow for the longest count on one line: two smaller lines.
        const auto longestLearned = "9999" + trString (" notas aprendidas · peso ") + "100%";
        // Both borders chosen below have 5 at the left and right, so once one of them is set the
        // measured width no longer depends on which it is, and repeated layouts agree on the
        // choice.
        const auto learnedArea = learnedLabel.getBorderSize().subtractedFrom (learnedLabel.getLocalBounds());
        const bool learnedTwoLines = juce::Font (12.0f).getStringWidthFloat (longestLearned) > learnedArea.getWidth();
        learnedLabel.setBorderSize (learnedTwoLines ? juce::BorderSize<int> (0, 5, 0, 5)
                                                    : juce::BorderSize<int> (1, 5, 1, 5));
        learnedLabel.setFont (juce::Font (learnedTwoLines ? 11.0f : 12.0f));

        // Captions take 108 and controls start 4 further on; the rows go down in the order of this
        // list.
        const int captionWidth = juce::jmin (iw, 108);
        for (auto [caption, control] :
             { std::pair<juce::Component*, juce::Component*> (&articulationCaption, &articulationBox),
               { &reverbCaption, &reverbSlider },
               { &volumeCaption, &volumeSlider },
               { &releaseCaption, &releaseSlider } })
        {
            const auto r = rows.next (24);
            caption->setBounds (box (x, r.getY(), captionWidth, r.getHeight()));
            control->setBounds (box (x + captionWidth + 4, r.getY(), iw - captionWidth - 4, r.getHeight()));
        }
    }

    {
        const auto inner = innerArea (baseMelodyGroup.getBounds());
        const int iw = inner.getWidth();
        const int x = inner.getX();
        Rows rows (inner);
        const auto importRow = rows.next (28, 0);
        // Import gets 48% of the row and capture the rest after a gap of 5: 280 splits into 134
        // and 141.
        const int importWidth = juce::jmin (iw, (int) (iw * 0.48));
        importButton.setBounds (box (x, importRow.getY(), importWidth, importRow.getHeight()));
        captureButton.setBounds (
            box (x + importWidth + 5, importRow.getY(), iw - importWidth - 5, importRow.getHeight()));
        const auto inputRow = rows.next (24, 5);
        midiInputCaption.setBounds (box (x, inputRow.getY(), juce::jmin (iw, 108), inputRow.getHeight()));
        midiInputBox.setBounds (box (x + 112, inputRow.getY(), iw - 112, inputRow.getHeight()));
        const auto toggleRow = rows.next (24);
        editBaseToggle.setBounds (box (x, toggleRow.getY(), iw / 2, toggleRow.getHeight()));
        melodyCompleteToggle.setBounds (box (x + iw / 2 + 6, toggleRow.getY(), iw - iw / 2 - 6, toggleRow.getHeight()));
    }

    {
        const auto inner = innerArea (dawGroup.getBounds());
        const int iw = inner.getWidth();
        const int x = inner.getX();
        Rows rows (inner);
        // A hint too long for one line takes two, from the button above it
        // and the gap below it, so the group keeps its height.
        const bool hintTwoLines =
            cubaseHintLabel.getFont().getStringWidthFloat (cubaseHintLabel.getText()) > (float) iw;
        // Both variants use the same 75 that the group's 107 leaves inside: 28 + 1 + 14 + 4 + 28
        // for one line, 24 + 1 + 22 + 0 + 28 for two. A change to one needs the same total in the
        // other.
        dragAllButton.setBounds (rows.next (hintTwoLines ? 24 : 28, 0));
        const auto hintRow = rows.next (hintTwoLines ? 22 : 14, 1);
        cubaseHintLabel.setBounds (hintRow);
        // Shares the hint's rectangle, so the bar needs no row of its own.
        renderProgressBar.setBounds (hintRow);
        const auto buttonRow = rows.next (28, hintTwoLines ? 0 : 4);
        // Three equal buttons with two gaps of 4: a width of 280 gives 90 each, and the 2 pixels
        // left by the division stay empty at the right.
        const int buttonWidth = (iw - 8) / 3;
        int bx = x;
        for (auto* b : { &stemsButton, &reaperButton, &wavButton })
        {
            b->setBounds (box (bx, buttonRow.getY(), buttonWidth, buttonRow.getHeight()));
            bx += buttonWidth + 4;
        }
    }
}

void OrchestrateView::layoutRightColumn (juce::Rectangle<int> area)
{
    Rows column (area);
    // The report takes half of what a window taller than the first size
    // adds; the roll keeps the rest.
    reportGroup.setBounds (column.next (132 + juce::jmax (0, area.getHeight() - 680) / 2, 0));
    reportEditor.setBounds (innerArea (reportGroup.getBounds()));
    // The height is worked out before next() cuts its gap, hence the 6 subtracted here. For an
    // area 780 high the report gets 132 + 100 / 2 = 182 and the roll group 780 - 182 - 6 = 592.
    rollGroup.setBounds (column.next (column.area.getHeight() - 6, 6));

    const auto inner = innerArea (rollGroup.getBounds());
    const int w = inner.getWidth();
    const int x = inner.getX();
    const int third = w / 3;
    // Normally equal to third; the limit matters only in a tiny area, as with w = 9, where third
    // is 3 and only 2 remain after the gap.
    const int mid = juce::jmin (w - third - 4, third);
    Rows rows (inner);

    const auto captionRow = rows.next (14, 0);
    trackCaption.setBounds (box (x, captionRow.getY(), third, captionRow.getHeight()));
    presetCaption.setBounds (box (x + third + 4, captionRow.getY(), mid, captionRow.getHeight()));
    noteLengthCaption.setBounds (
        box (x + third + 4 + mid, captionRow.getY(), w - third - 4 - mid, captionRow.getHeight()));

    const auto boxRow = rows.next (26);
    partBox.setBounds (box (x, boxRow.getY(), third, boxRow.getHeight()));
    presetBox.setBounds (box (x + third + 4, boxRow.getY(), mid, boxRow.getHeight()));
    noteLengthBox.setBounds (box (x + third + 8 + mid, boxRow.getY(), w - third - 8 - mid, boxRow.getHeight()));

    const auto bankRow = rows.next (24, 5);
    bankCaption.setBounds (box (x, bankRow.getY(), juce::jmin (w, 108), bankRow.getHeight()));
    bankButton.setBounds (box (x + 112, bankRow.getY(), w - 112, bankRow.getHeight()));
    // Lies over the bank button, centred: 10 high in a row of 24 starts 7 below its top.
    downloadProgressBar.setBounds (
        box (x + 112, bankRow.getY() + (bankRow.getHeight() - 10) / 2, w - 112, juce::jmin (10, bankRow.getHeight())));

    // While the button is hidden no row is taken, and all that follows moves up by 28.
    if (downloadButton.isVisible())
    {
        const auto r = rows.next (24);
        downloadButton.setBounds (box (x + juce::jmin (w, 112), r.getY(), w - 112, r.getHeight()));
    }

    const auto blendRow = rows.next (24);
    blendCaption.setBounds (box (x, blendRow.getY(), juce::jmin (w, 108), blendRow.getHeight()));
    const int layerWidth = juce::jmax (0, juce::jmin (w - 112, 110));
    layerBox.setBounds (box (x + w - layerWidth, blendRow.getY(), layerWidth, blendRow.getHeight()));
    // What is left between the caption column and the layer box: w = 400 gives 172, so the slider
    // runs from 118 to 290, where the box starts.
    const int mixWidth = w - 112 - 110 - 6;
    layerMixSlider.setBounds (box (x + 118, blendRow.getY(), mixWidth, blendRow.getHeight()));
    // Too narrow for its value and a track: the value shows while dragging.
    const bool mixValueShown = mixWidth >= 46 + 40;
    // The value needs 46 and the track at least 40, so it shows from w = 314 upwards. The style is
    // set only when that answer changes, which leaves the text box alone during ordinary resizing.
    if (mixValueShown != (layerMixSlider.getTextBoxPosition() != juce::Slider::NoTextBox))
        layerMixSlider.setTextBoxStyle (mixValueShown ? juce::Slider::TextBoxRight : juce::Slider::NoTextBox, false, 46,
                                        18);

    rows.area.removeFromTop (4);
    // timerCallback() switches this label's visibility and then calls resized(), which gives the
    // roll these 40 pixels or takes them back.
    if (extensionLabel.isVisible())
    {
        extensionLabel.setBounds (rows.next (36, 0));
        rows.area.removeFromTop (4);
    }
    roll.setBounds (rows.area);
}
