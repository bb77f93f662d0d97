/*
 * Writes intonation controller events for one part: a small random bend at each onset, sometimes
 * approached from below by a scoop, with 64 meaning no bend. A first loop over the performed notes
 * adds the events and remembers which of them are holds; a second loop then gives each hold the
 * value in force before it. The notes have to arrive in start order with their articulation
 * already settled, because neighbours decide what is a chord, a rest or a leap.
 */
#include "model/NoteLine.h"
#include "orchestration/performance/ControllerPass.h"
#include "orchestration/performance/PerformanceRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
struct IntonationProfile
{
    double depth = 0.0; // cents
    double scoop = 0.0; // cents
    int64_t scoopMs = 0;
};

// Unlisted parts get the empty profile, whose zero depth makes addIntonation leave at once. A zero
// scoop, as for part 11, keeps the bends but rules out the scoop.
IntonationProfile intonationProfile (int part)
{
    switch (part)
    {
    case 0:
        return { 4, 6, 60 };
    case 1:
    case 18:
        return { 4, 7, 60 };
    case 2:
    case 20:
        return { 3.5, 5, 60 };
    case 3:
    case 17:
        return { 4, 7, 70 };
    case 4:
    case 44:
        return { 4.5, 9, 90 };
    case 5:
    case 42:
    case 43:
        return { 3.5, 8, 70 };
    case 6:
    case 41:
        return { 4, 9, 80 };
    case 7:
        return { 4.5, 8, 90 };
    case 11:
    case 12:
    case 13:
    case 14:
        return { 2.5, 0, 0 };
    case 15:
        return { 3.5, 0, 0 };
    case 19:
        return { 5, 6, 50 };
    case 23:
        return { 3.5, 5, 80 };
    case 36:
    case 37:
    case 38:
        return { 5, 8, 60 };
    default:
        return {};
    }
}

// One step is one cent around 64: -9 cents gives 55, and extreme values stop at 0 or 127.
int32_t intonationValue (double cents)
{
    return (int32_t) std::clamp<int64_t> (roundHalfAway (cents) + 64, 0, 127);
}
} // namespace

void addIntonation (ControllerPass& pass)
{
    const auto& c = pass.context;
    const auto& p = pass.part;
    const auto profile = intonationProfile (p.part);
    if (profile.depth <= 0.0 || p.performance == classTimpani || p.performance == classKeyboards ||
        p.performance == classGuide || p.performance == classPercussion)
        return;

    std::mt19937 generator (partIntonationSeed (p.part));
    const auto& notes = pass.notes;
    const auto firstEvent = pass.accents.size();
    std::vector<size_t> holds;
    std::optional<int32_t> lastPitch;
    std::optional<int64_t> lastStart;
    std::optional<int64_t> latestEnd;
    // The notes of a chord are told by their written start: the performance
    // has parted them by a few milliseconds, and one bend serves the chord.
    const auto& written = p.writtenStarts;
    const auto writtenStart = [&] (size_t i) -> int64_t { return i < written.size() ? written[i] : notes[i].start; };
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        const int64_t start = n.start;
        if (lastStart && *lastStart == writtenStart (i))
            continue;

        // Drawn after the chord test, so the notes skipped there use up no random numbers.
        const double first = uniformSigned (generator);
        double cents = (first + uniformSigned (generator)) * profile.depth * 0.87;
        if (p.performance == classBrass && c.intensityAt (start) > 0.7)
            cents += 2.0;
        // At 480 ppq a rest is a gap of at least 240 ticks; the first note counts as following
        // one.
        const bool afterRest = !latestEnd || start - *latestEnd >= c.ppq / 2;
        const bool leap = lastPitch && std::abs (n.pitch - *lastPitch) >= 5;
        const bool alone = i + 1 >= notes.size() || writtenStart (i + 1) != writtenStart (i);

        if (lastPitch)
        {
            // The index is taken before the add, which has to append to accents for the second
            // loop to find this hold.
            holds.push_back (pass.accents.size());
            pass.add (start - 1, intonationKind, 64);
        }
        // An overlap of up to ppq / 16 with earlier notes still leaves room for a scoop.
        const bool clear = !latestEnd || start + c.ppq / 16 >= *latestEnd;
        if (profile.scoop > 0.0 && alone && clear && (afterRest || leap) && !isShortArticulation (n.articulation))
        {
            // With a bend of 2 cents and a scoop of 9, the note starts at 57 and moves to 66 after
            // scoopMs.
            pass.add (start, intonationKind, intonationValue (cents - profile.scoop));
            pass.add (start + pass.ms (profile.scoopMs, start), intonationKind, intonationValue (cents));
        }
        else
            pass.add (start, intonationKind, intonationValue (cents));

        lastPitch = n.pitch;
        lastStart = writtenStart (i);
        // The maximum keeps a long note in view when shorter ones start and end beneath it.
        latestEnd = std::max (latestEnd.value_or (noteEnd (n)), noteEnd (n));
    }

    // A hold keeps the value before it up to the next onset.
    int32_t previous = 64;
    size_t nextHold = 0;
    // Beginning at firstEvent leaves alone what the pass held before this call.
    for (size_t e = firstEvent; e < pass.accents.size(); ++e)
    {
        if (pass.accents[e].controller != intonationKind)
            continue;
        if (nextHold < holds.size() && holds[nextHold] == e)
        {
            pass.accents[e].value = previous;
            ++nextHold;
        }
        previous = pass.accents[e].value;
    }
    pass.add (notesEnd (notes) + 1, intonationKind, 64);
}
