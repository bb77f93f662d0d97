/*
 * Writes small SFZ files into a temporary folder, reads them back and compares the regions,
 * presets and sound with known values. Text cases go through a fixture helper that stores one file
 * and returns its regions, so a row needs just the text and the expected numbers. Folder cases
 * read whole directories as banks and check order, numbering and errors. The last test goes the
 * full way: generated tones, one SFZ file per case, the sampler, then pitch and level measured in
 * the recording. There the file names must sort in the order of the case table, because presets
 * are addressed by index.
 */
#include "SfzFixtures.h"
#include "TempFolderTest.h"

#include "sound/libsound/BankLookup.h"
#include "sound/libsound/BankReader.h"
#include "sound/libsound/SfzText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using tembrel::SF2File;
using tembrel::SfzRegion;

namespace
{
// Relative names are resolved against the fixture's own folder, so the tests can lay out directory
// trees without touching anything else on disk.
class SfzReader : public cantabel::test::TempFolderTest
{
protected:
    // Creates the parent folders first, so a name such as "inc/sub/first.sfz" works at once. A
    // failed write is reported but does not stop the test. The "\n" argument keeps JUCE from
    // writing its default "\r\n" line ends.
    juce::File write (const juce::String& relative, const juce::String& text)
    {
        const auto f = folder.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText (text, false, false, "\n"));
        return f;
    }

    // The file sits one level below the folder given to the resolver. Sample paths expected under
    // "dump" therefore show that they start from the SFZ file's folder and not from the resolver's
    // root. Repeated calls overwrite the same file, with a fresh resolver each time.
    std::vector<SfzRegion> regionsOf (const juce::String& text)
    {
        const auto file = write ("dump/t.sfz", text);
        tembrel::SfzPathResolver paths (folder);
        return tembrel::readSfzFile (file, paths);
    }
};
} // namespace

// Middle C is c4 = 60, so a name works out as (octave + 1) * 12 + semitone: a#3 is 4 * 12 + 10 =
// 58 and c-1 is 0. Spaces around the name are ignored and plain numbers pass through, negative
// ones too. Text that is no note gives -1, and a number too long for an int stops at 1000000.
TEST (SfzText, NoteNames)
{
    const std::pair<const char*, int> cases[] = { { "c4", 60 },   { "C4", 60 },
                                                  { "a#3", 58 },  { "db4", 61 },
                                                  { " a0 ", 21 }, { "c8", 108 },
                                                  { "c-1", 0 },   { "61", 61 },
                                                  { "-3", -3 },   { "", -1 },
                                                  { "h4", -1 },   { "c", -1 },
                                                  { "#4", -1 },   { "99999999999999999999", 1000000 } };
    for (const auto& [text, note] : cases)
        EXPECT_EQ (tembrel::parseSfzNote (text), note) << text;
}

