/*
 * Records a measuring pass on the audio thread and turns it into figures on the message thread,
 * without a lock. beginPass empties one of two preallocated slots and publishes a new pass number;
 * appendPassEntry then fills that slot one 100 ms block at a time. readPass copies the newest
 * slot, checks that the pass number has not moved meanwhile, and computes the loudness figures
 * from its private copy. The parity of passCounter picks the slot, so beginPass has to come before
 * the entries of its pass. The release stores and fence of the writer pair with the acquire load
 * and fence of the reader.
 */
#include "plugins/master/PassRecord.h"

#include "balance/libdsp/LoudnessUnits.h"
#include "plugins/master/PassStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Marks a loudness that could not be measured, since 0 would be a valid level.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

// The arrays get their full size here, so appending on the audio thread allocates nothing. Glue is
// one flat array: entry i owns the elements from i * offsets up to (i + 1) * offsets.
PassHistory::PassHistory() :
    output (new std::atomic<double>[capacity]),
    preLimiter (new std::atomic<double>[capacity]),
    input (new std::atomic<double>[capacity]),
    bars (new std::atomic<int>[capacity]),
    peaks (new std::atomic<float>[capacity]),
    glue (new std::atomic<float>[(size_t) capacity * GlueForecast::offsets])
{
    for (int i = 0; i < capacity * GlueForecast::offsets; ++i)
        glue[i].store (0.0f, std::memory_order_relaxed);
    for (int i = 0; i < capacity; ++i)
    {
        output[i].store (0.0, std::memory_order_relaxed);
        preLimiter[i].store (0.0, std::memory_order_relaxed);
        input[i].store (0.0, std::memory_order_relaxed);
        // -1 stands for no bar; readPass leaves such blocks out of the per-bar loudness.
        bars[i].store (-1, std::memory_order_relaxed);
        peaks[i].store (-120.0f, std::memory_order_relaxed);
    }
}

PassResult::PassResult() :
    integratedOutput (notANumber), integratedPreLimiter (notANumber), integratedInput (notANumber), range (notANumber)
{
}

void beginPass (PassRecord& r)
{
    // Identities start at 1, because readPass takes a counter of 0 to mean that no pass has begun.
    // Pass 1 uses slot 1, pass 2 slot 0, pass 3 slot 1 again, so the previous pass stays intact
    // while the new one records.
    const int identity = r.passCounter.load() + 1;
    // Emptied before the new identity is published: a reader that sees the new counter must not
    // find the count left by the pass two earlier.
    r.passSlots[(size_t) (identity % 2)].entries.store (0, std::memory_order_release);
    r.passSteady.exchange (true);
    r.passLargestReduction.exchange (0.0f);
    r.passLargestTruePeak.exchange (-120.0f);
    r.passCounter.store (identity, std::memory_order_release);
    // The slot's entries written from here on must not be seen before the new identity.
    std::atomic_thread_fence (std::memory_order_release);
    r.passRunning.exchange (true);
}

void appendPassEntry (PassRecord& r, double output, double pre, double input, int bar, float peakDb,
                      const float* glueReductions)
{
    auto& slot = r.passSlots[(size_t) (r.passCounter.load() % 2)];
    const int at = slot.entries.load (std::memory_order_relaxed);
    // A full slot drops further blocks and keeps the first 36000, which is one hour at 100 ms
    // each.
    if (at >= PassHistory::capacity)
        return;
    slot.output[at].store (output, std::memory_order_relaxed);
    slot.preLimiter[at].store (pre, std::memory_order_relaxed);
    slot.input[at].store (input, std::memory_order_relaxed);
    slot.bars[at].store (bar, std::memory_order_relaxed);
    slot.peaks[at].store (peakDb, std::memory_order_relaxed);
    for (int m = 0; m < GlueForecast::offsets; ++m)
        slot.glue[at * GlueForecast::offsets + m].store (glueReductions != nullptr ? glueReductions[m] : 0.0f,
                                                         std::memory_order_relaxed);
    // Stored last and with release, so a reader that loads this count with acquire sees complete
    // entries below it.
    slot.entries.store (at + 1, std::memory_order_release);
}

