/*
 * Checks the SF2 reader against real SoundFonts and against small files built in memory. Real
 * banks are compared with an independent Python dump and with fluidsynth's preset list, and these
 * tests are skipped where the files or the program are not installed. Built files go through the
 * fixture, which writes the bytes to disk, reads them and returns either the error text or the
 * bank. The later tests feed it cut, altered and oversized files and awkward folder trees, where
 * the rule is a known error or a bounded result in reasonable time.
 */
#include "Sf2Builder.h"

#include "sound/libsound/BankReader.h"
#include "sound/libsound/SfzFolderSearch.h"
#include "sound/libsound/SoundFontReader.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <unistd.h>

using cantabel::test::Sf2Builder;
using tembrel::SF2File;

namespace
{
const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File timGM ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// Relies on the test data folder lying two levels below the top of the source tree. If it moves,
// the path to the dump script breaks.
juce::File sourceRoot()
{
    return juce::File (CANTABEL_TEST_DATA).getParentDirectory().getParentDirectory();
}

class Sf2Reader : public cantabel::test::TempFolderTest
{
protected:
    // Also holds the reader to its contract: it returns true exactly when the error text is empty.
    // Pass out to examine the zones afterwards, since their sample pointers refer to memory that
    // the bank owns. Without it the bank is dropped on return.
    juce::String readError (const juce::MemoryBlock& bytes, SF2File* out = nullptr)
    {
        const auto file = folder.getChildFile ("t.sf2");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        SF2File local;
        juce::String error;
        const bool ok = tembrel::readSf2 (out != nullptr ? *out : local, file, error);
        EXPECT_EQ (ok, error.isEmpty());
        return error;
    }

    // An unexpected error is reported but the bank is returned all the same, so check the number
    // of zones before indexing them.
    std::unique_ptr<SF2File> readOk (const Sf2Builder& b)
    {
        auto bank = std::make_unique<SF2File>();
        const auto error = readError (b.build(), bank.get());
        EXPECT_EQ (error, "");
        return bank;
    }
};

// Output is read to its end before waiting, because a child that fills the pipe would otherwise
// block and never finish. JUCE captures the error stream as well unless told otherwise. A shell
// that cannot start gives an empty string, which the comparisons then report.
std::string runShell (const juce::String& command)
{
    juce::ChildProcess p;
    if (!p.start (juce::StringArray{ "/bin/sh", "-c", command }))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    return out.toStdString();
}

// The zone dump that tools/sf2dump/sf2dump.py prints for the same file.
std::vector<std::string> dumpBank (const SF2File& bank)
{
    std::vector<std::string> lines;
    // Four significant digits, so that tiny floating-point differences between C++ and Python do
    // not show in the text.
    auto g = [] (double v) { return juce::String::formatted ("%.4g", v).toStdString(); };
    for (size_t p = 0; p < bank.presets.size(); ++p)
    {
        const auto& preset = bank.presets[p];
        lines.push_back ("preset " + std::to_string (preset.bank) + " " + std::to_string (preset.program) + " " +
                         preset.name.toStdString());
        // zones runs parallel to presets: entry p holds the zones of preset p.
        for (const auto& z : bank.zones[p])
        {
            // A pointer cannot be compared with another program's output, so it is turned into a
            // byte offset from the start of the bank's data.
            const auto at = (const uint8_t*) z.samples - bank.data.get();
            // Text is compared exactly, so the order of fields and the rounding must match the
            // script. Pan is multiplied by 10 and rounded, so -50.0 prints as -500, while
            // attenuation, sustain, tracking and rate are cut to whole numbers.
            lines.push_back ("zone keys " + std::to_string (z.lowKey) + "-" + std::to_string (z.highKey) + " vels " +
                             std::to_string (z.lowVelocity) + "-" + std::to_string (z.highVelocity) + " at " +
                             std::to_string (at) + " len " + std::to_string (z.length) + " loop " +
                             std::to_string (z.loopStart) + "-" + std::to_string (z.loopEnd) + " mode " +
                             std::to_string (z.loopMode) + " root " + std::to_string (z.rootKey) + " tune " +
                             std::to_string (z.coarseTune) + " " + std::to_string (z.fineTune) + " " +
                             std::to_string (z.pitchCorrection) + " att " + std::to_string ((int) z.attenuation) +
                             " pan " + std::to_string ((int) std::lround (z.pan * 10.0f)) + " excl " +
                             std::to_string (z.exclusiveClass) + " track " + std::to_string ((int) z.keyTracking) +
                             " rate " + std::to_string ((int) z.sampleRate) + " env " + g (z.delay) + " " +
                             g (z.attack) + " " + g (z.hold) + " " + g (z.decay) + " " + g (z.release) + " sus " +
                             std::to_string ((int) z.sustain) + " partner " + std::to_string (z.stereoPartner));
        }
    }
    return lines;
}
} // namespace