TEST_F (SfzReader, RegionDumpFollowsTheFormat)
{
    // When regions is 0 the columns after it are fillers that the loop does not look at.
    // Attenuation is in tenths of a decibel, with positive values quieter, so volume=-6 is
    // expected as 60.
    struct Case
    {
        const char* label;
        const char* text;
        size_t regions;
        int lowKey, highKey, root, lowVelocity, highVelocity;
        float attenuation;
        const char* sample; // relative to the dump folder
    };
    // Some rows need working out. With octave_offset=1, c4 becomes 60 + 12 = 72 while the default
    // high key 127 and root 60 stay put. $V00 is $V followed by "00", so 1 gives 100. Amplitude 50
    // is half the level, 20 * log10(2) = 6.0206 dB. Amplitude 0 counts as 1440, and volume=6 takes
    // 60 off, leaving 1380. In the row with $vel and $VEL, the lower-case use is not replaced, so
    // the low key stays 0 and does not become 10.
    const Case cases[] = {
        { "key c4", "<region> sample=a.wav key=c4", 1, 60, 60, 60, 0, 127, 0.0f, "a.wav" },
        { "a0..c8", "<region> sample=a.wav lokey=a0 hikey=c8", 1, 21, 108, 60, 0, 127, 0.0f, "a.wav" },
        { "octave_offset shifts note values, not defaults", "<control> octave_offset=1 <region> sample=a.wav lokey=c4",
          1, 72, 127, 60, 0, 127, 0.0f, "a.wav" },
        { "note_offset", "<control> note_offset=-2 <region> sample=a.wav key=62", 1, 60, 60, 60, 0, 127, 0.0f,
          "a.wav" },
        { "spaced name then volume", "<region> sample=my sample 1.wav volume=-6", 1, 0, 127, 60, 0, 127, 60.0f,
          "my sample 1.wav" },
        { "defines, longer name first", "#define $VEL 64\n#define $V 1\n<region> sample=a.wav lovel=$VEL hivel=$V00", 1,
          0, 127, 60, 64, 100, 0.0f, "a.wav" },
        { "define names ignore case, replacement does not",
          "#define $vel 10\n#define $VEL 64\n<region> sample=a.wav lovel=$VEL lokey=$vel", 1, 0, 127, 60, 64, 127, 0.0f,
          "a.wav" },
        { "trigger release", "<region> sample=a.wav trigger=release", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "trigger release_key", "<region> sample=a.wav trigger=Release_Key", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "seq_position 2", "<region> sample=a.wav seq_position=2", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "seq_position 1", "<region> sample=a.wav seq_position=1", 1, 0, 127, 60, 0, 127, 0.0f, "a.wav" },
        { "lorand above 0", "<region> sample=a.wav lorand=0.5", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "amplitude 50", "<region> sample=a.wav amplitude=50", 1, 0, 127, 60, 0, 127, 60.206f, "a.wav" },
        { "amplitude 0", "<region> sample=a.wav amplitude=0 volume=6", 1, 0, 127, 60, 0, 127, 1380.0f, "a.wav" },
        { "no sample", "<region> key=60", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "generated sample", "<region> sample=*sine", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "reversed keys", "<region> sample=a.wav lokey=70 hikey=60", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "reversed velocities", "<region> sample=a.wav lovel=90 hivel=10", 0, 0, 0, 0, 0, 0, 0.0f, "" },
        { "group under global, region over group",
          "<global> volume=-3 <group> lokey=40 hikey=50 <region> sample=a.wav hikey=45 <region> sample=b.wav", 2, 40,
          45, 60, 0, 127, 30.0f, "a.wav" },
        { "comments", "/* <region> sample=c.wav */ <region> sample=a.wav // key=1\n/* open <region> sample=d.wav", 1, 0,
          127, 60, 0, 127, 0.0f, "a.wav" },
        { "default_path and backslashes", "<control> default_path=Samples\\Solo\\ <region> sample=Violin\\a.wav", 1, 0,
          127, 60, 0, 127, 0.0f, "Samples/Solo/Violin/a.wav" },
        { "unknown header hides its opcodes", "<region> sample=a.wav <curve> key=61", 1, 0, 127, 60, 0, 127, 0.0f,
          "a.wav" },
        { "opcode names in any case", "<Region> SAMPLE=a.wav PITCH_KEYCENTER=a4", 1, 0, 127, 69, 0, 127, 0.0f,
          "a.wav" },
    };
    for (const auto& c : cases)
    {
        const auto regions = regionsOf (c.text);
        // Must be fatal: the lines below index regions[0], which does not exist if the count is
        // wrong.
        ASSERT_EQ (regions.size(), c.regions) << c.label;
        if (c.regions == 0)
            continue;
        // Rows with two regions have just the first one compared. In the group row it takes volume
        // from the global header, lokey from the group, and its own hikey=45 in place of the
        // group's 50.
        const auto& r = regions[0];
        EXPECT_EQ (r.zone.lowKey, c.lowKey) << c.label;
        EXPECT_EQ (r.zone.highKey, c.highKey) << c.label;
        EXPECT_EQ (r.zone.rootKey, c.root) << c.label;
        EXPECT_EQ (r.zone.lowVelocity, c.lowVelocity) << c.label;
        EXPECT_EQ (r.zone.highVelocity, c.highVelocity) << c.label;
        EXPECT_NEAR (r.zone.attenuation, c.attenuation, 0.01) << c.label;
        // The expected path is built with getChildFile, so backslashes in the SFZ text must have
        // become folder separators by now.
        EXPECT_EQ (r.sampleFile, folder.getChildFile ("dump").getChildFile (c.sample)) << c.label;
    }

    // The first region sets the opcodes and the second leaves most of them out, which shows that
    // values do not leak from one region to the next. "loop_mode" and "loopmode", and likewise
    // "loopstart" and "loop_end", are spellings with and without the underscore.
    const auto all = regionsOf ("<region> sample=a.wav ampeg_sustain=0 ampeg_release=0 transpose=12 tune=-30 "
                                "pitch_keytrack=0 pan=-100 offset=10 end=99 loop_mode=loop_sustain loopstart=20 "
                                "loop_end=80 ampeg_attack=0.5\n<region> sample=a.wav ampeg_sustain=50 loopmode=odd");
    ASSERT_EQ (all.size(), 2u);
    const auto& z = all[0].zone;
    // Sustain is stored as attenuation below the peak, so 0 percent becomes 1440 tenths of a
    // decibel and 50 percent becomes 60.206 in the second region.
    EXPECT_FLOAT_EQ (z.sustain, 1440.0f);
    // A release of 0 is raised to 15 ms, the same value that the second region gets without naming
    // a release.
    EXPECT_FLOAT_EQ (z.release, 0.015f);
    EXPECT_FLOAT_EQ (z.attack, 0.5f);
    EXPECT_EQ (z.coarseTune, 12);
    EXPECT_EQ (z.fineTune, -30);
    EXPECT_FLOAT_EQ (z.keyTracking, 0.0f);
    // SFZ pan runs from -100 to 100 and the zone's from -50 to 50, so the value is halved.
    EXPECT_FLOAT_EQ (z.pan, -50.0f);
    EXPECT_EQ (all[0].offset, 10);
    EXPECT_EQ (all[0].end, 99);
    EXPECT_EQ (all[0].loopMode, 3);
    EXPECT_EQ (all[0].loopStart, 20);
    EXPECT_EQ (all[0].loopEnd, 80);
    EXPECT_NEAR (all[1].zone.sustain, 60.206f, 0.01);
    // An unknown loop mode reads as -1, the same mark that an absent loop start carries.
    EXPECT_EQ (all[1].loopMode, -1);
    EXPECT_EQ (all[1].loopStart, -1);
    EXPECT_FLOAT_EQ (all[1].zone.release, 0.015f);
}

