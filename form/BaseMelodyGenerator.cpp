#include "form/BaseMelodyGenerator.h"

#include "form/MelodyScore.h"
#include "form/Metre.h"
#include "form/NoteChoice.h"
#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"
#include "orchestration/Hash.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
// Longest bar taken: eight bars and a tie still fit in a 32-bit tick.
constexpr int64_t longestBar = INT32_MAX / 16;

int32_t phraseBarsOf (int32_t bars)
{
    return bars == 2 || bars == 4 || bars == 8 ? bars : 4;
}

int32_t styledDensity (int32_t density, Style style)
{
    int32_t d = std::clamp (density, 0, 2);
    if ((style == 8 || style == 9 || style == 11) && d == 0)
        d = 1;
    if ((style == 10 || style == 5) && d == 2)
        d = 1;
    if ((style == 15 || style == 17 || style == 20 || style == 21) && d == 0)
        d = 1;
    return d;
}

std::vector<int32_t> rhythmPalette (int32_t d, Style style, int32_t contour, int32_t ppq)
{
    // In 64 bits: a ppq from a file may be large enough for 4 ppq to wrap.
    const int64_t p = ppq;
    std::vector<int64_t> values;
    if (style == 2 || style == 10)
        values = d == 0 ? std::vector<int64_t>{ 2 * p, 4 * p } : std::vector<int64_t>{ p / 2, p, 2 * p };
    else if (style == 8 || style == 9)
        values = { p / 4, p / 4, p / 2, p };
    else if (style == 15 || style == 16 || style == 17 || style == 20)
        values = { p / 4, p / 2, p / 2, p };
    else if (style == 18)
        values = { p / 2, p / 2, p, 2 * p };
    else if (style == 21 || style == 22)
        values = { p / 4, p / 4, p / 4, p / 2, p };
    else if (d == 0)
        values = { 2 * p, p };
    else if (d == 1)
        values = { p / 2, p, 2 * p };
    else
        values = { p / 4, p / 2, p, 2 * p };
    if (contour == 2)
        values.push_back (3 * p / 2);
    // A value beyond 32 bits is longer than any bar, so it could never be drawn.
    std::vector<int32_t> palette;
    for (const auto v : values)
        if (v <= INT32_MAX)
            palette.push_back ((int32_t) v);
    return palette;
}

int32_t rhythmGrid (int32_t d, int32_t p)
{
    return d == 0 ? p : (d == 1 ? p / 2 : p / 4);
}

struct MotifEntry
{
    int32_t source = -1;
    int32_t shift = 0;
};

// Opens a rest on the first beat from barStart: notes inside it go, notes
// reaching past it start on the second beat with their end kept.
void openFirstBeat (NoteList& notes, int64_t barStart, int64_t beat)
{
    const int64_t secondBeat = barStart + beat;
    NoteList kept;
    kept.reserve (notes.size());
    for (auto n : notes)
    {
        if (n.start >= barStart && n.start < secondBeat)
        {
            const int64_t end = (int64_t) n.start + n.length;
            if (end <= secondBeat)
                continue;
            n.start = (int32_t) secondBeat;
            n.length = (int32_t) (end - secondBeat);
        }
        kept.push_back (n);
    }
    notes.swap (kept);
}
} // namespace

int32_t implicitChordRoot (int32_t bar, int32_t phraseBars, int32_t tonic, bool minorScale)
{
    const int32_t t = pc12 (tonic);
    if (phraseBars <= 2)
        return bar == 0 ? t : pc12 (t + 7);
    if (bar == phraseBars - 1)
        return t;
    if (bar == phraseBars / 2 - 1 || bar == phraseBars - 2)
        return pc12 (t + 7);
    static constexpr int32_t majorLoop[4] = { 0, 9, 5, 7 };
    static constexpr int32_t minorLoop[4] = { 0, 8, 5, 7 };
    const int32_t index = pc12 (bar) % 4;
    return pc12 (t + (minorScale ? minorLoop[index] : majorLoop[index]));
}

bool implicitChordIsMinor (int32_t root, int32_t tonic, bool minorScale)
{
    const int32_t above = pc12 ((int64_t) root - tonic);
    return minorScale ? (above == 0 || above == 5) : (above == 9 || above == 4);
}

