#include "editor/EditorWindowSupport.h"
#include "editor/TextFit.h"

#include "model/Texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace
{
using cantabel::test::EditorWindowTest;
using cantabel::test::PlacedText;

// The window at the size a user meets it and at its smallest.
const std::pair<int, int> windowSizes[] = { { 680, 800 }, { 560, 620 } };

class WindowFitTest : public EditorWindowTest
{
protected:
    // Every text of every tab (and the header's painted title lines) at
    // every size, in the language active when the window opened.
    std::vector<PlacedText> everyText()
    {
        auto& editor = *editorPtr;
        std::vector<PlacedText> texts;
        for (const auto& [w, h] : windowSizes)
        {
            editor.setSize (w, h);
            const auto size = juce::String (w) + "x" + juce::String (h);
            for (int tab = 0; tab < editor.tabs.getNumTabs(); ++tab)
            {
                editor.tabs.setCurrentTabIndex (tab);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                for (auto& t : cantabel::test::placedTexts (editor))
                {
                    t.where = (size + " tab " + juce::String (tab)).toStdString() + t.where;
                    texts.push_back (t);
                }
            }
            const float room = (float) (editor.titleRight - 56);
            texts.push_back ({ size.toStdString() + " title", trString ("Cantabel Sinfónico"),
                               juce::Font (19.0f, juce::Font::bold), room, 1 });
            texts.push_back ({ size.toStdString() + " subtitle",
                               trString ("Cantabel + Mirelune · ") + "45" +
                                   trString (" instrumentos · exportación multitrack para DAW"),
                               juce::Font (10.5f), room, 1 });
        }
        return texts;
    }

    void textsIn (const char* language, std::vector<PlacedText>& texts)
    {
        // The window reads the language file when it opens, as the user's choice.
        ASSERT_TRUE (cantabel::test::languageFile().getParentDirectory().createDirectory());
        cantabel::test::languageFile().replaceWithText (language);
        showEditor();
        texts = everyText();
        closeWindow();
        cantabel::test::languageFile().deleteFile();
        setEnglishActive (false);
    }
};

std::string describe (const PlacedText& t)
{
    const auto font = cantabel::test::freshFont (t.font);
    return t.where + ": \"" + t.text.substring (0, 90).toStdString() + "\" is " +
           std::to_string ((int) font.getStringWidthFloat (t.text)) + " px wide for " +
           std::to_string ((int) t.room) + " px in " + std::to_string (t.lines) + " line(s)";
}
} // namespace

TEST_F (WindowFitTest, EveryTextFitsItsRoomInBothLanguagesAtBothSizes)
{
    for (const char* language : { "es", "en" })
    {
        SCOPED_TRACE (language);
        std::vector<PlacedText> texts;
        textsIn (language, texts);
        EXPECT_GT (texts.size(), 100u);
        for (const auto& t : texts)
            EXPECT_TRUE (cantabel::test::fits (t)) << describe (t);
    }
}

// Not a check: measures how many texts of both languages fit their rooms
// with each candidate face drawing them. Run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*MeasureFaces*'.
TEST_F (WindowFitTest, DISABLED_MeasureFaces)
{
    const char* faces[] = { "FreeSerif", "FreeSans", "DejaVu Sans", "Liberation Sans", "Arimo", "Noto Sans",
                            "Open Sans", "Cantarell", "Carlito", "Lato" };
    // One entry per text, font and room: the rows of a table repeat theirs.
    std::vector<PlacedText> all;
    std::set<std::string> seen;
    for (const char* language : { "es", "en" })
    {
        std::vector<PlacedText> texts;
        textsIn (language, texts);
        for (auto& t : texts)
        {
            const auto key = t.text.toStdString() + "|" + std::to_string (t.font.getHeight()) + t.font.getTypefaceStyle().toStdString() +
                             "|" + std::to_string (t.room) + "|" + std::to_string (t.lines);
            if (seen.insert (key).second)
                all.push_back (t);
        }
    }
    CantabelLookAndFeel look;
    DefaultLookAndFeelScope scope (look);
    for (const char* face : faces)
    {
        if (!juce::Font::findAllTypefaceNames().contains (face))
        {
            std::printf ("%-16s not installed\n", face);
            continue;
        }
        look.useMainTypeface (face);
        int fitting = 0;
        for (const auto& t : all)
            fitting += cantabel::test::fits (t) ? 1 : 0;
        std::printf ("%-16s %4d of %4d texts fit (%.1f%%)\n", face, fitting, (int) all.size(),
                     100.0 * fitting / (double) all.size());
    }
}