TEST_F (SfzReader, IncludesNameFilesFromTheirOwnFolderAndSamplesFromTheTopFile)
{
    // The include uses a backslash on purpose. second.sfz is found beside first.sfz in "sub", yet
    // its sample is expected in "inc", the folder of the file the read began with. $K is defined
    // in one file and used in the next, so defines must carry over into includes.
    write ("inc/top.sfz", "#include \"sub\\first.sfz\"\n<region> sample=top.wav");
    write ("inc/sub/first.sfz", "#define $K 64\n#include \"second.sfz\"");
    write ("inc/sub/second.sfz", "<region> sample=deep.wav key=$K");
    tembrel::SfzPathResolver paths (folder);
    const auto regions = tembrel::readSfzFile (folder.getChildFile ("inc/top.sfz"), paths);
    // The included region comes first because the include stands above the top file's own region.
    ASSERT_EQ (regions.size(), 2u);
    EXPECT_EQ (regions[0].sampleFile, folder.getChildFile ("inc/deep.wav"));
    EXPECT_EQ (regions[0].zone.lowKey, 64);
    EXPECT_EQ (regions[1].sampleFile, folder.getChildFile ("inc/top.wav"));

    // Eight levels of "#include" below the top file are read, a ninth is not.
    for (const int levels : { 8, 9 })
    {
        // With 8 levels the files are f0 to f8: f0 to f7 hold nothing but an include, and the
        // region is in f8. With 9 it moves to f9, one level too deep, and the result is an empty
        // list.
        const auto chain = "chain" + juce::String (levels);
        for (int i = 0; i < levels; ++i)
            write (chain + "/f" + juce::String (i) + ".sfz", "#include \"f" + juce::String (i + 1) + ".sfz\"");
        write (chain + "/f" + juce::String (levels) + ".sfz", "<region> sample=x.wav");
        const auto found = tembrel::readSfzFile (folder.getChildFile (chain + "/f0.sfz"), paths);
        EXPECT_EQ (found.size(), levels == 8 ? 1u : 0u) << levels;
    }
}

