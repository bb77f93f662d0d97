/*
 * Checks which preset MultiSampler picks for each part when the loaded bank is a General MIDI set,
 * and that instrument numbers stay plain preset indexes when it is not. Banks are built in a
 * temporary folder and loaded by path; bankAndProgram then turns the sampler's preset index back
 * into the bank and program stored there, so a wrong pick shows whatever the order of the presets.
 * One test loads system SoundFonts instead, and the last one checks the drum keys without a
 * sampler.
 */
#include "Sf2Builder.h"

#include "model/libbase/PartCatalogue.h"
#include "model/PercussionMap.h"
#include "sound/MultiSampler.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <utility>

using cantabel::test::Sf2Builder;

namespace
{
const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File timGM ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// Lies outside the program range 0 to 127, so it cannot be taken for a melodic program in the
// table below.
constexpr int kit = -1;

// The General MIDI program each part starts on; kit for the drum kit.
constexpr int expectedPrograms[partCount] = {
    73, 68,  71,  70,  60,  56,  57,  58,  47,  46,  0,   40,  40,  41, 42, 43, 46, 70, 69, 72, 71, 8,  19,
    52, kit, kit, kit, kit, kit, kit, kit, kit, kit, kit, kit, kit, 65, 66, 67, 24, 33, 58, 56, 56, 60,
};

// The General MIDI programs a part's family may take.
std::pair<int, int> familyOf (int part)
{
    // Both ends are inclusive, so { 47, 47 } for part 8 accepts a single program.
    switch (part)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 17:
    case 18:
    case 19:
    case 20:
        return { 64, 79 };
    case 36:
    case 37:
    case 38:
        return { 64, 71 };
    case 4:
    case 5:
    case 6:
    case 7:
    case 41:
    case 42:
    case 43:
    case 44:
        return { 56, 63 };
    case 8:
        return { 47, 47 };
    case 9:
    case 16:
        return { 40, 51 };
    case 10:
        return { 0, 7 };
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return { 40, 51 };
    case 21:
        return { 8, 15 };
    case 22:
        return { 16, 23 };
    case 23:
        return { 52, 54 };
    case 39:
        return { 24, 31 };
    case 40:
        return { 32, 39 };
    default:
        // Of parts 0 to 44 only 24 to 35 come here, the kit entries of the table above.
        return { 0, 127 };
    }
}

class GeneralMidiBank : public cantabel::test::TempFolderTest
{
protected:
    // A General MIDI set in scrambled file order: 128 melodic programs named
    // "GM n", a variation bank and the kit of bank 128, all on one sample.
    static Sf2Builder generalMidiSet (bool withKit = true)
    {
        // Only the preset list of the simple set is replaced; the rest stays for the new presets
        // to use.
        auto b = Sf2Builder::simple();
        b.presets.clear();
        std::vector<Sf2Builder::Preset> all;
        for (int program = 0; program < 128; ++program)
            all.push_back ({ "GM " + std::to_string (program), program, 0, { { { 41, 0 } } } });
        // Programs 0, 40 and 48 exist twice, so a lookup by program number that ignores the bank
        // could land on a variation.
        for (int program : { 0, 40, 48 })
            all.push_back ({ "Var " + std::to_string (program), program, 8, { { { 41, 0 } } } });
        if (withKit)
        {
            all.push_back ({ "Kit", 0, 128, { { { 41, 0 } } } });
            // A second kit makes the program matter within bank 128 too: program 0 is expected,
            // not 8.
            all.push_back ({ "Room Kit", 8, 128, { { { 41, 0 } } } });
        }
        // A fixed stride through the list: every preset once, none in order.
        const size_t n = all.size();
        // The list holds 133 presets with the kits and 131 without. 53 shares no factor with
        // either, so the index repeats only after a full round. With 133 it runs 7, 60, 113, then
        // 166 - 133 = 33.
        for (size_t i = 0; i < n; ++i)
            b.presets.push_back (all[(i * 53 + 7) % n]);
        return b;
    }

    juce::File writeGeneralMidiSet (const juce::String& name, bool withKit = true)
    {
        return generalMidiSet (withKit).writeTo (folder.getChildFile (name));
    }
};

std::pair<int, int> bankAndProgram (const MultiSampler& s, int preset)
{
    const auto b = s.currentBank();
    // No bank, or an index outside it, gives a pair that matches no preset, so the comparison
    // fails instead of reading out of range.
    if (b == nullptr || preset < 0 || preset >= b->presetCount())
        return { -1, -1 };
    return { b->presets[(size_t) preset].bank, b->presets[(size_t) preset].program };
}

