/*
 * Fixes the spellings accepted for note names and numbers, and checks that the names the program
 * shows can be read back. Both the plain and the juce::String forms of the functions are covered.
 */
#include "model/PartNoteRange.h"
#include "model/TechniqueKeys.h"

#include <gtest/gtest.h>

TEST (ParseNoteName, SpellingsAndLimits)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Octaves begin at -2, so a name is worth (octave + 2) * 12 plus its step. G8 is 120 + 7 =
    // 127, the highest allowed, and G#8 goes over. Accidentals add up, so C#b3 is C3 again.
    const Case cases[] = {
        { "C3", 60 },
        { "c-2", 0 },
        { "G8", 127 },
        { "G#8", -1 },
        { "c#0", 25 },
        { "do1", 36 },
        { "DO1", 36 },
        { "Sol2", 55 },
        { "sol#2", 56 },
        { "sib1", 46 },
        { "Bb1", 46 },
        { "bb1", 46 },
        { "la-1", 21 },
        { "d 3", 62 },
        { " C\t3 ", 60 },
        { "C+3", 60 },
        { "cb-2", -1 },
        { "c##3", 62 },
        { "C#b3", 60 },
        { "re3", 62 },
        { "mi0", 28 },
        { "fa0", 29 },
        { "si-2", 11 },
        { "E3", 64 },
        { "0", 0 },
        { "127", 127 },
        { "128", -1 },
        { "0127", -1 },
        { "12a", -1 },
        { "007", 7 },
        { "", -1 },
        { " \t", -1 },
        { "-", -1 },
        { "C", -1 },
        { "H2", -1 },
        { "C-", -1 },
        { "C3x", -1 },
        { "C1000", -1 },
        { "C999", -1 },
        { "do", -1 },
        { "#3", -1 },
        { "C--1", -1 },
        { "\xC3\xA9"
          "3",
          -1 }, // "é3": only A to Z fold
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseNoteName (c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ (parseNoteText (juce::String ("  C#3 \n")), 61);
}

TEST (NoteNames, EveryShownNameParsesBack)
{
    // Covers the whole MIDI range. The numbers just outside it have no name and give an empty
    // text.
    for (int n = 0; n < 128; ++n)
    {
        EXPECT_EQ (parseNoteName (noteName (n)), n) << noteName (n);
        EXPECT_EQ (parseNoteText (noteNameText (n)), n);
    }
    EXPECT_TRUE (noteNameText (-1).isEmpty());
    EXPECT_TRUE (noteNameText (128).isEmpty());
    // Blanks and tabs may stand anywhere.
    EXPECT_EQ (parseNoteName (" c \t#\t 3 "), 61);
    EXPECT_EQ (parseNoteText (juce::String (" c \t# 3\t")), 61);
}