TEST_F (Sf2Reader, RealBanksMatchTheIndependentZoneDump)
{
    for (const auto& file : { timGM, fluidR3 })
    {
        // The skip leaves the whole test, so a missing first bank means that the second is not
        // compared either.
        if (!file.existsAsFile())
            GTEST_SKIP() << "Debian's SoundFonts are not installed";
        SF2File bank;
        juce::String error;
        ASSERT_TRUE (tembrel::readSf2 (bank, file, error)) << error;
        const auto script = sourceRoot().getChildFile ("tools/sf2dump/sf2dump.py");
        const auto expected = juce::StringArray::fromLines (
            runShell ("/usr/bin/python3 '" + script.getFullPathName() + "' '" + file.getFullPathName() + "'"));
        const auto got = dumpBank (bank);
        // Guards the indexing below, which needs a script line for every line of ours.
        ASSERT_GE (expected.size(), (int) got.size()) << file.getFileName();
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], expected[(int) i].toStdString()) << file.getFileName() << " line " << i;
        // The line after the last match must be blank, otherwise the script found zones that the
        // reader missed. Indexing past the end is fine here, as a JUCE StringArray then returns an
        // empty string.
        EXPECT_EQ (expected[(int) got.size()].trim(), "");
    }
}

TEST_F (Sf2Reader, PresetListsMatchFluidsynth)
{
    if (!juce::File ("/usr/bin/fluidsynth").existsAsFile())
        GTEST_SKIP() << "fluidsynth is not installed";
    struct Case
    {
        juce::File file;
        int presets;
    };
    for (const auto& c : { Case{ timGM, 136 }, Case{ fluidR3, 189 } })
    {
        if (!c.file.existsAsFile())
            GTEST_SKIP() << "Debian's SoundFonts are not installed";
        // Audio goes to a file driver that writes to /dev/null, so no sound card is needed. Error
        // output is dropped to keep warnings out of the listing.
        const auto listing =
            runShell ("echo 'inst 1' | /usr/bin/fluidsynth -n -a file -o audio.file.name=/dev/null -q '" +
                      c.file.getFullPathName() + "' 2>/dev/null");
        // Sets make the comparison independent of the order in which either side lists the
        // presets.
        std::set<std::string> theirs;
        for (auto line : juce::StringArray::fromLines (listing))
        {
            line = line.trim();
            // Preset lines look like "008-005 Name": three digits, a dash, three digits, a space.
            // Anything else, such as a prompt, is passed over. Reading the digits as integers
            // drops the leading zeros, giving "8 5 Name" like our own side.
            if (line.length() > 8 && line[3] == '-' && line.substring (0, 3).containsOnly ("0123456789"))
                theirs.insert (juce::String (line.substring (0, 3).getIntValue()).toStdString() + " " +
                               juce::String (line.substring (4, 7).getIntValue()).toStdString() + " " +
                               line.substring (8).trim().toStdString());
        }
        SF2File bank;
        juce::String error;
        ASSERT_TRUE (tembrel::readSf2 (bank, c.file, error)) << error;
        std::set<std::string> ours;
        for (const auto& p : bank.presets)
            ours.insert (std::to_string (p.bank) + " " + std::to_string (p.program) + " " +
                         p.name.trim().toStdString());
        // The vector is counted as well as the sets, because a set would swallow a preset listed
        // twice.
        EXPECT_EQ ((int) bank.presets.size(), c.presets);
        EXPECT_EQ ((int) theirs.size(), c.presets);
        EXPECT_EQ (ours, theirs) << c.file.getFileName();
    }
}

