/*
 * Places the controls of the export view in fixed pixel sizes: options on top, the summary at the
 * bottom and the instrument group in what is left between them. resized settles the content height
 * first, because a window too low for the instrument group gets a taller content that scrolls. It
 * then cuts the three areas and hands the middle one to layOutInstrument, which splits it between
 * technique rows and span rows. The height helpers repeat sums that the placing code makes again,
 * so a row added in one place has to be counted in the other.
 */
#include "editor/BounceView.h"

#include <algorithm>

namespace
{
constexpr int rowHeight = 22;
constexpr int rowGap = 5;
constexpr int groupGap = 6;
// Below this the instrument group shows too few rows to work with: the
// whole view scrolls instead.
constexpr int smallestInstrumentGroup = 190;
constexpr int scrollBar = 8;

// One column has nine rows: 24 + 9 * 22 + 8 * 5 + 8 = 270. Two columns need six: 24 + 6 * 22 + 5 *
// 5 + 8 = 189. The limit of 620 is tested again in resized and has to stay equal there.
int optionsHeight (int innerWidth)
{
    return innerWidth < 620 ? 270 : 189;
}

// A third of the height, at least 110 but never more than there is: 600 gives 200, 240 gives 110,
// 90 gives 90.
int summaryHeight (int innerHeight)
{
    return std::min (innerHeight, std::max (110, innerHeight / 3));
}

// The options give way before the summary does. The result is negative when nothing is left: a
// height of 200 gives 200 - 110 - 84 - 12 = -6, which still compares correctly with the minimum.
int instrumentHeight (int innerWidth, int innerHeight)
{
    const int summary = summaryHeight (innerHeight);
    const int options = std::min (optionsHeight (innerWidth), std::max (0, innerHeight - summary - groupGap));
    return innerHeight - summary - options - 2 * groupGap;
}

// Lays out the children of a holder from the top; a row is a strip of the
// given bounds, cut from the left or the right.
struct Strip
{
    // The part not yet cut. A cut takes its piece out of it, so the order of calls is the order on
    // screen. Widths are clamped because callers pass differences such as cw - 50, which fall
    // below zero in a narrow view.
    juce::Rectangle<int> area;
    juce::Rectangle<int> left (int w) { return area.removeFromLeft (std::clamp (w, 0, area.getWidth())); }
    juce::Rectangle<int> right (int w) { return area.removeFromRight (std::clamp (w, 0, area.getWidth())); }
    void skip (int w) { area.removeFromLeft (std::clamp (w, 0, area.getWidth())); }
};
} // namespace

void BounceView::RemoveButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);
    const auto box = getLocalBounds().toFloat().withSizeKeepingCentre (8.0f, 8.0f);
    g.setColour (findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.drawLine ({ box.getTopLeft(), box.getBottomRight() }, 2.0f);
    g.drawLine ({ box.getTopRight(), box.getBottomLeft() }, 2.0f);
}