TEST_F (SfzReader, FolderBanksListPresetsByPathIgnoringCase)
{
    // The names are chosen so that sorting by byte value would fail: it would put "Cuerdas" before
    // "b". c.sfz has just a comment and so gives no preset, and Notes.txt is passed over for its
    // extension although its text is valid SFZ.
    write ("bank/b.sfz", "<region> sample=s.wav");
    write ("bank/A.sfz", "<region> sample=s.wav");
    write ("bank/Cuerdas/violines.sfz", "<region> sample=s.wav");
    write ("bank/c.sfz", "// nothing to play");
    write ("bank/Notes.txt", "<region> sample=s.wav");
    SF2File bank;
    juce::String error;
    ASSERT_TRUE (tembrel::readBank (bank, folder.getChildFile ("bank"), error)) << error;
    EXPECT_TRUE (error.isEmpty());
    ASSERT_EQ (bank.presetCount(), 3);
    const char* names[] = { "A", "b", "Cuerdas/violines" };
    for (int i = 0; i < 3; ++i)
    {
        // A preset is named by its path below the bank folder, without the extension.
        EXPECT_EQ (bank.presets[(size_t) i].name, names[i]);
        EXPECT_EQ (bank.presets[(size_t) i].bank, 0);
        EXPECT_EQ (bank.presets[(size_t) i].program, i);
    }
    EXPECT_TRUE (bank.isSfz());
    EXPECT_EQ (bank.path, folder.getChildFile ("bank").getFullPathName());
    EXPECT_TRUE (bank.presetZones (0).empty()); // decoded only when asked for

    // 130 presets: bank select reaches the ones past program 127.
    for (int i = 0; i < 130; ++i)
        write ("many/" + juce::String (i).paddedLeft ('0', 3) + ".sfz", "<region> sample=s.wav");
    // The same bank object is read into again, so a count of 130 also shows that the earlier three
    // presets were replaced. Padding the names to three digits makes text order equal number
    // order.
    ASSERT_TRUE (tembrel::readBank (bank, folder.getChildFile ("many"), error)) << error;
    ASSERT_EQ (bank.presetCount(), 130);
    EXPECT_EQ (bank.presets[129].name, "129");
    // Index 129 is 1 * 128 + 1, hence bank 1, program 1.
    EXPECT_EQ (bank.presets[129].bank, 1);
    EXPECT_EQ (bank.presets[129].program, 1);

    // One file alone is a bank of one preset named after it.
    ASSERT_TRUE (tembrel::readBank (bank, folder.getChildFile ("bank/Cuerdas/violines.sfz"), error)) << error;
    ASSERT_EQ (bank.presetCount(), 1);
    EXPECT_EQ (bank.presets[0].name, "violines");

    // The upper-case extension must still be recognised: the error expected is the one for having
    // no playable region, since a region without a sample cannot sound.
    write ("silent/x.SFZ", "<region> key=60");
    EXPECT_FALSE (tembrel::readBank (bank, folder.getChildFile ("silent"), error));
    EXPECT_EQ (error, "El banco SFZ no tiene ninguna region que se pueda tocar.");
    EXPECT_FALSE (tembrel::readBank (bank, folder.getChildFile ("silent/x.SFZ"), error));
    EXPECT_EQ (error, "El banco SFZ no tiene ninguna region que se pueda tocar.");
    // The bank held one preset before these two reads, so a failed read must leave it empty and
    // not with the old contents.
    EXPECT_EQ (bank.presetCount(), 0);
}

