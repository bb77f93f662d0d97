/*
 * Checks the table built from a processor and an optional meter block, both as rows and as the
 * fixed-width Spanish text. The tests fill slots of a fresh block as meters would, set the
 * processor's bounce values or notes, build the table and look rows up by track. The texts are
 * compared character by character, so a change of column width, wording or rounding shows up here.
 */
#include "balance/BalanceTable.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include "FreshBlock.h"

#include <gtest/gtest.h>

#include <cmath>

using cantabel::test::freshBlock;

namespace
{
// A live meter standing for the track, in the given calibration state.
int meterOn (SharedMeterBlock& block, int track, int state, float loudness = -200.0f)
{
    const int slot = claimMeterSlot (block, nowMillis());
    auto& s = block.slots[(size_t) slot];
    sharedStore (s.track, (int32_t) track);
    // Stored as given, even outside the known states, so that a test can see how the table reads a
    // bad value.
    sharedStore (s.calibrationState, (int32_t) state);
    sharedStore (s.loudnessLufs, loudness);
    writeSlotHeartbeat (block, slot, nowMillis());
    return slot;
}

juce::StringArray linesOf (const juce::String& text)
{
    return juce::StringArray::fromLines (text);
}

// The pointer leads into the table's own rows: it holds only while that table lives and is not
// assigned anew. Null means the track has no row.
const BalanceRow* rowOf (const BalanceTable& table, int track)
{
    for (const auto& row : table.rows)
        if (row.track == track)
            return &row;
    return nullptr;
}
} // namespace

TEST (BalanceTable, NoMetersListsThePieceTracks)
{
    CantabelProcessor p;
    const auto table = buildBalanceTable (p, nullptr);
    EXPECT_EQ (table.rows.size(), 44u); // no notes: every part but the guide
    EXPECT_EQ (rowOf (table, melodyGuidePart), nullptr);
    const auto lines = linesOf (table.snapshot);
    // One heading, 44 rows, an empty line and the closing line with both messages: 1 + 44 + 1 + 1
    // = 47.
    ASSERT_EQ (lines.size(), 47);
    EXPECT_EQ (lines[0],
               juce::String::fromUTF8 ("Pista                         Ruduvuz             Medido      Objetivo  "
                                       "Corrección  Paso alto  Color                   Adelanto  Reverb          "
                                       "Mezcla"));
    EXPECT_EQ (lines[1],
               juce::String ("Piccolo                       -                   -           -5.0      +0.0 dB  "
                             "   -          -                       -         -               -"));
    EXPECT_EQ (lines[45], juce::String());
    EXPECT_EQ (table.metersLine, juce::String::fromUTF8 (
                                     "0 medidores abiertos. Si los tienes puestos, tienen que ser de la misma versión "
                                     "que el plugin."));
    EXPECT_EQ (table.mixLine, juce::String::fromUTF8 ("sin medir: pon «Cantabel Redivivi» en el Stereo Out"));
    EXPECT_EQ (lines[46], table.metersLine + " " + table.mixLine);
}

