#include "SfzFixtures.h"
#include "TempFolderTest.h"

#include "sound/libsound/BankLookup.h"
#include "sound/libsound/BankReader.h"
#include "sound/libsound/SfzText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using tembrel::SF2File;

namespace
{
class SfzHostile : public cantabel::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        installed = bankRootFolder().getChildFile ("Hostil");
        installed.deleteRecursively();
        installed.createDirectory();
        picked = folder.getChildFile ("elegido");
        picked.createDirectory();
        outside = folder.getChildFile ("fuera");
        ASSERT_TRUE (cantabel::test::writeTone (outside.getChildFile ("o.wav"), 44100, { "440" }, 0.2));
    }
    void TearDown() override
    {
        installed.deleteRecursively();
        TempFolderTest::TearDown();
    }

    static void write (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText (text, false, false, "\n"));
    }

    // Reads the bank and decodes every preset, within a bounded time.
    static std::vector<size_t> zonesPerPreset (const juce::File& path, const char* label)
    {
        std::vector<size_t> result;
        cantabel::test::finishesWithin (60, label,
                                        [&]
                                        {
                                            SF2File bank;
                                            juce::String error;
                                            if (!tembrel::readBank (bank, path, error))
                                                return;
                                            for (int p = 0; p < bank.presetCount(); ++p)
                                            {
                                                EXPECT_TRUE (bank.loadPresetSamples (p)) << label;
                                                result.push_back (bank.presetZones (p).size());
                                            }
                                        });
        return result;
    }

    juce::File installed, picked, outside;
};
} // namespace

// A bank's texts name files inside its folder only ("../" between its own
// folders, never above it, nor "~" for the home folder); links a user made
// inside a picked bank are followed, an installed bank's only within it.
TEST_F (SfzHostile, NothingOutsideTheBankFolderPlaysAndOutsideLinksOnlyInAPickedBank)
{
    const auto absolute = outside.getChildFile ("o.wav").getFullPathName();
    const auto home = cantabel::test::IsolatedHome::home();
    ASSERT_TRUE (cantabel::test::writeTone (home.getChildFile ("x/y.wav"), 44100, { "440" }, 0.2));
    for (const auto& bank : { picked, installed })
    {
        ASSERT_TRUE (cantabel::test::writeTone (bank.getChildFile ("Muestras/in.wav"), 44100, { "440" }, 0.2));
        const auto inside = bank.getChildFile ("Muestras/in.wav").getFullPathName();
        write (bank.getChildFile ("1 parent.sfz"), "<region> sample=../fuera/o.wav");
        write (bank.getChildFile ("2 absolute.sfz"), "<region> sample=" + absolute);
        write (bank.getChildFile ("3 inside.sfz"), "<region> sample=Muestras/in.wav");
        write (bank.getChildFile ("4 wrong case.sfz"), "<region> sample=muestras/IN.WAV");
        ASSERT_EQ (
            ::symlink (absolute.toRawUTF8(), bank.getChildFile ("Muestras/fuera.wav").getFullPathName().toRawUTF8()),
            0);
        write (bank.getChildFile ("5 link out.sfz"), "<region> sample=Muestras/fuera.wav");
        ASSERT_EQ (::symlink ("in.wav", bank.getChildFile ("Muestras/dentro.wav").getFullPathName().toRawUTF8()), 0);
        write (bank.getChildFile ("6 link in.sfz"), "<region> sample=Muestras/dentro.wav");
        // Texts outside that name this bank's own sample.
        const auto outsideText = outside.getChildFile (bank.getFileName() + ".sfz");
        write (outsideText, "<region> sample=" + inside);
        write (bank.getChildFile ("7 include out.sfz"), "#include \"../fuera/" + outsideText.getFileName() + "\"");
        ASSERT_EQ (::symlink (outsideText.getFullPathName().toRawUTF8(),
                              bank.getChildFile ("8 linked file.sfz").getFullPathName().toRawUTF8()),
                   0);
        write (home.getChildFile ("x/y.sfz"), "<region> sample=" + inside);
        write (bank.getChildFile ("9 home include.sfz"), "#include \"~/x/y.sfz\"");
        write (bank.getChildFile ("9 home sample.sfz"), "<region> sample=~/x/y.wav");
        write (bank.getChildFile ("9 home by default path.sfz"), "<control> default_path=~/x/\n<region> sample=y.wav");
        write (bank.getChildFile ("9 parent of the bank.sfz"),
               "<region> sample=../" + bank.getFileName() + "/../fuera/o.wav");
        write (bank.getChildFile ("Sub/parent inside.sfz"), "<region> sample=../Muestras/./in.wav");
    }
    const auto presetNames = [] (const juce::File& path)
    {
        SF2File bank;
        juce::String error;
        juce::StringArray names;
        if (tembrel::readBank (bank, path, error))
            for (const auto& p : bank.presets)
                names.add (p.name);
        return names.joinIntoString (",");
    };

    // Picked: links the user made are followed, the texts stay in the folder.
    EXPECT_EQ (presetNames (picked), "3 inside,4 wrong case,5 link out,6 link in,8 linked file,Sub/parent inside");
    EXPECT_EQ (zonesPerPreset (picked, "picked"), (std::vector<size_t>{ 1, 1, 1, 1, 1, 1 }));

    // Installed (from the network): only what resolves inside its folder.
    EXPECT_EQ (presetNames (installed), "3 inside,4 wrong case,6 link in,Sub/parent inside");
    EXPECT_EQ (zonesPerPreset (installed, "installed"), (std::vector<size_t>{ 1, 1, 1, 1 }));
    // A single file of it is held to the same folder.
    SF2File bank;
    juce::String error;
    EXPECT_FALSE (tembrel::readBank (bank, installed.getChildFile ("1 parent.sfz"), error));
    EXPECT_EQ (error, "El banco SFZ no tiene ninguna region que se pueda tocar.");
}