bool isChordTone (int32_t pitch, int32_t chordRoot, bool minorChord)
{
    const int32_t pc = pc12 (pitch);
    const int32_t root = pc12 (chordRoot);
    return pc == root || pc == pc12 (root + (minorChord ? 3 : 4)) || pc == pc12 (root + 7);
}

void foldWideLeaps (NoteList& notes, int32_t tonicOffset)
{
    for (size_t i = 1; i < notes.size(); ++i)
    {
        const int32_t rise = notes[i].pitch - notes[i - 1].pitch;
        if (rise > 7 && notes[i].pitch - 12 >= 53 + tonicOffset)
            notes[i].pitch -= 12;
        else if (rise < -7 && notes[i].pitch + 12 <= 91 + tonicOffset)
            notes[i].pitch += 12;
    }
}

NoteList buildMelodyCandidate (const BaseMelodySettings& settings, uint32_t seed, int32_t ppq)
{
    const int32_t p = effectivePpq (ppq);
    NoteChoiceContext context;
    context.engine.seed (seed);
    const int32_t bars = phraseBarsOf (settings.phraseBars);
    const int32_t tonic = pc12 (settings.tonic);
    context.scale = scaleIntervals (settings.scaleType);
    const bool minor = isMinorScale (settings.scaleType);
    context.randomness = std::clamp (settings.randomness, 0.0, 1.0);
    context.stepsLeaps = std::clamp (settings.stepsLeaps, 0.0, 1.0);
    const int32_t contour = effectiveContourMode (settings);
    context.contourMode = contour;

    const int32_t density = styledDensity (settings.density, settings.style);
    context.palette = rhythmPalette (density, settings.style, contour, p);
    context.grid = rhythmGrid (density, p);

    const int32_t numerator = std::max (1, settings.meterNum);
    const int32_t denominator = pieceMeterDenominator (settings.meterDen);
    const int64_t rawBar = melodyBarTicks (numerator, p, denominator);
    const int32_t bar = (int32_t) std::clamp<int64_t> (std::max<int64_t> (rawBar, p / 4), 1, longestBar);
    const int64_t quarter = p;
    const int64_t beat = std::max<int64_t> (1, denominator == 2   ? 2 * quarter
                                               : denominator == 8 ? (numerator % 3 == 0 ? 3 * quarter / 2 : quarter / 2)
                                                                  : quarter);

    context.ppq = p;
    context.barLength = bar;
    context.tonic = tonic;
    context.minorScale = minor;
    const int32_t tonicOffset = tonic <= 6 ? tonic : tonic - 12;
    const int32_t lowest = 60 + tonicOffset;
    const int32_t base = 72 + tonicOffset;
    const int32_t highest = 84 + tonicOffset;
    context.basePitch = base;
    const auto n = (int32_t) context.scale.size();

    // Rhythm, bar by bar.
    std::vector<std::vector<int32_t>> rhythms ((size_t) bars);
    for (int32_t b = 0; b < bars; ++b)
    {
        if (b == 4 && bars == 8)
            rhythms[4] = rhythms[0];
        else
            rhythms[(size_t) b] = chooseNoteDuration (context, b == 2 || b == 6, false);
    }

    // Motif plan: literal repeats and scale-step sequences of earlier bars.
    std::vector<MotifEntry> plan ((size_t) bars);
    uint32_t motifBit = 0;
    bool sequenceUp = false;
    if (bars >= 4)
    {
        motifBit = context.engine() & 1u;
        const int32_t shift = (context.engine() & 1u) != 0 ? -1 : 1;
        sequenceUp = bars == 8 && motifBit == 0 && !minor && (((seed * 0xFFFFF9B1u) >> 13) & 1u) == 0;
        if (bars == 4 && motifBit == 1)
        {
            plan[2] = { 0, 0 };
            rhythms[2] = rhythms[0];
        }
        else if (bars == 4)
        {
            plan[1] = { 0, shift };
            rhythms[1] = rhythms[0];
            rhythms[2] = chooseNoteDuration (context, false, true);
        }
        else if (motifBit == 1)
        {
            plan[4] = { 0, 0 };
            plan[5] = { 1, 0 };
            rhythms[4] = rhythms[0];
            rhythms[5] = rhythms[1];
        }
        else
        {
            const int32_t s = sequenceUp ? 4 : shift;
            plan[2] = { 0, s };
            plan[3] = { 1, s };
            rhythms[2] = rhythms[0];
            rhythms[3] = rhythms[1];
            rhythms[5] = chooseNoteDuration (context, false, true);
            rhythms[6] = chooseNoteDuration (context, true, true);
        }
    }
    rhythms[(size_t) bars - 1] = { bar };

    // Pitches, note by note.
    NoteList notes;
    std::vector<std::vector<int32_t>> chosenSteps ((size_t) bars);
    int32_t previous = base;
    int32_t step = 0;
    int32_t lastInterval = 0, intervalBefore = 0;
    bool recovering = false;
    int32_t recoverDirection = 0;
    int64_t startTick = 0;
    bool firstNote = true;

    const auto inRange = [&] (int64_t j)
    {
        const int32_t q = context.pitchOfStep (j);
        return q >= lowest && q <= highest;
    };

    for (int32_t b = 0; b < bars; ++b)
    {
        int32_t root = implicitChordRoot (b, bars, tonic, minor);
        if (sequenceUp && b <= 3)
            root = b <= 1 ? tonic : pc12 (tonic + 7);
        const bool chordMinor = implicitChordIsMinor (root, tonic, minor);
        const bool breath = bars >= 4 && b == bars / 2 - 1;
        const bool halfCadence = breath && motifBit == 1;
        const bool lastBar = b == bars - 1;
        const auto& rhythm = rhythms[(size_t) b];
        int32_t onset = 0;

        const auto emit = [&] (int32_t chosenStep, int32_t pitch, int32_t duration, size_t index, bool freePath)
        {
            Note note;
            note.pitch = pitch;
            note.start = (int32_t) startTick;
            note.length = duration;
            if (breath && index + 1 == rhythm.size() && duration >= p)
                note.length = duration - p / 2;
            note.velocity = 90;
            note.part = 0;
            note.articulation = 0;
            notes.push_back (note);
            if (!firstNote)
            {
                intervalBefore = lastInterval;
                lastInterval = pitch - previous;
            }
            if (freePath && !lastBar)
            {
                recovering = std::abs (pitch - previous) > 7;
                recoverDirection = recovering ? (pitch < previous ? 1 : -1) : 0;
            }
            previous = pitch;
            step = chosenStep;
            startTick += duration;
            onset += duration;
            chosenSteps[(size_t) b].push_back (chosenStep);
            firstNote = false;
        };

        const auto& motif = plan[(size_t) b];
        if (motif.source >= 0 && !lastBar)
        {
            const auto& source = chosenSteps[(size_t) motif.source];
            const int32_t backShift = motif.shift == 4 ? -3 : -motif.shift;
            for (size_t i = 0; i < rhythm.size() && i < source.size(); ++i)
            {
                int32_t j = source[i] + motif.shift;
                if (!inRange (j))
                    j = source[i] + backShift;
                if (!inRange (j))
                    j = source[i];
                emit (j, context.pitchOfStep (j), rhythm[i], i, false);
            }
            recovering = false;
            recoverDirection = 0;
            continue;
        }

        for (size_t i = 0; i < rhythm.size(); ++i)
        {
            const int32_t duration = rhythm[i];
            const bool strong = i == 0 || (numerator >= 4 && numerator % 2 == 0 && onset == bar / 2);
            int32_t chosen = 0;
            if (firstNote)
            {
                if (contour == 1 || contour == 2)
                {
                    // The fifth, else the third (mode 1) or the tonic (mode 2); a missing degree is the tonic.
                    const bool fifth = (context.engine() & 1u) != 0;
                    for (int32_t k = 0; k < n; ++k)
                    {
                        const int32_t interval = context.scale[(size_t) k];
                        if (fifth ? interval == 7 : (contour == 1 && (interval == 3 || interval == 4)))
                            chosen = k;
                    }
                }
            }
            else if (lastBar)
            {
                const int32_t distance = previous - base;
                const int32_t octaves = distance >= 0 ? (distance + 6) / 12 : -((-distance + 6) / 12);
                chosen = octaves * n;
            }
            else
            {
                context.lastInterval = lastInterval;
                context.intervalBefore = intervalBefore;
                context.currentPitch = previous;
                context.onsetInBar = onset;
                context.duration = duration;
                bool accepted = false;
                for (int attempt = 0; attempt < 24 && !accepted; ++attempt)
                {
                    const int32_t k = scorePitchCandidates (context, step, recovering, recoverDirection);
                    const int32_t j = step + k;
                    const int32_t q = context.pitchOfStep (j);
                    const int32_t jump = q - previous;
                    if (q < lowest || q > highest)
                        continue;
                    if (std::abs (jump) == 6 && contour != 3)
                        continue;
                    if (contour == 4 && std::abs (jump) > 7)
                        continue;
                    if (recovering)
                    {
                        const bool towards = recoverDirection > 0 ? jump > 0 : jump < 0;
                        if (jump == 0 || std::abs (jump) > 2 || !towards)
                            continue;
                    }
                    else
                    {
                        if (strong && duration >= p / 2 && !isChordTone (q, root, chordMinor))
                            continue;
                        if (halfCadence && i + 1 == rhythm.size() && !isChordTone (q, tonic + 7, false))
                            continue;
                    }
                    chosen = j;
                    accepted = true;
                }
                if (!accepted)
                {
                    chosen = step + (recovering && recoverDirection != 0 ? recoverDirection : 1);
                    if (context.pitchOfStep (chosen) > highest)
                        chosen = step - 1;
                    if (context.pitchOfStep (chosen) < lowest)
                        chosen = step + 1;
                }
            }
            emit (chosen, context.pitchOfStep (chosen), duration, i, true);
        }
    }

    // A rest on the downbeat and a tie over the bar line, where the style has them.
    const Style style = settings.style;
    const bool styleTies = !(style == 0 || style == 7 || style == 9 || (style >= 15 && style <= 22));
    if (settings.allowTies && styleTies && bars >= 4)
    {
        const uint32_t seedMix = (seed + 1u) * 0x9E3779B1u;
        if (bar >= 3 * (int64_t) beat && avalanche32 (seedMix ^ 0x51A7u) % 1000u < 350u)
            for (int32_t b = 0; b < bars - 1; ++b)
                if (b == 0 || plan[(size_t) b].source == 0)
                    openFirstBeat (notes, (int64_t) b * bar, beat);

        if (bars == 8)
            for (const int32_t b : { 4, 5 })
            {
                if (plan[(size_t) b + 1].source >= 0 ||
                    avalanche32 ((uint32_t) (b * 977 + 23562) ^ seedMix) % 1000u >= 500u)
                    continue;
                const int64_t barStart = (int64_t) b * bar;
                const int64_t barEnd = barStart + bar;
                Note* last = nullptr;
                for (auto& note : notes)
                    if (note.start >= barStart && note.start < barEnd)
                        last = &note;
                if (last == nullptr)
                    continue;
                const int32_t nextRoot = implicitChordRoot (b + 1, bars, tonic, minor);
                const bool nextMinor = implicitChordIsMinor (nextRoot, tonic, minor);
                if (last->start >= barStart + bar / 2 && last->length >= beat &&
                    (int64_t) last->start + last->length == barEnd && isChordTone (last->pitch, nextRoot, nextMinor))
                {
                    last->length += (int32_t) beat; // beat <= length <= bar
                    openFirstBeat (notes, barEnd, beat);
                }
            }
    }

    if (contour == 4)
        foldWideLeaps (notes, tonicOffset);
    return notes;
}

NoteList generateBaseMelody (const BaseMelodySettings& settings, uint32_t seed, int32_t ppq, int32_t candidates)
{
    const int32_t p = effectivePpq (ppq);
    const int32_t count = std::max (2, std::min (candidates, 32));
    NoteList best;
    double bestTotal = 0.0;
    bool haveBest = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t candidateSeed = seed + (uint32_t) i * 0x9E3779B1u;
        auto candidate = buildMelodyCandidate (settings, candidateSeed, p);
        const double total = scoreMelody (candidate, settings, p).total;
        if (!haveBest || total > bestTotal)
        {
            best = std::move (candidate);
            bestTotal = total;
            haveBest = true;
        }
    }
    return best;
}