void BounceView::resized()
{
    viewport.setBounds (getLocalBounds());
    const int width = getWidth();
    int height = getHeight();
    const auto inner = [] (int v) { return std::max (0, v - 20); };
    // Tested at the full width, since the bar takes room only once scrolling is needed.
    const bool scrolls = instrumentHeight (inner (width), inner (height)) < smallestInstrumentGroup;
    // The bar can push the options into one column: a width of 640 has 620 inside, but 612 beside
    // the bar. The loop below therefore measures with contentWidth. It stops at a height of 606
    // with two columns and 727 with one; 4000 bounds it.
    const int contentWidth = width - (scrolls ? scrollBar : 0);
    if (scrolls)
        while (instrumentHeight (inner (contentWidth), inner (height)) < smallestInstrumentGroup && height < 4000)
            ++height;
    content.setSize (contentWidth, height);

    const int W = inner (contentWidth), H = inner (height);
    const int summaryH = summaryHeight (H);
    const juce::Rectangle<int> summary (10, 10 + H - summaryH, W, summaryH);
    // The same sum as in instrumentHeight; if the two differ, the scrolling decision no longer
    // fits the areas cut here.
    const int optionsH = std::min (optionsHeight (W), std::max (0, H - summaryH - groupGap));
    const juce::Rectangle<int> options (10, 10, W, optionsH);
    const juce::Rectangle<int> instrument (10, options.getBottom() + groupGap, W,
                                           std::max (0, summary.getY() - groupGap - options.getBottom() - groupGap));

    // The summary: text on top, the table below, the guide button on the title line.
    summaryGroup.setBounds (summary);
    {
        auto area =
            juce::Rectangle<int> (summary.getX() + 10, summary.getY() + 24, std::max (0, summary.getWidth() - 20),
                                  std::max (0, summary.getHeight() - 32));
        // The text gets half the area but at most 64, so the table receives the spare height of a
        // large window.
        summaryText.setBounds (area.removeFromTop (std::min (area.getHeight() / 2, 64)));
        area.removeFromTop (4);
        table.setBounds (area);
        const int buttonW = std::min (summary.getWidth() / 3, 150);
        saveGuideButton.setBounds (summary.getRight() - 10 - buttonW, summary.getY() + 3, buttonW, 20);
    }

    // The options.
    optionsGroup.setBounds (options);
    {
        const int x0 = options.getX() + 10, cw = std::max (0, options.getWidth() - 20);
        int y = options.getY() + 24;
        // y is captured by reference: row reads the current line and next moves it down by 27.
        // Without a next between them, two rows land on top of each other.
        const auto row = [&] (int x, int w)
        { return Strip{ juce::Rectangle<int> (x, y, std::max (0, w), rowHeight) }; };
        const auto next = [&] { y += rowHeight + rowGap; };
        const auto vibratoRow = [&] (Strip s, int toggleW)
        {
            vibratoToggle.setBounds (s.left (toggleW));
            s.skip (4);
            vibratoField.setBounds (s.left (44));
        };
        const auto bendRow = [&] (Strip s, int toggleW)
        {
            bendToggle.setBounds (s.left (toggleW));
            s.skip (4);
            bendField.setBounds (s.left (34));
            s.skip (4);
            semitonesLabel.setBounds (s.left (70));
        };
        if (W < 620)
        {
            splitToggle.setBounds (row (x0, cw).area);
            next();
            oneChannelToggle.setBounds (row (x0, cw).area);
            next();
            // The toggle leaves 50 free for the gap of 4 and the field of 44.
            vibratoRow (row (x0, cw), std::min (150, cw - 50));
            next();
            layerToggle.setBounds (row (x0, cw).area);
            next();
            bendRow (row (x0, cw), std::min (210, cw - 110));
            next();
            chordsToggle.setBounds (row (x0, cw).area);
            next();
        }
        else
        {
            // Two equal columns with 8 between them: cw = 600 gives 296 each, the second starting
            // 304 to the right of the first.
            const int col = cw / 2 - 4, x1 = x0 + col + 8;
            splitToggle.setBounds (row (x0, col).area);
            oneChannelToggle.setBounds (row (x1, col).area);
            next();
            vibratoRow (row (x0, col), col < 200 ? col - 50 : 150);
            layerToggle.setBounds (row (x1, col).area);
            next();
            bendRow (row (x0, col), std::min (210, col - 110));
            chordsToggle.setBounds (row (x1, col).area);
            next();
        }
        auto keys = row (x0, cw);
        // The 160 kept back is what follows on this row: 44 + 68 + 4 + 44.
        leadLabel.setBounds (keys.left (std::min (200, cw - 160)));
        leadField.setBounds (keys.left (44));
        lengthLabel.setBounds (keys.left (68));
        keys.skip (4);
        lengthField.setBounds (keys.left (44));
        next();
        auto map = row (x0, cw);
        mapLabel.setBounds (map.left (std::min (cw / 4, 120)));
        // Measured after the label has been cut off, so both buttons share what really remains.
        const int buttonW = std::min (150, (map.area.getWidth() - 4) / 2);
        saveMapButton.setBounds (map.left (buttonW));
        map.skip (4);
        loadMapButton.setBounds (map.left (buttonW));
        next();
        statusLabel.setBounds (row (x0, cw).area);
    }

    layOutInstrument (instrument);
}

void BounceView::layOutInstrument (juce::Rectangle<int> group)
{
    instrumentGroup.setBounds (group);
    const int x0 = group.getX() + 10, cw = std::max (0, group.getWidth() - 20);
    Strip header{ juce::Rectangle<int> (x0, group.getY() + 22, cw, rowHeight) };
    // Cut from the right, hence in reverse: on screen the order is box, range caption, low, "a",
    // high. The box comes last and takes the rest.
    highField.setBounds (header.right (48));
    toLabel.setBounds (header.right (22));
    lowField.setBounds (header.right (48));
    rangeLabel.setBounds (header.right (50));
    header.area.removeFromRight (6);
    partBox.setBounds (header.area);

    const int top = group.getY() + 22 + rowHeight + 10;
    const int bottom = std::max (top, group.getBottom() - 10);
    // Each half gives up 8 for the gap of 16: cw = 600 gives 292 + 16 + 292.
    const int techniquesW = std::max (0, std::min (cw, cw / 2 - 8));
    const juce::Rectangle<int> techniques (x0, top, techniquesW, bottom - top);
    const int spansX = x0 + techniquesW + 16;
    const juce::Rectangle<int> spans (spansX, top, std::max (0, x0 + cw - spansX), bottom - top);
    layOutTechniqueRows (techniques);
    layOutSpanRows (spans);
}