TEST (BalanceTable, MeterStatesColourLeadAndRoom)
{
    auto block = freshBlock();
    meterOn (*block, 11, 1, -23.45f);
    meterOn (*block, 12, 2);
    meterOn (*block, 13, 5, -95.0f);
    meterOn (*block, 14, 9); // out of range: read as waiting
    CantabelProcessor p;
    {
        // The inner scope gives the lock back before the table is built from the same processor.
        const StateLock::Scoped lock (p.stateLock);
        auto& b = p.bounce;
        b.eq.resize ((size_t) trackCount);
        b.eq[11].mudHz = 250.0;
        b.eq[11].mudDb = -2.0;
        b.eq[12].bodyDb = 1.04;
        b.eq[12].brillianceDb = -0.5;
        b.equilibrio.assign ((size_t) trackCount, 0.0);
        // Small enough to tell the two outputs apart: the row keeps 0.04, while the text rounds it
        // to +0.0 dB.
        b.equilibrio[11] = 0.04;
        b.adelantar = true;
        // Not-a-number marks a track without a measured lead. Only track 11 gets a value, and its
        // 31.6 is shown as 32 ms.
        b.retrasos.assign ((size_t) trackCount, std::nan (""));
        b.retrasos[11] = 31.6;
        b.escenarioSala = true;
        b.tipoSala = 2;
    }
    const auto table = buildBalanceTable (p, block.get());
    const auto* violins = rowOf (table, 11);
    ASSERT_NE (violins, nullptr);
    EXPECT_EQ (violins->meterState, 1);
    // The mud part appears only where a cut is set: track 12 has none and shows two parts, and
    // track 15, with nothing set, shows no text at all.
    EXPECT_EQ (violins->colourText, juce::String ("cuerpo +0.0, brillo +0.0, barro -2.0 en 250 Hz"));
    EXPECT_EQ (violins->leadText, juce::String ("32 ms"));
    EXPECT_TRUE (violins->leadMeasured);
    EXPECT_DOUBLE_EQ (violins->correction, 0.04);
    EXPECT_EQ (rowOf (table, 12)->colourText, juce::String ("cuerpo +1.0, brillo -0.5"));
    EXPECT_FALSE (rowOf (table, 12)->leadMeasured);
    EXPECT_EQ (rowOf (table, 14)->meterState, 0);
    EXPECT_TRUE (rowOf (table, 15)->colourText.isEmpty());
    // Track 15 has no meter, but the room is on, so it still gets a reverb text.
    EXPECT_TRUE (rowOf (table, 15)->reverbText.isNotEmpty());

    const auto lines = linesOf (table.snapshot);
    // Gives the first line that starts with the name, so "Violines I " needs its final space to
    // pass over "Violines II". An unknown name gives an empty string, which fails the comparison.
    const auto lineOf = [&] (const char* name)
    {
        for (const auto& line : lines)
            if (line.startsWith (juce::String::fromUTF8 (name)))
                return line;
        return juce::String();
    };
    // States 1 and 2 are both "sincronizado"; a loudness at or below -90 is not shown.
    EXPECT_EQ (lineOf ("Violines I ").substring (30, 50), juce::String ("sincronizado -23.5  "));
    EXPECT_EQ (lineOf ("Violines II").substring (30, 50), juce::String ("sincronizado        "));
    EXPECT_EQ (lineOf ("Violas").substring (30, 50), juce::String::fromUTF8 ("oye música          "));
    // The columns before this one take 30, 20, 12 and 10 characters, so the correction starts at
    // 72.
    EXPECT_EQ (lineOf ("Violines I ").substring (72, 84), juce::String ("+0.0 dB     "));
    // The meter with the out-of-range state still counts as open.
    EXPECT_EQ (table.metersLine,
               juce::String::fromUTF8 ("4 medidores abiertos.")); // none has measured yet
}

TEST (BalanceTable, OnlyCalibratedHidesAMeteredTrackOutsideTheLayout)
{
    auto block = freshBlock();
    meterOn (*block, 12, 4); // violins II: no notes in the piece
    CantabelProcessor p;
    // One note in part 11 is the whole piece. Track 11 then gets its row from the note and track
    // 12 from its meter alone, which makes two.
    p.parts.assign ((size_t) partCount, {});
    Note n;
    n.part = 11;
    p.parts[11].push_back (n);
    auto table = buildBalanceTable (p, block.get());
    EXPECT_NE (rowOf (table, 11), nullptr);
    EXPECT_NE (rowOf (table, 12), nullptr);
    EXPECT_EQ (table.rows.size(), 2u);
    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.soloCalibradas = true;
    }
    // Built anew, because the setting does not change a table already made. Track 11 stays
    // although it has no meter; the metered track 12 goes.
    table = buildBalanceTable (p, block.get());
    EXPECT_EQ (rowOf (table, 12), nullptr);
    EXPECT_EQ (table.rows.size(), 1u);
}