std::pair<int, int> expectedSound (int part)
{
    const int program = expectedPrograms[part];
    return program == kit ? std::pair{ 128, 0 } : std::pair{ 0, program };
}
} // namespace

TEST_F (GeneralMidiBank, EveryPartStartsOnTheGeneralMidiProgramOfItsInstrument)
{
    const auto bank = writeGeneralMidiSet ("gm.sf2");
    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (bank.getFullPathName()));
    EXPECT_TRUE (s.usesGeneralMidiMap());
    for (int part = 0; part < partCount; ++part)
        EXPECT_EQ (bankAndProgram (s, s.partProgram (part)), expectedSound (part)) << partName (part);
    // Two names written out by hand, so that part 10 and part 24 are also checked without the
    // table.
    EXPECT_EQ (s.presetName (s.partProgram (10)), "GM 0");
    EXPECT_EQ (s.presetName (s.partProgram (24)), "Kit");
}

// Follows the path of a generated instrument: autoPresetNumber gives a number for part, style and
// level, presetForPartInstrument turns it into a preset index of the loaded bank, and the program
// found there must lie in the part's family.
TEST_F (GeneralMidiBank, EveryInstrumentTheGenerationAsksForStaysInThePartsFamily)
{
    const auto bank = writeGeneralMidiSet ("gm.sf2");
    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (bank.getFullPathName()));
    for (int part = 0; part < partCount; ++part)
        for (int style = 0; style < 14; ++style)
            for (int level = 0; level < 3; ++level)
            {
                const auto [b, program] =
                    bankAndProgram (s, s.presetForPartInstrument (part, autoPresetNumber (part, style, level)));
                const auto label = partName (part) + " style " + std::to_string (style);
                if (isPercussionPart (part))
                {
                    // For drum parts landing in bank 128 is enough; which kit it is does not
                    // matter here.
                    EXPECT_EQ (b, 128) << label;
                    continue;
                }
                // Stands before the exception below, so the waived parts must still land in bank
                // 0.
                EXPECT_EQ (b, 0) << label;
                // Style 10 puts the harp's number on the trumpets and trombones.
                if (style == 10 && (part == 5 || part == 6))
                    continue;
                const auto [low, high] = familyOf (part);
                EXPECT_GE (program, low) << label;
                EXPECT_LE (program, high) << label;
            }
}

TEST_F (GeneralMidiBank, WhatDecidesWhetherTheGeneralMidiMapIsUsed)
{
    struct Case
    {
        const char* name;
        bool kit;
        const char* mapJson; // nullptr: no mapa.json
        bool generalMidi;
        int part8Program; // General MIDI program of part 8's preset, -1: index 40 of the file
    };
    // Part 8 has instrument 40 by default. The second map sends 40 to "GM 41", so the program
    // moves from 47 to 41 and the General MIDI map is off. A map whose name matches no preset, or
    // one with only porDefecto, leaves the General MIDI map in force.
    const Case cases[] = {
        { "no map", true, nullptr, true, 47 },
        { "a map of its own wins", true, R"({"instrumentos": {"40": "GM 41"}})", false, 41 },
        { "a map naming no preset of the bank", true, R"({"instrumentos": {"40": "Nothing"}})", true, 47 },
        { "a map with only the instrument's default", true, R"({"porDefecto": "GM 3"})", true, 47 },
        { "no kit in bank 128", false, nullptr, false, -1 },
    };
    for (const auto& c : cases)
    {
        // One folder for each case, since a shared one would leave the mapa.json of one case
        // beside the bank of the next.
        const auto sub = folder.getChildFile (c.name);
        sub.createDirectory();
        const auto bank = generalMidiSet (c.kit).writeTo (sub.getChildFile ("bank.sf2"));
        if (c.mapJson != nullptr)
            sub.getChildFile ("mapa.json").replaceWithText (c.mapJson);
        MultiSampler s (false);
        ASSERT_TRUE (s.loadSoundBank (bank.getFullPathName())) << c.name;
        EXPECT_EQ (s.usesGeneralMidiMap(), c.generalMidi) << c.name;
        // Without any map the index itself is compared, because the program differs from it in the
        // scrambled list: 40 * 53 + 7 = 2127, and 2127 mod 131 = 31, so place 40 holds "GM 31".
        if (c.part8Program < 0)
            EXPECT_EQ (s.partProgram (8), 40) << c.name;
        else
            EXPECT_EQ (bankAndProgram (s, s.partProgram (8)), std::pair (0, c.part8Program)) << c.name;
    }
}