void BounceView::layOutTechniqueRows (juce::Rectangle<int> group)
{
    techniquesGroup.setBounds (group);
    const int n = (int) techniqueRows.size();
    // 54 is the title strip of 24, a gap of 6 and the button line of 24. At least one row is
    // counted, however low the group is.
    const int perColumnRoom = std::max (1, (group.getHeight() - 54) / rowHeight);
    const int columns = n > perColumnRoom && group.getWidth() >= 360 ? 2 : 1;
    // Rounded up, so an odd row goes to the first column. Eight rows with room for three make two
    // columns of four in a wide group, and these still scroll.
    const int perColumn = (n + columns - 1) / columns;
    const int shownRows = std::min (perColumn, perColumnRoom);
    const bool scrolls = perColumn > shownRows;

    // Rows that do not fit scroll inside the group.
    techniqueViewport.setBounds (group.getX(), group.getY() + 24, group.getWidth(), shownRows * rowHeight);
    const int holderW = std::max (0, group.getWidth() - (scrolls ? scrollBar + 2 : 0));
    techniqueHolder.setSize (holderW, perColumn * rowHeight);
    const int columnW = columns == 2 ? (holderW - 12) / 2 : holderW;
    for (int i = 0; i < n; ++i)
    {
        const int column = i / std::max (1, perColumn);
        auto& row = *techniqueRows[(size_t) i];
        Strip s{ juce::Rectangle<int> (column * (columnW + 12), (i % std::max (1, perColumn)) * rowHeight, columnW,
                                       rowHeight) };
        row.note.setBounds (s.right (44));
        s.area.removeFromRight (3);
        row.name.setBounds (s.area);
    }

    // Hangs below the visible rows, not at the bottom of the group, and shrinks to nothing when
    // the group is too low.
    Strip buttons{ juce::Rectangle<int> (group.getX(), techniqueViewport.getBottom() + 6, group.getWidth(),
                                         std::clamp (group.getBottom() - techniqueViewport.getBottom() - 6, 0, 24)) };
    // A narrow group gives the semitone buttons' spare room to the longer text.
    const int semitoneWidth = group.getWidth() < 4 * 43 + 100 ? 30 : 40;
    // Cut from the right, so the list runs backwards on screen: octave down comes first, octave up
    // last.
    for (auto* b : { &octaveUpButton, &semitoneUpButton, &semitoneDownButton, &octaveDownButton })
    {
        b->setBounds (buttons.right (b == &octaveUpButton || b == &octaveDownButton ? 40 : semitoneWidth));
        buttons.area.removeFromRight (3);
    }
    defaultKeysButton.setBounds (buttons.left (160));
}

void BounceView::layOutSpanRows (juce::Rectangle<int> group)
{
    spansGroup.setBounds (group);
    const bool percussion = showsPercussion();
    // Visibility is decided here too, so a change of part or of the number of spans needs this
    // layout to run again. Fields inside the hidden viewport also drop out of the tab order.
    percussionNotice.setVisible (percussion);
    spanViewport.setVisible (!percussion);
    addSpanButton.setVisible (!percussion);
    noSpanHint.setVisible (!percussion && spanRows.empty());
    if (percussion)
    {
        percussionNotice.setBounds (group.withTrimmedTop (24).reduced (4, 0));
        return;
    }
    const int n = (int) spanRows.size();
    const int room = std::max (1, (group.getHeight() - 76) / rowHeight);
    // No more than the rows that exist, so the button below moves up to the last span. With no
    // spans the viewport has height 0 and the hint takes its place.
    const int shown = std::min (n, room);
    spanViewport.setBounds (group.getX(), group.getY() + 24, group.getWidth(), shown * rowHeight);
    const int holderW = std::max (0, group.getWidth() - (n > shown ? scrollBar + 2 : 0));
    spanHolder.setSize (holderW, n * rowHeight);
    for (int i = 0; i < n; ++i)
    {
        auto& row = *spanRows[(size_t) i];
        Strip s{ juce::Rectangle<int> (0, i * rowHeight, holderW, rowHeight) };
        row.remove.setBounds (s.right (20));
        s.skip (3);
        row.bar.setBounds (s.left (38));
        s.skip (3);
        s.area.removeFromRight (3);
        row.technique.setBounds (s.area);
    }
    int y = spanViewport.getBottom();
    if (n == 0)
    {
        noSpanHint.setBounds (group.getX() + 3, y, std::max (0, group.getWidth() - 6), 34);
        y += 34;
    }
    addSpanButton.setBounds (group.getX(), y + 4, std::min (160, group.getWidth()), rowHeight);
}
