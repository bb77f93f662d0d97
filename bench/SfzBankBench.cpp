/*
 * Times the reading of SFZ banks: parsing 20 000 short regions, decoding about 200 MB of samples,
 * and sox reading those same samples as a yardstick. The banks are generated in a temporary folder
 * when first asked for and reused by later calls. Each benchmark fetches its bank before the timed
 * loop, so generation stays out of the figures.
 */
#include "sound/libsound/BankReader.h"
#include "sound/libsound/SfzPresetStore.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
// A folder of its own under /tmp, removed when the benchmarks end.
struct BenchFolder
{
    BenchFolder()
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/cantabel-sfz-bench-XXXXXX";
        if (const char* made = ::mkdtemp (pattern))
            folder = juce::File (juce::String (made));
    }
    ~BenchFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

BenchFolder& scratch()
{
    // Built on first use, so a run that selects none of these benchmarks makes no folder; its
    // destructor runs at normal program exit.
    static BenchFolder f;
    return f;
}

bool sox (const juce::StringArray& args)
{
    juce::ChildProcess p;
    juce::StringArray all{ "/usr/bin/sox" };
    all.addArray (args);
    // Flags of 0 capture neither output stream, so the child cannot stall on a full pipe that
    // nobody reads.
    if (!p.start (all, 0))
        return false;
    p.waitForProcessToFinish (600000);
    return p.getExitCode() == 0;
}

// 128 files of about 156 regions each (20 000 in all), the opcodes a real
// library uses, groups, a define and an include per file.
juce::File generatedBank()
{
    const auto bank = scratch().folder.getChildFile ("generado");
    // The library may call a benchmark function several times while it settles on an iteration
    // count; an existing directory counts as a finished bank and is returned at once.
    if (bank.isDirectory())
        return bank;
    bank.getChildFile ("Samples").createDirectory();
    sox ({ "-n", "-r", "44100", "-b", "16", bank.getChildFile ("Samples/s.wav").getFullPathName(), "synth", "0.1",
           "sine", "440" });
    bank.getChildFile ("comun.sfzh").replaceWithText ("<control> default_path=../Samples/\n#define $VEL 100\n");
    for (int f = 0; f < 128; ++f)
    {
        juce::MemoryOutputStream text;
        text << "// instrument " << f << "\n#include \"../comun.sfzh\"\n";
        // 32 files of 157 regions and 96 of 156 make 5024 + 14976 = 20000.
        const int count = f < 32 ? 157 : 156;
        for (int r = 0; r < count; ++r)
        {
            // A new group opens at regions 0, 8, 16 and so on, which gives 20 groups in a file of
            // either size.
            if (r % 8 == 0)
                text << "<group> ampeg_attack=0.002 ampeg_release=0.4 volume=-3 /* layer */ lovel=0 hivel=$VEL\n";
            // Keys run from 21 to 108 and then start again, so region 88 is back on key 21; pan
            // runs from -10 to 9.
            text << "<region> sample=s.wav lokey=" << (r % 88) + 21 << " hikey=" << (r % 88) + 21
                 << " pitch_keycenter=" << (r % 88) + 21 << " tune=-3 pan=" << (r % 20) - 10
                 << " offset=10 loop_mode=loop_continuous loop_start=100 loop_end=4000\n";
        }
        const auto file = bank.getChildFile ("Instr/i" + juce::String (f).paddedLeft ('0', 3) + ".sfz");
        // create also makes the missing Instr directory, which must exist before the text can be
        // written.
        file.create();
        file.replaceWithText (text.toString());
    }
    return bank;
}

// Twenty stereo WAVs of 10 MB each (200 MB), one preset naming them all.
juce::File largePreset()
{
    const auto bank = scratch().folder.getChildFile ("grande");
    if (bank.isDirectory())
        return bank;
    bank.createDirectory();
    juce::String sfz;
    for (int i = 0; i < 20; ++i)
    {
        const auto name = "t" + juce::String (i) + ".wav";
        // 59.4 s at 44100 frames of 4 bytes is about 10.5 MB. The two sines go to one channel
        // each, so the channels differ.
        sox ({ "-n", "-r", "44100", "-b", "16", "-c", "2", bank.getChildFile (name).getFullPathName(), "synth", "59.4",
               "sine", juce::String (200 + i * 10), "sine", juce::String (300 + i * 10) });
        sfz << "<region> sample=" << name << " key=" << 40 + i << "\n";
    }
    bank.getChildFile ("grande.sfz").replaceWithText (sfz);
    return bank;
}

void parseSfzBank20000Regions (benchmark::State& state)
{
    const auto path = generatedBank();
    size_t regions = 0;
    for (auto _ : state)
    {
        // A fresh bank for each pass, so nothing parsed earlier can shorten the next one.
        tembrel::SF2File bank;
        juce::String error;
        if (!tembrel::readBank (bank, path, error))
            state.SkipWithError (error.toRawUTF8());
        // Reset for each pass, so the counter reports the regions of one parse and not a running
        // sum.
        regions = 0;
        for (int p = 0; p < bank.presetCount(); ++p)
            regions += bank.sfzStore->presetRegions (p).size();
        benchmark::DoNotOptimize (regions);
    }
    state.counters["regions"] = (double) regions;
}

void decodeSfzPreset200MB (benchmark::State& state)
{
    const auto path = largePreset();
    for (auto _ : state)
    {
        tembrel::SF2File bank;
        juce::String error;
        // The order matters: the samples can be loaded only after the bank is read, and the zones
        // are counted last. Twenty zones means one for each file, so a partly loaded preset is
        // reported as an error and not as a fast time.
        if (!tembrel::readBank (bank, path, error) || !bank.loadPresetSamples (0) || bank.presetZones (0).size() != 20)
            state.SkipWithError ("the preset did not decode");
        benchmark::DoNotOptimize (bank.presetZones (0).data());
    }
}

// The same twenty files read and mixed down to mono by sox, output discarded.
void soxReads200MB (benchmark::State& state)
{
    const auto path = largePreset();
    juce::StringArray args;
    for (int i = 0; i < 20; ++i)
        args.add (path.getChildFile ("t" + juce::String (i) + ".wav").getFullPathName());
    // Given several inputs, sox joins them end to end, so one process reads all twenty files.
    args.addArray ({ "-t", "raw", "-b", "16", "-c", "1", "/dev/null" });
    for (auto _ : state)
        if (!sox (args))
            state.SkipWithError ("sox failed");
}
} // namespace

BENCHMARK (parseSfzBank20000Regions)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeSfzPreset200MB)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (soxReads200MB)->Unit (benchmark::kMillisecond)->Iterations (3);