TEST_F (Sf2Reader, ErrorsInTheirCheckOrder)
{
    const auto valid = Sf2Builder::simple().build();
    // Works on a copy, so each case differs from the valid file by its own change alone.
    auto patched = [&] (std::function<void (juce::MemoryBlock&)> f)
    {
        auto copy = valid;
        f (copy);
        return copy;
    };
    // Gives the offset of the first match, or -1. The callers index with the result directly, so
    // the id must be present in the file.
    auto findId = [] (const juce::MemoryBlock& m, const char* id)
    {
        for (size_t i = 0; i + 4 <= m.getSize(); ++i)
            if (std::memcmp ((const char*) m.getData() + i, id, 4) == 0)
                return (int) i;
        return -1;
    };

    Sf2Builder noSmpl = Sf2Builder::simple();
    noSmpl.writeSmpl = false;
    Sf2Builder onePresetHeader = Sf2Builder::simple();
    // With no presets of its own the list keeps just its closing record, which the reader rejects
    // as a corrupt header.
    onePresetHeader.presets.clear();
    Sf2Builder noPresetListed = Sf2Builder::simple();
    noPresetListed.presets[0].zones.clear();
    Sf2Builder version3 = Sf2Builder::simple();
    version3.versionMajor = 3;
    Sf2Builder compressed = Sf2Builder::simple();
    // This is the mono type 1 with bit 0x10 added, which the reader must report as a compressed
    // sample.
    compressed.samples[0].type = 0x11;

    // Sixteen bytes hold the complete 12-byte RIFF header, so the signature passes and the missing
    // chunks are what is reported. Ten bytes end inside the form name and fail the signature
    // itself.
    juce::MemoryBlock sixteen (valid.getData(), 16);
    juce::MemoryBlock tiny (valid.getData(), 10);

    struct Case
    {
        juce::MemoryBlock bytes;
        const char* error;
    };
    // Byte 0 belongs to "RIFF" and byte 8 to the form name "sfbk", so both must be checked.
    // Changing one letter of "igen" makes that chunk unknown, which counts as missing.
    const Case cases[] = {
        { tiny, "El archivo no es un SoundFont valido (.sf2)." },
        { patched ([] (juce::MemoryBlock& m) { m[0] = 'X'; }), "El archivo no es un SoundFont valido (.sf2)." },
        { patched ([] (juce::MemoryBlock& m) { m[8] = 'x'; }), "El archivo no es un SoundFont valido (.sf2)." },
        { sixteen, "SoundFont incompleto: faltan chunks obligatorios." },
        { noSmpl.build(), "SoundFont incompleto: faltan chunks obligatorios." },
        { patched ([&] (juce::MemoryBlock& m) { m[(size_t) findId (m, "igen")] = 'x'; }),
          "SoundFont incompleto: faltan chunks obligatorios." },
        { version3.build(), "El SoundFont no es de la version 2 del formato y no se puede leer." },
        { onePresetHeader.build(), "SoundFont invalido: registros de cabecera corruptos." },
        { patched (
              [&] (juce::MemoryBlock& m)
              {
                  // Eight bytes are skipped, four of id and four of size, to reach the first
                  // record. It starts with the index of its first generator, low byte first.
                  const int at = findId (m, "pbag") + 8;
                  m[(size_t) at] = 90; // first generator far beyond the list
              }),
          "SoundFont invalido: indices de zona corruptos." },
        { compressed.build(), "El SoundFont tiene muestras comprimidas (SF3), que no se pueden leer." },
        { noPresetListed.build(), "" }, // a preset without zones still lists
        { valid, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readError (c.bytes), juce::String (c.error));

    // The fixture helper writes a file before reading, so the missing file needs its own call.
    SF2File bank;
    juce::String error;
    EXPECT_FALSE (tembrel::readSf2 (bank, folder.getChildFile ("missing.sf2"), error));
    EXPECT_EQ (error, "No se pudo leer el archivo.");
}

TEST_F (Sf2Reader, ZoneRulesOnGeneratedFiles)
{
    auto base = Sf2Builder::simple();

    // Key ranges of both levels intersect; reversed ranges are put in order.
    auto ranges = base;
    // Generator 43 is a key range with the low key in the low byte and the high key in the next
    // one. Generator 41 names the instrument and 53 the sample, and both come last in their zones.
    ranges.presets[0].zones = { { { 43, 0 | (59 << 8) }, { 41, 0 } } };
    // The first range is reversed, 72 to 40, and is read as 40 to 72. Cut with the preset's 0 to
    // 59 it gives 40 to 59, while 10 to 20 lies inside and stays as it is.
    ranges.instruments[0].zones = { { { 43, 72 | (40 << 8) }, { 53, 0 } }, { { 43, 10 | (20 << 8) }, { 53, 0 } } };
    auto bank = readOk (ranges);
    ASSERT_EQ (bank->zones[0].size(), 2u);
    EXPECT_EQ (bank->zones[0][0].lowKey, 40);
    EXPECT_EQ (bank->zones[0][0].highKey, 59);
    EXPECT_EQ (bank->zones[0][1].lowKey, 10);
    EXPECT_EQ (bank->zones[0][1].highKey, 20);

    // Disjoint ranges give no zone.
    ranges.instruments[0].zones = { { { 43, 70 | (80 << 8) }, { 53, 0 } } };
    // The preset still allows 0 to 59, so 70 to 80 leaves nothing.
    EXPECT_TRUE (readOk (ranges)->zones[0].empty());

    // Rate, loop, pan, release and unpitched root key.
    auto misc = base;
    misc.samples[0].rate = 50;
    misc.samples[0].loopEnd = 5000;
    misc.samples[0].pitch = 255;
    // Pan -500 is in tenths of a percent and becomes -50. The shortest possible release, -32768,
    // is raised to 15 ms. Generator 54 set to 1 asks for a continuous loop.
    misc.instruments[0].zones = { { { 17, -500 }, { 38, -32768 }, { 54, 1 }, { 53, 0 } } };
    bank = readOk (misc);
    ASSERT_EQ (bank->zones[0].size(), 1u);
    auto z = bank->zones[0][0];
    // A rate of 50 Hz is not believed and 44100 is used in its place. In the same way, a pitch of
    // 255 gives root key 60 further down.
    EXPECT_DOUBLE_EQ (z.sampleRate, 44100.0);
    EXPECT_EQ (z.loopStart, 100);
    EXPECT_EQ (z.loopEnd, 1000); // cut to the sample end
    EXPECT_FLOAT_EQ (z.pan, -50.0f);
    EXPECT_FLOAT_EQ (z.release, 0.015f);
    EXPECT_EQ (z.rootKey, 60);
    EXPECT_EQ (z.loopMode, 1);

    auto noRelease = base;
    noRelease.samples[0].loopStart = noRelease.samples[0].loopEnd = 300; // zero-length loop
    bank = readOk (noRelease);
    z = bank->zones[0][0];
    // No zone sets a release here, so the default also has to come out at 15 ms.
    EXPECT_FLOAT_EQ (z.release, 0.015f);
    // Start and end both at 300 would loop over nothing, so both are cleared to 0.
    EXPECT_EQ (z.loopStart, 0);
    EXPECT_EQ (z.loopEnd, 0);

    // The instrument's global zone gives defaults; tuning adds the preset level.
    auto global = base;
    // The first zone has no sample, which makes it the global one. The second zone takes over its
    // coarse tune of -12, while the third replaces it with 2 and does not add to it.
    global.instruments[0].zones = { { { 51, -12 }, { 48, 30 }, { 58, 72 } }, { { 53, 0 } }, { { 51, 2 }, { 53, 0 } } };
    // This first zone names no instrument, so it is global for the preset. Its fine tune of 5 is
    // added to the instrument's 0, and the attenuations add up as 30 + 10 = 40.
    global.presets[0].zones = { { { 52, 5 } }, { { 41, 0 }, { 48, 10 } } };
    bank = readOk (global);
    ASSERT_EQ (bank->zones[0].size(), 2u);
    EXPECT_EQ (bank->zones[0][0].coarseTune, -12);
    EXPECT_EQ (bank->zones[0][1].coarseTune, 2);
    EXPECT_EQ (bank->zones[0][0].fineTune, 5);
    EXPECT_FLOAT_EQ (bank->zones[0][0].attenuation, 40.0f);
    EXPECT_EQ (bank->zones[0][0].rootKey, 72);

    // A sample header past the data, a zone naming a missing instrument or
    // the closing sample header, and sample offsets before the start.
    auto broken = base;
    broken.samples.push_back ({ "past", 500, 99999, 0, 0, 44100, 60, 0, 0, 1 });
    // Sample 1 is the header past the data and sample 2 the closing header. The third zone moves
    // its start 5000 samples back, before the data begins. The last zone is sound and must be the
    // one that survives.
    broken.instruments[0].zones = { { { 53, 1 } }, { { 53, 2 } }, { { 53, 0 }, { 0, -5000 } }, { { 53, 0 } } };
    broken.presets[0].zones = { { { 41, 7 } }, { { 41, 0 } } };
    bank = readOk (broken);
    ASSERT_EQ (bank->zones[0].size(), 1u);
    EXPECT_EQ (bank->zones[0][0].length, 1000);

    // A sample kept in a sound card's memory has no bytes in the file.
    auto rom = base;
    // Bit 0x8000 in the type marks a sample held in ROM; the low bit still says mono.
    rom.samples.push_back ({ "rom", 0, 1000, 0, 0, 44100, 60, 0, 0, 0x8001 });
    rom.instruments[0].zones = { { { 43, 0 | (59 << 8) }, { 53, 1 } }, { { 43, 60 | (127 << 8) }, { 53, 0 } } };
    bank = readOk (rom);
    ASSERT_EQ (bank->zones[0].size(), 1u);
    // The two zones cover different keys, so a low key of 60 shows that the one kept is the one
    // with data in the file.
    EXPECT_EQ (bank->zones[0][0].lowKey, 60);
}

TEST_F (Sf2Reader, StereoHalvesNameEachOther)
{
    Sf2Builder b;
    for (int i = 0; i < 2000; ++i)
        b.sampleData.push_back ((int16_t) i);
    // Type 4 is a left half, 2 a right half and 1 mono. A link of 0 on the left sample names that
    // sample itself, so the halves have to be matched by type within the same key range.
    b.samples.push_back ({ "L", 0, 1000, 0, 0, 44100, 60, 0, 0, 4 }); // links left at 0, as FluidR3's are
    b.samples.push_back ({ "R", 1000, 2000, 0, 0, 44100, 60, 0, 0, 2 });
    b.samples.push_back ({ "M", 0, 1000, 0, 0, 44100, 60, 0, 0, 1 });
    b.instruments.push_back ({ "st",
                               { { { 43, 0 | (60 << 8) }, { 17, -500 }, { 53, 0 } },
                                 { { 43, 0 | (60 << 8) }, { 17, 500 }, { 53, 1 } },
                                 { { 43, 61 | (127 << 8) }, { 53, 2 } } } });
    b.presets.push_back ({ "Stereo", 0, 0, { { { 41, 0 } } } });
    auto bank = readOk (b);
    ASSERT_EQ (bank->zones[0].size(), 3u);
    // Partners are positions in the preset's zone list. The mono zone gets -1, for none.
    EXPECT_EQ (bank->zones[0][0].stereoPartner, 1);
    EXPECT_EQ (bank->zones[0][1].stereoPartner, 0);
    EXPECT_EQ (bank->zones[0][2].stereoPartner, -1);
}

TEST_F (Sf2Reader, StereoHalvesArePairedInOnePass)
{
    // 65000 zones of one instrument on one left sample whose link names a
    // mono sample, and 15 preset zones playing it: a file of about half a
    // megabyte that took minutes while every half searched every other.
    Sf2Builder b;
    for (int i = 0; i < 2000; ++i)
        b.sampleData.push_back ((int16_t) i);
    b.samples.push_back ({ "L", 0, 1000, 0, 0, 44100, 60, 0, 1, 4 });
    b.samples.push_back ({ "M", 1000, 2000, 0, 0, 44100, 60, 0, 0, 1 });
    b.samples.push_back ({ "R", 1000, 2000, 0, 0, 44100, 60, 0, 0, 2 });
    b.instruments.push_back ({ "muchas", std::vector<Sf2Builder::Zone> (65000, { { 53, 0 } }) });
    // 15 * 65000 = 975000 zones, just below the limit of 1048576 that a later test checks, so none
    // are cut off here.
    b.presets.push_back ({ "Izquierda", 0, 0, std::vector<Sf2Builder::Zone> (15, { { 41, 0 } }) });
    // Left halves with a right half last (bag numbers are 16-bit, so a file
    // holds one such large instrument): every left half takes it, and it
    // takes the first left half.
    Sf2Builder::Instrument withRight{ "pareja", std::vector<Sf2Builder::Zone> (500, { { 53, 0 } }) };
    // Sample 2 is the right half, so this puts one right zone at index 499 after 499 left ones.
    withRight.zones.back() = { { 53, 2 } };
    b.instruments.push_back (withRight);
    b.presets.push_back ({ "Pareja", 1, 0, { { { 41, 1 } } } });
    // A half whose link names its partner takes it before the first half of
    // the other side.
    b.samples.push_back ({ "L2", 0, 1000, 0, 0, 44100, 60, 0, 4, 4 });
    b.samples.push_back ({ "R2", 1000, 2000, 0, 0, 44100, 60, 0, 3, 2 });
    b.samples.push_back ({ "R3", 1000, 2000, 0, 0, 44100, 60, 0, 1, 2 });
    // The zones hold samples 5, 3 and 4 in that order: R3, L2, R2. L2 at index 1 must pass over
    // R3, the first right half, and take R2 at index 2, which its link names. R3 links to the mono
    // sample, which cannot be a partner, and so falls back to the first left half, index 1.
    b.instruments.push_back ({ "enlazadas", { { { 53, 5 } }, { { 53, 3 } }, { { 53, 4 } } } });
    b.presets.push_back ({ "Enlazadas", 2, 0, { { { 41, 2 } } } });
    const auto bytes = b.build();
    ASSERT_LT (bytes.getSize(), 1100000u);

    std::unique_ptr<SF2File> bank;
    // The limit is generous for a slow machine, yet far too short if the time grew with the square
    // of the zone count.
    cantabel::test::finishesWithin (60, "reading 65000 stereo zones", [&] { bank = readOk (b); });
    ASSERT_EQ (bank->zones.size(), 3u);
    ASSERT_EQ (bank->zones[0].size(), 15u * 65000u);
    // No right half exists in this preset, so all its zones stay without a partner.
    EXPECT_TRUE (std::all_of (bank->zones[0].begin(), bank->zones[0].end(),
                              [] (const auto& z) { return z.stereoPartner == -1; }));
    const auto& pair = bank->zones[1];
    ASSERT_EQ (pair.size(), 500u);
    EXPECT_EQ (pair.back().stereoPartner, 0);
    // Several left halves may share one right half, so the links need not point back: 499 zones
    // name the last one and it names zone 0.
    EXPECT_TRUE (std::all_of (pair.begin(), pair.end() - 1, [] (const auto& z) { return z.stereoPartner == 499; }));
    ASSERT_EQ (bank->zones[2].size(), 3u);
    EXPECT_EQ (bank->zones[2][0].stereoPartner, 1);
    EXPECT_EQ (bank->zones[2][1].stereoPartner, 2);
    EXPECT_EQ (bank->zones[2][2].stereoPartner, 1);
}

TEST_F (Sf2Reader, TruncatedAndCorruptedFilesNeverCrash)
{
    auto b = Sf2Builder::simple (200);
    // A second preset and a second instrument zone give the cuts and changes more records to hit.
    b.presets.push_back ({ "Two", 1, 8, { { { 43, 30 | (90 << 8) }, { 41, 0 } } } });
    b.instruments[0].zones.push_back ({ { 51, 3 }, { 53, 0 } });
    const auto valid = b.build();
    // An empty file is never written, so it reads as missing.
    const std::set<juce::String> known{ "",
                                        "No se pudo leer el archivo.",
                                        "El archivo no es un SoundFont valido (.sf2).",
                                        "SoundFont incompleto: faltan chunks obligatorios.",
                                        "SoundFont invalido: registros de cabecera corruptos.",
                                        "SoundFont invalido: indices de zona corruptos.",
                                        "El SoundFont no contiene presets.",
                                        "El SoundFont no es de la version 2 del formato y no se puede leer.",
                                        "El SoundFont tiene muestras comprimidas (SF3), que no se pueden leer." };
    // The zones are checked whether or not the read succeeded, so a bank left behind by a failed
    // read must also hold no pointer outside its data. Any error has to be one of the known texts.
    auto check = [&] (const juce::MemoryBlock& bytes)
    {
        SF2File bank;
        const auto error = readError (bytes, &bank);
        EXPECT_TRUE (known.count (error) == 1) << error;
        // Every zone lies inside the bank's own bytes.
        for (size_t p = 0; p < bank.zones.size(); ++p)
            for (const auto& z : bank.zones[p])
            {
                const auto* first = (const uint8_t*) z.samples;
                ASSERT_GE (first, bank.data.get());
                // length counts 16-bit samples, hence two bytes for each.
                ASSERT_LE (first + (size_t) z.length * 2, bank.data.get() + bank.dataSize);
                ASSERT_LE (z.loopEnd, z.length);
                ASSERT_GE (z.loopStart, 0);
            }
    };

    // Tries every shorter length from 0 up, so that each field is cut through at some point.
    for (size_t cut = 0; cut < valid.getSize(); ++cut)
        check (juce::MemoryBlock (valid.getData(), cut));

    // The fixed seed makes each run alter the same bytes, so a failure can be repeated. Each round
    // replaces one to eight bytes at random positions.
    std::mt19937 rng (12345);
    for (int round = 0; round < 3000; ++round)
    {
        auto bytes = valid;
        const int flips = 1 + (int) (rng() % 8);
        for (int f = 0; f < flips; ++f)
            bytes[(size_t) (rng() % bytes.getSize())] = (char) (rng() & 0xFF);
        check (bytes);
    }
}

TEST_F (Sf2Reader, PresetsSharingAnInstrumentCannotMultiplyZonesWithoutBound)
{
    // 20000 preset zones over one instrument of 20000 zones: a file of under
    // half a megabyte that names 400 million zones.
    auto b = Sf2Builder::simple();
    b.instruments[0].zones.assign (20000, { { 53, 0 } });
    b.presets[0].zones.assign (20000, { { 41, 0 } });
    // The second preset shows that one which uses up the zone limit does not remove those after it
    // from the list.
    b.presets.push_back ({ "Second", 1, 0, { { { 41, 0 } } } });
    const auto bytes = b.build();
    ASSERT_LT (bytes.getSize(), 500000u);

    SF2File bank;
    // Reaching the limit is not an error: the bank still loads, with fewer zones.
    EXPECT_EQ (readError (bytes, &bank), "");
    ASSERT_EQ (bank.presets.size(), 2u);
    size_t zones = 0;
    for (const auto& list : bank.zones)
        zones += list.size();
    EXPECT_GT (zones, 0u);
    // The limit of 1048576 applies to the sum over all presets, not to each one.
    EXPECT_LE (zones, size_t (1) << 20);
}

TEST_F (Sf2Reader, BankRoutingByPath)
{
    SF2File bank;
    juce::String error;
    // The route depends on the path: a file ending in .sf2 goes to the SoundFont reader, a folder
    // is searched for SFZ files.
    const auto sf2 = Sf2Builder::simple().writeTo (folder.getChildFile ("a.sf2"));
    EXPECT_TRUE (tembrel::readBank (bank, sf2, error)) << error;
    EXPECT_EQ (bank.path, sf2.getFullPathName());
    EXPECT_EQ (bank.presets.size(), 1u);

    const auto empty = folder.getChildFile ("empty");
    empty.createDirectory();
    EXPECT_FALSE (tembrel::readBank (bank, empty, error));
    // Differs from the message for a folder whose SFZ files have nothing to play.
    EXPECT_EQ (error, "La carpeta no tiene ningun .sfz.");
}

TEST_F (Sf2Reader, BankFolderSearchIsBounded)
{
    SF2File bank;
    juce::String error;
    const juce::String tooLarge = "La carpeta tiene demasiados archivos o niveles para leerla como banco.";
    // Expects the read to fail and returns its message. The time limit turns an endless walk into
    // a test failure.
    const auto read = [&] (const juce::File& path)
    {
        cantabel::test::finishesWithin (60, path.getFullPathName().toRawUTF8(),
                                        [&] { EXPECT_FALSE (tembrel::readBank (bank, path, error)); });
        return error;
    };

    // Two links back to their own folder would be walked 2^n times over,
    // and a link into /proc reaches /proc/self/root, the whole machine.
    const auto loops = folder.getChildFile ("bucles");
    loops.getChildFile ("sub").createDirectory();
    // Link targets are relative to the folder that holds the link. "a" therefore leads back to
    // bucles itself, and so does "b" from inside sub.
    ASSERT_EQ (::symlink (".", loops.getChildFile ("a").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", loops.getChildFile ("sub/b").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/proc", loops.getChildFile ("p").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/sys", loops.getChildFile ("s").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/dev", loops.getChildFile ("d").getFullPathName().toRawUTF8()), 0);
    // The message must be that no SFZ was found, not that the folder is too large: the loops and
    // the system folders are left out of the walk and do not use up its limits.
    EXPECT_EQ (read (loops), "La carpeta no tiene ningun .sfz.");
    for (const char* system : { "/proc", "/sys", "/dev", "/proc/self/root" })
        EXPECT_EQ (read (juce::File (system)), "La carpeta no tiene ningun .sfz.") << system;

    // A bank nested deeper than any library, or the whole file system.
    auto deep = folder.getChildFile ("hondo");
    // Forty levels exceed the default depth limit, so the file at the bottom, readable in itself,
    // is not reached.
    for (int level = 0; level < 40; ++level)
        deep = deep.getChildFile ("n");
    ASSERT_TRUE (deep.createDirectory());
    ASSERT_TRUE (deep.getChildFile ("x.sfz").replaceWithText ("<region> sample=x.wav"));
    // A search that was cut short must say so, since claiming that there is no SFZ would be wrong
    // here.
    EXPECT_EQ (read (folder.getChildFile ("hondo")), tooLarge);
    EXPECT_EQ (read (juce::File ("/")), tooLarge);

    // Within the bounds the files are found through links too, each once.
    const auto bankFolder = folder.getChildFile ("banco");
    bankFolder.getChildFile ("Cuerdas").createDirectory();
    ASSERT_TRUE (bankFolder.getChildFile ("Cuerdas/violines.SFZ").replaceWithText ("<region> sample=v.wav"));
    // The same file can now be reached as Cuerdas/violines.SFZ and as Enlace/violines.SFZ, and
    // must be listed once.
    ASSERT_EQ (::symlink ("Cuerdas", bankFolder.getChildFile ("Enlace").getFullPathName().toRawUTF8()), 0);
    const auto found = tembrel::findSfzFiles (bankFolder);
    EXPECT_TRUE (found.complete);
    ASSERT_EQ (found.files.size(), 1u);
    EXPECT_TRUE (found.files[0].getFileName().equalsIgnoreCase ("violines.sfz"));
    // The tree has three entries: the folder, the file in it and the link. A second limit of 2 is
    // therefore one short and 3 is just enough.
    EXPECT_FALSE (tembrel::findSfzFiles (bankFolder, { 16, 2 }).complete);
    EXPECT_TRUE (tembrel::findSfzFiles (bankFolder, { 16, 3 }).complete);
    // The entry limit of 100 is ample here, so it is the first limit of 0 that leaves the search
    // incomplete: the file lies one folder down.
    EXPECT_FALSE (tembrel::findSfzFiles (bankFolder, { 0, 100 }).complete);
}
