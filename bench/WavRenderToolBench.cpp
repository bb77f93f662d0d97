/*
 * Generates a project and its MIDI file once, then runs two renderers as child processes in pairs
 * and compares their wall and CPU times. One helper times each child from start to exit and takes
 * its CPU time from the growth of the process's total for finished children, so children have to
 * run one after another. The pairs are summed up by minimum and median, which one slow run
 * disturbs less than a mean.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// The render tool as a user runs it, whole process, against FluidSynth
// rendering the same piece's MIDI file with the same bank, in turn, on a
// generated piece for the whole orchestra (about 100 bars, 45 parts).
namespace
{
// The times are filled in even when the run failed, so ok has to be checked before they are used.
struct Timed
{
    bool ok = false;
    double wall = 0.0, cpu = 0.0;
};

double childCpuSeconds()
{
    // This total covers only children that have ended and been waited for, so a difference means
    // something only after the wait. User and system time are added.
    rusage u{};
    ::getrusage (RUSAGE_CHILDREN, &u);
    return (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec +
           ((double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_usec) / 1.0e6;
}

Timed runProcess (const juce::StringArray& args)
{
    Timed t;
    const double cpuBefore = childCpuSeconds();
    const double start = juce::Time::getMillisecondCounterHiRes();
    juce::ChildProcess child;
    // True only if the child started, ended within 30 minutes and returned 0. The wait also has to
    // come before the second CPU reading, or the child would not be in the total.
    t.ok = child.start (args, 0) && child.waitForProcessToFinish (1800000) && child.getExitCode() == 0;
    t.wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    t.cpu = childCpuSeconds() - cpuBefore;
    return t;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    // Odd counts take the middle value and even ones the mean of the middle two: 1, 2, 3, 4 gives
    // 2.5. An empty list gives 0, so the counters can be filled even when the first pair failed.
    return v.empty() ? 0.0 : v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

double smallest (const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end());
}

// The benchmark's argument indexes this array, so its order and the Arg values at the end must
// agree.
const char* const banks[] = { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2" };
} // namespace

// Arg: 0 FluidR3_GM, 1 TimGM6mb. Each iteration times one pair; the
// counters give the ratios' min and median over the pairs.
static void BM_WavRenderToolAgainstFluidSynth (benchmark::State& state)
{
    const juce::File bank (banks[state.range (0)]);
    if (!bank.existsAsFile())
    {
        state.SkipWithError ("the bank is not installed");
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("cantabel-tool-bench-" + juce::String ((int) ::getpid()));
    // Done before the loop, so generating the piece is not timed.
    if (!runProcess ({ CANTABEL_ORCHESTRA_PIECE_TOOL, folder.getFullPathName(), "100", "8", "61" }).ok)
    {
        state.SkipWithError ("the piece could not be generated");
        return;
    }
    // These two names must match what the piece tool writes into the folder.
    const auto project = folder.getChildFile ("obra.cantabelproj").getFullPathName();
    const auto midi = folder.getChildFile ("orquesta.mid").getFullPathName();
    const juce::StringArray ours{ CANTABEL_WAV_RENDER_TOOL, project, bank.getFullPathName(),
                                  folder.getChildFile ("orquesta.wav").getFullPathName() };
    const juce::StringArray fluidsynth{
        "fluidsynth",           "-ni", "-F", folder.getChildFile ("fluidsynth.wav").getFullPathName(),
        bank.getFullPathName(), midi
    };

    std::vector<double> wallRatios, cpuRatios, oursWall, theirsWall;
    for (auto _ : state)
    {
        // The two runs of a pair follow each other directly, so a slow spell on the machine tends
        // to touch both and moves their ratio less than the times.
        const auto a = runProcess (ours);
        const auto b = runProcess (fluidsynth);
        if (!a.ok || !b.ok)
        {
            state.SkipWithError (a.ok ? "fluidsynth did not render" : "the render tool failed");
            break;
        }
        oursWall.push_back (a.wall);
        theirsWall.push_back (b.wall);
        // Below 1 the render tool was faster: 6 s against 8 s gives 0.75.
        wallRatios.push_back (a.wall / b.wall);
        cpuRatios.push_back (b.cpu > 0.0 ? a.cpu / b.cpu : 0.0);
    }
    state.counters["oursSeconds"] = median (oursWall);
    state.counters["fluidsynthSeconds"] = median (theirsWall);
    state.counters["wallRatioMin"] = smallest (wallRatios);
    state.counters["wallRatioMedian"] = median (wallRatios);
    state.counters["cpuRatioMin"] = smallest (cpuRatios);
    state.counters["cpuRatioMedian"] = median (cpuRatios);
    state.SetLabel (bank.getFileName().toStdString());
    folder.deleteRecursively();
}
// Five pairs for each bank, so each median is the third value in order.
BENCHMARK (BM_WavRenderToolAgainstFluidSynth)
    ->Arg (0)
    ->Arg (1)
    ->Iterations (5)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();