PassResult readPass (const PassRecord& p, int barLimit)
{
    PassResult result;
    // A pass that starts during the copy makes it worthless, so it is taken once more. If that
    // happens twice, the caller gets an empty result with hasData false instead of a mix of two
    // passes.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const int counter = p.passCounter.load (std::memory_order_acquire);
        if (counter == 0)
            return result;
        const auto& slot = p.passSlots[(size_t) (counter % 2)];
        // Entries appended after this load are left out of the copy; the arrays below are sized
        // for exactly n blocks.
        const int n = std::clamp (slot.entries.load (std::memory_order_acquire), 0, PassHistory::capacity);
        std::vector<double> output ((size_t) n), pre ((size_t) n), input ((size_t) n);
        std::vector<int> bars ((size_t) n);
        std::vector<float> peaks ((size_t) n), glue ((size_t) n * GlueForecast::offsets);
        for (int i = 0; i < n * GlueForecast::offsets; ++i)
            glue[(size_t) i] = slot.glue[i].load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            output[(size_t) i] = slot.output[i].load (std::memory_order_relaxed);
            pre[(size_t) i] = slot.preLimiter[i].load (std::memory_order_relaxed);
            input[(size_t) i] = slot.input[i].load (std::memory_order_relaxed);
            bars[(size_t) i] = slot.bars[i].load (std::memory_order_relaxed);
            peaks[(size_t) i] = slot.peaks[i].load (std::memory_order_relaxed);
        }
        const bool running = p.passRunning.load(), steady = p.passSteady.load();
        const float largestReduction = p.passLargestReduction.load(), largestPeak = p.passLargestTruePeak.load();
        // The fence keeps the relaxed reads above from moving past the second look at the counter.
        // If one of them saw a value written by a later pass, the counter is then seen to have
        // changed too.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (p.passCounter.load (std::memory_order_relaxed) != counter)
            continue;

        result.hasData = n > 0;
        result.running = running;
        result.steady = steady;
        result.identity = counter;
        result.seconds = n * 0.1;
        // These are NaN for short passes: integrated loudness needs at least 4 blocks, the range
        // at least 31, which make two 3 s windows.
        result.integratedOutput = gatedIntegratedLoudness (output);
        result.integratedPreLimiter = gatedIntegratedLoudness (pre);
        result.integratedInput = gatedIntegratedLoudness (input);
        result.range = loudnessRange (output);
        result.largestReduction = largestReduction;
        result.largestTruePeak = largestPeak;
        result.blockPeaks = std::move (peaks);
        result.outputPowers = output;
        result.preLimiterPowers = pre;
        result.glueReductions = std::move (glue);

        // Only bars the levelling can reach count: a host's position must not size the list.
        int largestBar = -1;
        // Bars at or past the limit become -1, like blocks without a bar. They still count in the
        // figures above.
        for (int& b : bars)
        {
            if (b >= barLimit)
                b = -1;
            largestBar = std::max (largestBar, b);
        }
        if (largestBar >= 0)
        {
            std::vector<double> sums ((size_t) largestBar + 1, 0.0);
            std::vector<int> counts ((size_t) largestBar + 1, 0);
            for (int i = 0; i < n; ++i)
                if (bars[(size_t) i] >= 0)
                {
                    sums[(size_t) bars[(size_t) i]] += input[(size_t) i];
                    ++counts[(size_t) bars[(size_t) i]];
                }
            // Powers are averaged per bar before the conversion to LUFS. With bars 0, 0 and 2 the
            // list has three elements: bar 0 averages two blocks, bar 1 stays NaN for want of
            // blocks. Bars at -60 LUFS or below stay NaN as well, and computeBarGains gives those
            // no gain.
            result.perBarLoudness.assign ((size_t) largestBar + 1, notANumber);
            for (size_t b = 0; b < sums.size(); ++b)
                if (counts[b] > 0)
                    if (const double l = powerToLufs (sums[b] / counts[b]); l > -60.0)
                        result.perBarLoudness[b] = l;
        }
        return result;
    }
    return PassResult{};
}