TEST_F (SfzHostile, HostileTextsEndInBoundedTimeAndMemory)
{
    const auto wav = picked.getChildFile ("a.wav");
    ASSERT_TRUE (cantabel::test::writeTone (wav, 44100, { "440" }, 0.2));
    ASSERT_EQ (::mkfifo (picked.getChildFile ("tubo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (picked.getChildFile ("tubo.sfz").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("bucle.wav", picked.getChildFile ("bucle.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("bucle.sfz", picked.getChildFile ("bucle.sfz").getFullPathName().toRawUTF8()), 0);

    juce::String bomb = "<region> sample=a.wav\n";
    for (int i = 0; i < 10; ++i)
        bomb += "#include \"bomb.sfz\"\n";
    juce::String fan = "#define $a0 <region>sample=a.wav\n";
    for (int i = 1; i < 40; ++i)
        fan += "#define $a" + juce::String::formatted ("%02d", i) + " $a" + juce::String::formatted ("%02d", i - 1) +
               "$a" + juce::String::formatted ("%02d", i - 1) + "\n";
    fan = fan.replace ("$a00", "$a0") + "$a39\n";
    std::string manyDefines;
    for (int i = 0; i < 200000; ++i)
        manyDefines += "#define $d" + std::to_string (i) + " x\n";
    for (int i = 0; i < 200000; ++i)
        manyDefines += "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

    struct Case
    {
        const char* name;
        juce::String text;
        int zones; // -1: the bank has no playable region
    };
    const Case cases[] = {
        { "bomb", bomb, -1 },
        { "loop a", "<region> sample=a.wav\n#include \"loop b.sfz\"", 9 }, // nine levels, one region each
        { "loop b", "<region> sample=a.wav\n#include \"loop a.sfz\"", 9 },
        { "bytes", {}, 1 }, // written below as raw bytes
        { "dev zero", "#include \"/dev/zero\"\n<region> sample=/dev/zero\n<region> sample=a.wav", 1 },
        { "fifo", "#include \"tubo.sfz\"\n<region> sample=tubo.wav\n<region> sample=a.wav", 1 },
        { "link loop", "#include \"bucle.sfz\"\n<region> sample=bucle.wav\n<region> sample=a.wav", 1 },
        { "chained defines", fan, -1 },
        { "many defines", juce::String (manyDefines + "<region> sample=a.wav"), 1 },
        { "huge numbers",
          "<control> octave_offset=1e400 note_offset=99999999999999999999\n<region> sample=a.wav "
          "key=99999999999999999999 tune=1e400 transpose=-1e300 volume=1e300 pitch_keytrack=nan amplitude=1e-300 "
          "pan=inf offset=1e30 end=-1e30 loop_start=1e400 loop_end=1e30 ampeg_release=1e300 ampeg_attack=-inf "
          "ampeg_sustain=1e999 lovel=-1e20 hivel=1e20 seq_position=-1e400",
          1 },
    };
    for (const auto& c : cases)
        if (c.text.isNotEmpty())
            write (picked.getChildFile (juce::String (c.name) + ".sfz"), c.text);

    // Bytes that are no UTF-8, in a text and in file names.
    const std::string stray = "<region> sample=\xe0\xdb\x80.wav\n<region> sample=x\xe0\n<region> sample=A.WAV\n";
    ASSERT_TRUE (picked.getChildFile ("bytes.sfz").replaceWithData (stray.data(), stray.size()));
    for (const char* name : { "/\xe0\xdb.wav", "/\xff.sfz" })
    {
        const auto path = picked.getFullPathName().toStdString() + name;
        if (FILE* f = std::fopen (path.c_str(), "wb"))
        {
            std::fwrite (stray.data(), 1, stray.size(), f);
            std::fclose (f);
        }
    }

    SF2File bank;
    juce::String error;
    cantabel::test::finishesWithin (60, "hostile bank",
                                    [&] { ASSERT_TRUE (tembrel::readBank (bank, picked, error)) << error; });
    for (const auto& c : cases)
    {
        const int preset = bank.presetNamed (c.name);
        if (c.zones < 0)
        {
            EXPECT_EQ (preset, -1) << c.name;
            continue;
        }
        ASSERT_GE (preset, 0) << c.name;
        cantabel::test::finishesWithin (60, c.name, [&] { EXPECT_TRUE (bank.loadPresetSamples (preset)); });
        EXPECT_EQ ((int) bank.presetZones (preset).size(), c.zones) << c.name;
        for (const auto& z : bank.presetZones (preset))
        {
            EXPECT_TRUE (std::isfinite (z.attenuation) && std::isfinite (z.keyTracking) && std::isfinite (z.pan) &&
                         std::isfinite (z.sustain) && std::isfinite (z.release) && std::isfinite (z.attack))
                << c.name;
            EXPECT_TRUE (z.lowKey <= z.highKey && z.highKey <= 127 && z.rootKey <= 127) << c.name;
            EXPECT_TRUE (z.length > 0 && z.loopEnd <= z.length) << c.name;
        }
    }

    const auto& huge = bank.presetZones (bank.presetNamed ("huge numbers"))[0];
    EXPECT_EQ (huge.lowKey, 127);
    EXPECT_EQ (huge.rootKey, 127);
    EXPECT_EQ (huge.fineTune, 0);
    EXPECT_EQ (huge.coarseTune, -127);
    EXPECT_FLOAT_EQ (huge.keyTracking, 0.0f);
    EXPECT_FLOAT_EQ (huge.release, 100.0f);
    EXPECT_EQ (huge.lowVelocity, 0);
    EXPECT_EQ (huge.highVelocity, 127);

    // The hostile numbers play finite sound.
    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (picked.getFullPathName())) << s.statusText();
    const auto recording = cantabel::test::playNote (s, s.currentBank()->presetNamed ("huge numbers"), 127, 8);
    EXPECT_TRUE (cantabel::test::allFinite (recording));
}