// Tuning against tones that sox wrote, measured in the sampler's output.
TEST_F (SfzReader, PresetsPlayInTuneThroughTheSampler)
{
    // The tones share one pitch and differ in rate and format, so a wrong rate or a badly decoded
    // file shows up as a wrong frequency.
    const auto bankFolder = folder.getChildFile ("tonos");
    ASSERT_TRUE (cantabel::test::writeTone (bankFolder.getChildFile ("a4.wav"), 44100, { "440" }));
    ASSERT_TRUE (cantabel::test::writeTone (bankFolder.getChildFile ("a4_48k.wav"), 48000, { "440" }));
    ASSERT_TRUE (cantabel::test::writeTone (bankFolder.getChildFile ("a4.flac"), 44100, { "440" }));
    ASSERT_TRUE (cantabel::test::writeTone (bankFolder.getChildFile ("a4.aiff"), 44100, { "440" }));
    ASSERT_TRUE (cantabel::test::writeTone (bankFolder.getChildFile ("a4.ogg"), 44100, { "440" }));
    ASSERT_TRUE (cantabel::test::writeTone (bankFolder.getChildFile ("stereo.wav"), 44100, { "440", "660" }));

    // note is the key that is played and hz the frequency that must come out. For example, key 81
    // is 12 above the sample's key 69, so 440 Hz becomes 880.
    struct Case
    {
        const char* name;
        const char* region;
        int note;
        double hz;
    };
    // The two-digit prefixes keep the presets in table order once the bank sorts them by name;
    // without them index i would play another case's file. In the stereo row, 440 and 660 Hz mixed
    // into one channel repeat 220 times a second, which is why 220 is expected. A tune of 100
    // cents is one semitone, about 466.16 Hz.
    const Case cases[] = {
        { "01 octave up", "sample=a4.wav pitch_keycenter=a4", 81, 880.0 },
        { "02 at its key", "sample=a4.wav pitch_keycenter=69", 69, 440.0 },
        { "03 48 kHz", "sample=a4_48k.wav pitch_keycenter=a4", 69, 440.0 },
        { "04 flac", "sample=a4.flac pitch_keycenter=a4", 69, 440.0 },
        { "05 aiff", "sample=a4.aiff pitch_keycenter=a4", 69, 440.0 },
        { "06 ogg", "sample=a4.ogg pitch_keycenter=a4", 69, 440.0 },
        { "07 transpose", "sample=a4.wav pitch_keycenter=a4 transpose=12", 69, 880.0 },
        { "08 tune", "sample=a4.wav pitch_keycenter=a4 tune=100", 69, 440.0 * std::pow (2.0, 1.0 / 12.0) },
        { "09 no key tracking", "sample=a4.wav pitch_keycenter=a4 pitch_keytrack=0", 81, 440.0 },
        { "10 stereo averaged", "sample=stereo.wav pitch_keycenter=a4", 69, 220.0 },
        { "11 volume -6", "sample=a4.wav pitch_keycenter=a4 volume=-6", 69, 440.0 },
        { "12 wrong case", "sample=A4.WAV pitch_keycenter=a4", 69, 440.0 },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (bankFolder.getChildFile (juce::String (c.name) + ".sfz")
                         .replaceWithText ("<region> " + juce::String (c.region)));

    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (bankFolder.getFullPathName())) << s.statusText();
    // If one file gave no preset, the indices after it would all shift, so the count is checked
    // before anything plays.
    ASSERT_EQ (s.presetCount(), (int) std::size (cases));
    double rms[std::size (cases)] = {};
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto recording = cantabel::test::playNote (s, (int) i, c.note);
        // Checked before measuring, so that a NaN or an infinity is reported as such and not as a
        // strange pitch.
        ASSERT_TRUE (cantabel::test::allFinite (recording)) << c.name;
        // Past the attack, within the two seconds of the tone.
        const int start = 4096, length = 8192;
        // Zero crossings suit the plain tones. The stereo mix crosses zero at uneven intervals, so
        // the one case below 300 Hz goes to autocorrelation.
        const double measured = c.hz < 300 ? cantabel::test::autocorrelationPitch (recording, 0, start, length, 44100)
                                           : cantabel::test::zeroCrossingFrequency (recording, 0, start, length, 44100);
        // The tolerance of 0.3 percent is about 5 cents, or 1.3 Hz at 440 Hz.
        EXPECT_NEAR (measured, c.hz, c.hz * 0.003) << c.name;
        rms[i] = cantabel::test::rmsOf (recording, 0, start, length);
        EXPECT_GT (rms[i], 0.01) << c.name;
        // One case is measured a second time through soxFrequency, so the result does not rest on
        // this project's own arithmetic alone.
        if (i == 0)
        {
            juce::AudioBuffer<float> part (1, length);
            part.copyFrom (0, 0, recording, 0, start, length);
            EXPECT_NEAR (cantabel::test::soxFrequency (part, folder.getChildFile ("medida.wav")), 880.0, 5.0);
        }
    }
    // Indices 10 and 1 are the rows "11 volume -6" and "02 at its key": same sample, same key, so
    // the ratio of their levels depends on the volume alone.
    EXPECT_NEAR (rms[10] / rms[1], std::pow (10.0, -6.0 / 20.0), 0.01); // volume -6 dB halves the level

    // Stored as the average of the channels, rounded to 16 bits.
    const auto bank = s.currentBank();
    ASSERT_NE (bank, nullptr);
    // Index 9 is the row "10 stereo averaged". Its samples are loaded explicitly before its zones
    // are looked at.
    ASSERT_TRUE (bank->loadPresetSamples (9));
    const auto& zones = bank->presetZones (9);
    ASSERT_EQ (zones.size(), 1u);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (bankFolder.getChildFile ("stereo.wav")));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> raw (2, 1000);
    reader->read (&raw, 0, 1000, 0, true, true);
    // Every 37th frame is compared with the decoded file. Equal indices match because the zone
    // keeps the file's frames from the first one on, and the tolerance of 1 covers the rounding.
    for (int i = 0; i < 1000; i += 37)
        EXPECT_NEAR (zones[0].samples[i], (raw.getSample (0, i) + raw.getSample (1, i)) * 0.5f * 32767.0f, 1.0) << i;
}
