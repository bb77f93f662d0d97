/*
 * Opens the editor window in Spanish and in English, collects the texts it shows together with the
 * room each one has, and checks that they fit. One helper walks the tabs at given sizes, and
 * another wraps that walk in writing the language file, opening the window and putting everything
 * back. The balance table is measured cell by cell while its window is still open. A disabled test
 * reuses the walk to compare typefaces, and the last test checks the alignment of the report's
 * counts by pixel position. The language file must be written before the window opens.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/TextFit.h"

#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>

namespace
{
using cantabel::test::EditorWindowTest;
using cantabel::test::PlacedText;

// The window at the size a user meets it, and at its smallest.
const std::pair<int, int> firstSize{ 680, 800 }, smallestSize{ 560, 620 };

// everyText needs a window already open behind editorPtr; textsIn opens one for it and closes it
// afterwards, so tests that only need the texts call textsIn.
class WindowFitTest : public EditorWindowTest
{
protected:
    // Every text of every tab (and the header's painted title lines) at
    // every size, in the language active when the window opened.
    std::vector<PlacedText> everyText (const std::vector<std::pair<int, int>>& sizes)
    {
        auto& editor = *editorPtr;
        std::vector<PlacedText> texts;
        for (const auto& [w, h] : sizes)
        {
            // Each size is set before its tabs are visited, so every tab is measured as laid out
            // for that size.
            editor.setSize (w, h);
            const auto size = juce::String (w) + "x" + juce::String (h);
            for (int tab = 0; tab < editor.tabs.getNumTabs(); ++tab)
            {
                editor.tabs.setCurrentTabIndex (tab);
                // Twenty milliseconds of message loop let the updates queued by the tab change run
                // before anything is measured.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                const auto bankName = [&] (const juce::ComboBox& box)
                { return editor.orchestrateView.showsBankName (box); };
                for (auto& t : cantabel::test::placedTexts (editor, bankName))
                {
                    // The size and tab go in front of the place already recorded, so a failure
                    // starts like "680x800 tab 2".
                    t.where = (size + " tab " + juce::String (tab)).toStdString() + t.where;
                    texts.push_back (t);
                }
            }
            // Painted lines are no components, so the title and subtitle are added by hand, once
            // per size and outside the tab loop. Both get the same room: a titleRight of 400
            // leaves 344 pixels.
            const float room = (float) (editor.titleRight - 56);
            texts.push_back (
                { size.toStdString() + " title", trString ("Cantabel Sinfónico"), editor.titleFont(), room, 1 });
            // The subtitle counts only at sizes where the editor shows it. Its font height is
            // written out here, so it has to follow the painted one.
            if (editor.subtitleShown())
                texts.push_back ({ size.toStdString() + " subtitle", editor.subtitle(), juce::Font (10.5f), room, 1 });
        }
        return texts;
    }

    // Returns nothing and fills texts instead, because ASSERT_TRUE leaves the function with a
    // plain return. What texts held before is replaced, not added to.
    void textsIn (const char* language, const std::vector<std::pair<int, int>>& sizes, std::vector<PlacedText>& texts)
    {
        // The window reads the language file when it opens, as the user's choice.
        ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
        cantabel::test::languageFile().replaceWithText (language);
        showEditor();
        texts = everyText (sizes);
        // Closing the window does not undo the language choice, so the file is deleted and Spanish
        // made active again by hand before the next round.
        closeWindow();
        cantabel::test::languageFile().deleteFile();
        setEnglishActive (false);
    }
};

// Builds the message for a text that does not fit. The text is cut to 90 characters but the width
// is that of the whole text on one line. Both widths lose their fractions, so 100.6 pixels in a
// room of 100.2 reads as 100 for 100.
std::string describe (const PlacedText& t)
{
    const auto font = cantabel::test::freshFont (t.font);
    return t.where + ": \"" + t.text.substring (0, 90).toStdString() + "\" is " +
           std::to_string ((int) font.getStringWidthFloat (t.text)) + " px wide for " + std::to_string ((int) t.room) +
           " px in " + std::to_string (t.lines) + " line(s)";
}
} // namespace

TEST_F (WindowFitTest, EveryTextFitsItsRoomInBothLanguages)
{
    for (const char* language : { "es", "en" })
    {
        SCOPED_TRACE (language);
        std::vector<PlacedText> texts;
        textsIn (language, { firstSize }, texts);
        // With no texts the loop below would check nothing and pass, so a floor on their number
        // catches a walk that found too little.
        EXPECT_GT (texts.size(), 100u);
        for (const auto& t : texts)
            EXPECT_TRUE (cantabel::test::fits (t)) << describe (t);
    }
}

// The same walk at the smallest size, where narrow rows take two lines.
TEST_F (WindowFitTest, EveryTextFitsItsRoomAtTheSmallestSize)
{
    for (const char* language : { "es", "en" })
    {
        SCOPED_TRACE (language);
        std::vector<PlacedText> texts;
        textsIn (language, { smallestSize }, texts);
        for (const auto& t : texts)
            EXPECT_TRUE (cantabel::test::fits (t)) << describe (t);
    }
}

// The balance table's painted cells and its column titles at the first
// size: every part's name, and the widest values each number column shows.
TEST_F (WindowFitTest, BalanceTableCellsFitTheirColumnsInBothLanguages)
{
    for (const char* language : { "es", "en" })
    {
        SCOPED_TRACE (language);
        // The window is opened here rather than through textsIn, because the table has to stay
        // alive while its cells are measured.
        ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
        cantabel::test::languageFile().replaceWithText (language);
        auto& editor = showEditor();
        editor.setSize (firstSize.first, firstSize.second);
        // The balance view is expected on the last tab. If another tab is added after it, the
        // isShowing check below fails.
        editor.tabs.setCurrentTabIndex (editor.tabs.getNumTabs() - 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        auto& view = editor.equilibrioView;
        ASSERT_TRUE (view.isShowing());
        auto rows = view.tableRows();
        ASSERT_GE (rows.size(), 20u);
        // Two made-up rows are added to the real ones, so wide values are measured whatever the
        // project holds. The first has negative readings such as -40.5 and a three-digit
        // high-pass, the second mostly positive ones.
        for (const auto& [measured, target, correction, highPass, deviation] :
             { std::tuple{ -40.5, -12.5, -12.5, 180.0, -10.5 }, std::tuple{ -9.5, 10.0, 12.5, 80.0, 12.5 } })
        {
            // A copy, not a reference: push_back may move the rows. Fields not set below keep the
            // values of the first real row.
            BalanceRow extreme = rows.front();
            extreme.measuredValid = true;
            extreme.measured = measured;
            extreme.target = target;
            extreme.correction = correction;
            extreme.highPass = highPass;
            extreme.mixDeviation = deviation;
            rows.push_back (extreme);
        }
        auto& header = view.table.getHeader();
        // Half the header's height in bold is how JUCE's stock look draws column titles; a header
        // 28 pixels high gives a 14-pixel font.
        const juce::Font title ((float) header.getHeight() * 0.5f, juce::Font::bold);
        // The argument false counts hidden columns too. The loop takes the column ids to run from
        // 1 without gaps.
        for (int id = 1; id <= header.getNumColumns (false); ++id)
        {
            const int width = header.getColumnWidth (id);
            const PlacedText heading{ "title " + std::to_string (id), header.getColumnName (id), title,
                                      (float) (width - 8), 1 };
            EXPECT_TRUE (cantabel::test::fits (heading)) << describe (heading);
            for (const auto& row : rows)
            {
                // For these rows the six state texts are measured in turn, so no meter has to
                // report each state first.
                if (id == 2 && row.meterState < 0)
                    for (int state = 0; state <= 5; ++state)
                    {
                        // The state's pill: its text between 7-pixel ends.
                        const PlacedText pill{ "state pill", meterStateName (state),
                                               juce::Font (12.0f, juce::Font::bold), (float) (width - 8 - 14), 1 };
                        EXPECT_TRUE (cantabel::test::fits (pill)) << describe (pill);
                        // And the meter's loudness after it.
                        const auto pillWidth = std::ceil (pill.font.getStringWidthFloat (pill.text)) + 14.0f;
                        // What the pill leaves over: in a column of 120 pixels, a pill text 39.3
                        // wide makes a pill of 40 + 14 = 54, and the loudness gets 120 - 54 - 12 =
                        // 54.
                        const PlacedText loudness{ "loudness after the pill", "-88.8", juce::Font (12.0f),
                                                   (float) width - pillWidth - 12.0f, 1 };
                        EXPECT_TRUE (cantabel::test::fits (loudness)) << describe (loudness);
                    }
                // The view itself gives the text, font and room of a cell, so no cell margins are
                // repeated here.
                const auto cell = view.cellText (row, id, width);
                if (cell.text.isEmpty())
                    continue;
                const PlacedText t{ "column " + std::to_string (id), cell.text, cell.font, (float) cell.room, 1 };
                EXPECT_TRUE (cantabel::test::fits (t)) << describe (t);
            }
        }
        closeWindow();
        cantabel::test::languageFile().deleteFile();
        setEnglishActive (false);
    }
}

// Not a check: measures how many texts of both languages fit their rooms
// with each candidate face drawing them. Run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*MeasureFaces*'.
TEST_F (WindowFitTest, DISABLED_MeasureFaces)
{
    const char* faces[] = { "FreeSerif", "FreeSans",  "DejaVu Sans", "Liberation Sans", "Arimo",
                            "Noto Sans", "Open Sans", "Cantarell",   "Carlito",         "Lato" };
    // One entry per text, font and room: the rows of a table repeat theirs.
    std::vector<PlacedText> all;
    std::set<std::string> seen;
    for (const char* language : { "es", "en" })
    {
        std::vector<PlacedText> texts;
        textsIn (language, { firstSize, smallestSize }, texts);
        for (auto& t : texts)
        {
            // The place is left out of the key, so a text met on two tabs or at two sizes counts
            // once if its font, room and lines agree. A key looks like
            // "Violas|12.000000Bold|60.000000|1".
            const auto key = t.text.toStdString() + "|" + std::to_string (t.font.getHeight()) +
                             t.font.getTypefaceStyle().toStdString() + "|" + std::to_string (t.room) + "|" +
                             std::to_string (t.lines);
            if (seen.insert (key).second)
                all.push_back (t);
        }
    }
    // Declared before the scope that uses it, so it is destroyed after it.
    CantabelLookAndFeel look;
    DefaultLookAndFeelScope scope (look);
    for (const char* face : faces)
    {
        // A missing face would be replaced by another font, and its count would then describe that
        // one.
        if (!juce::Font::findAllTypefaceNames().contains (face))
        {
            std::printf ("%-16s not installed\n", face);
            continue;
        }
        // Only the face changes from round to round; the texts and their rooms were gathered once,
        // above.
        look.useMainTypeface (face);
        int fitting = 0;
        for (const auto& t : all)
            fitting += cantabel::test::fits (t) ? 1 : 0;
        std::printf ("%-16s %4d of %4d texts fit (%.1f%%)\n", face, fitting, (int) all.size(),
                     100.0 * fitting / (double) all.size());
    }
}

// The report's parts table, as the report box lays out its glyphs: each
// row's count starts at the same x, however long the part's name.
TEST_F (WindowFitTest, TheReportsCountsStandInOneColumn)
{
    auto& editor = showEditor();
    editor.filesDropped (
        { juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/tema_desarrollo.mid").getFullPathName() }, 10, 10);
    ASSERT_GE (processor.melody.notes.size(), 4u);
    press (editor.orchestrateView.generateButton);
    // The report is filled some time after the button press, so the message loop runs until it is
    // there.
    ASSERT_TRUE (runUntil ([&] { return !processor.report.empty(); }));
    auto& report = editor.orchestrateView.reportEditor;
    const auto text = report.getText();
    // The inner search finds the heading and the outer one the end of that line. The mark found
    // there is three characters long, so the first row starts at table + 3.
    const int table = text.indexOf (text.indexOf (trString ("\nPartes (")), "):\n");
    ASSERT_GT (table, 0);
    std::vector<float> columns;
    int longest = 0;
    // An empty line (end equal to start) or no further line end (-1) stops the loop.
    for (int start = table + 3, end; (end = text.indexOfChar (start, '\n')) > start; start = end + 1)
    {
        const auto line = text.substring (start, end);
        const int notes = line.indexOf (trString (" notas"));
        if (!line.startsWith ("  ") || notes < 0 || line.startsWith (trString ("  total: ")))
            break;
        // In "  Violines I   12 notas" the word starts at 17 and the last space before the number
        // is at 14, so count is 15, the first digit. The name between 2 and 15, trimmed, has 10
        // characters.
        const int count = line.substring (0, notes).trimEnd().lastIndexOfChar (' ') + 1;
        longest = juce::jmax (longest, line.substring (2, count).trimEnd().length());
        // start + count turns the position in the line into one in the whole report. The x comes
        // from the laid-out glyphs, so padding that only lines up in characters would not pass.
        columns.push_back ((float) report.getCaretRectangleForCharIndex (start + count).getX());
    }
    // Alignment proves something only over several rows with names of different lengths, hence
    // this floor and the next.
    ASSERT_GE (columns.size(), 5u);
    EXPECT_GE (longest, 12); // "Clarinetes 1+2", "Violonchelos" and the like
    for (const float x : columns)
        EXPECT_NEAR (x, columns.front(), 0.5f);
    // The box grows with the window.
    const int small = report.getHeight();
    editor.setSize (1000, 1100);
    EXPECT_GT (report.getHeight(), small + 50);
}