// A preset in bank 128 does not make a General MIDI set when bank 0 stops at program 49. Each part
// then reads back its entry in defaultPartInstruments as a plain index.
TEST_F (GeneralMidiBank, AnOrchestralBankKeepsInstrumentNumbersAsPresetIndexes)
{
    // Fifty presets in bank 0 and a percussion preset in bank 128: not a
    // General MIDI set.
    auto b = Sf2Builder::simple();
    b.presets.clear();
    for (int i = 0; i < 50; ++i)
        b.presets.push_back ({ "Orq " + std::to_string (i), i, 0, { { { 41, 0 } } } });
    b.presets.push_back ({ "Percusion", 0, 128, { { { 41, 0 } } } });
    const auto bank = b.writeTo (folder.getChildFile ("orq.sf2"));
    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (bank.getFullPathName()));
    EXPECT_FALSE (s.usesGeneralMidiMap());
    EXPECT_FALSE (s.instrumentMapIsActive());
    for (int part = 0; part < partCount; ++part)
        EXPECT_EQ (s.partProgram (part), MultiSampler::defaultPartInstruments[(size_t) part]) << partName (part);
}

// The map belongs to the loaded bank, not to the sampler: the second load must clear it and take
// part 8 from the preset with program 47 back to index 40.
TEST_F (GeneralMidiBank, ALaterBankWithoutTheSetDropsTheMap)
{
    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (writeGeneralMidiSet ("gm.sf2").getFullPathName()));
    ASSERT_TRUE (s.usesGeneralMidiMap());
    ASSERT_TRUE (s.loadSoundBank (writeGeneralMidiSet ("plain.sf2", false).getFullPathName()));
    EXPECT_FALSE (s.usesGeneralMidiMap());
    EXPECT_EQ (s.partProgram (8), 40);
}

TEST_F (GeneralMidiBank, DebiansSoundFontsGiveAnOrchestraNotAGunShot)
{
    for (const auto& file : { fluidR3, timGM })
    {
        // The skip returns from the whole test: without the first file the second is not tried,
        // and without the second the test counts as skipped although the first was checked.
        if (!file.existsAsFile())
            GTEST_SKIP() << "Debian's SoundFonts are not installed";
        MultiSampler s (false);
        ASSERT_TRUE (s.loadSoundBank (file.getFullPathName()));
        EXPECT_TRUE (s.usesGeneralMidiMap()) << file.getFileName();
        for (int part = 0; part < partCount; ++part)
            EXPECT_EQ (bankAndProgram (s, s.partProgram (part)), expectedSound (part))
                << file.getFileName() << " " << partName (part);
        // Part 10 wants program 0, while the gunshot is the last General MIDI program, 127.
        EXPECT_NE (s.presetName (s.partProgram (10)), "Gun Shot");
    }
}

TEST (GeneralMidiDrums, PercussionStrokesSoundOnGeneralMidiDrumKeys)
{
    const auto def = defaultPercussionMap();
    const auto gm = generalMidiSoundTable();
    struct Case
    {
        const char* label;
        int part;
        int note;
        int expected;
    };
    // One part can reach several keys: part 25 turns note 38 into 38 but 48 into 37. Its note 99
    // has no entry and falls back to the plain stroke, 38. Part 10 is melodic, so 61 passes
    // unchanged.
    const Case cases[] = {
        { "bass drum", 24, 36, 36 },
        { "snare", 25, 38, 38 },
        { "snare rim", 25, 48, 37 },
        { "closed hi-hat", 28, 42, 42 },
        { "open hi-hat", 29, 49, 46 },
        { "crash", 30, 57, 49 },
        { "ride", 31, 51, 51 },
        { "triangle", 34, 54, 81 },
        { "muted triangle", 34, 55, 80 },
        { "unmapped note plays plain", 25, 99, 38 },
        { "melodic part keeps its note", 10, 61, 61 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percussionSoundNote (def, c.part, c.note, gm), c.expected) << c.label;
    // The orchestra bank's own table is what the other form gives.
    EXPECT_EQ (percussionSoundNote (def, 25, 38, percussionSoundTable()), percussionSoundNote (def, 25, 38));
}
