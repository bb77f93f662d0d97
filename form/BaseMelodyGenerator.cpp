/*
 * Writes short melodies from settings and a seed. generateBaseMelody builds several candidates and
 * keeps the one scoreMelody rates highest; buildMelodyCandidate makes each in a fixed sequence:
 * bar rhythms, a motif plan that rewrites some of them, a pitch walk, then rests and ties.
 * PitchWalk carries the state from note to note and records the scale steps of each bar, so that a
 * motif bar can replay an earlier one. The draws share one engine, so adding, dropping or
 * reordering a call that uses it changes the melody a seed gives.
 */
#include "form/BaseMelodyGenerator.h"

#include "form/MelodyScore.h"
#include "form/Metre.h"
#include "form/NoteChoice.h"
#include "form/ScaleType.h"
#include "model/MusicArithmetic.h"
#include "model/Hash.h"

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

// Apart from 2 and 10, a style with a list of its own ignores d. At ppq 480 style 8 gives 120,
// 120, 240 and 480, and contour 2 adds the dotted quarter, 720.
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
    // -1 marks a bar written freely; otherwise an earlier bar whose steps are replayed, moved by
    // shift scale steps.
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
        // A note that starts before barStart is kept whole even if it sounds into this beat, which
        // lets tieOverBarLine lengthen a note and then clear room for it. With barStart 1920 and
        // beat 480, a note at 2160 of length 480 moves to 2400 with length 240.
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
    // A two-bar phrase ends on the dominant, not on a final tonic.
    if (phraseBars <= 2)
        return bar == 0 ? t : pc12 (t + 7);
    // Tested first, so the last bar wins over the dominant rule. In C major, four bars give C G G
    // C and eight give C A F G C A G C.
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
    // In minor the chords 7 and 8 semitones up count as major, so the dominant holds the leading
    // note: E, G sharp, B in A minor.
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
        // Measured after the previous note may have moved, so one fold can create or cure the next
        // leap. With tonicOffset 0, 72 then 81 rises 9 and becomes 69; a rise of exactly 7 stays.
        const int32_t rise = notes[i].pitch - notes[i - 1].pitch;
        if (rise > 7 && notes[i].pitch - 12 >= 53 + tonicOffset)
            notes[i].pitch -= 12;
        else if (rise < -7 && notes[i].pitch + 12 <= 91 + tonicOffset)
            notes[i].pitch += 12;
    }
}

namespace
{
// The candidate's metre, key and range.
struct MelodyFrame
{
    int32_t p, bars, tonic;
    bool minor;
    int32_t contour, numerator, bar;
    int64_t beat;
    // lowest and highest lie an octave either side of base, the tonic nearest 72; n is the number
    // of scale degrees, the steps in one octave.
    int32_t tonicOffset, lowest, base, highest, n;
};

// Literal repeats and scale-step sequences of earlier bars.
struct MotifPlan
{
    std::vector<MotifEntry> entries;
    uint32_t motifBit = 0;
    bool sequenceUp = false;
};

// Where the pitch walk stands after each note.
struct PitchWalk
{
    NoteList notes;
    std::vector<std::vector<int32_t>> chosenSteps;
    int32_t previous = 0;
    int32_t step = 0;
    int32_t lastInterval = 0, intervalBefore = 0;
    // Set after a free leap of more than 7 semitones; the next free note is then steered back in
    // recoverDirection.
    bool recovering = false;
    int32_t recoverDirection = 0;
    int64_t startTick = 0;
    bool firstNote = true;
    int32_t onset = 0;
};

// One bar's implied chord and its place in the phrase.
struct BarShape
{
    int32_t b, root;
    bool chordMinor, breath, halfCadence, lastBar;
    // Refers to the caller's rhythm, so a BarShape must not outlive it.
    const std::vector<int32_t>& rhythm;
};

std::vector<std::vector<int32_t>> chooseBarRhythms (NoteChoiceContext& context, int32_t bars)
{
    std::vector<std::vector<int32_t>> rhythms ((size_t) bars);
    for (int32_t b = 0; b < bars; ++b)
    {
        if (b == 4 && bars == 8)
            rhythms[4] = rhythms[0];
        else
            rhythms[(size_t) b] = chooseNoteDuration (context, b == 2 || b == 6, false);
    }
    return rhythms;
}

MotifPlan planMotifs (NoteChoiceContext& context, std::vector<std::vector<int32_t>>& rhythms, const MelodyFrame& m,
                      uint32_t seed)
{
    const int32_t bars = m.bars;
    MotifPlan plan;
    plan.entries.resize ((size_t) bars);
    if (bars < 4)
        return plan;
    auto& entries = plan.entries;
    // Both bits are drawn for four and eight bars alike, even where shift goes unused, so later
    // draws keep their place in the sequence.
    plan.motifBit = context.engine() & 1u;
    const int32_t shift = (context.engine() & 1u) != 0 ? -1 : 1;
    // Taken from a hash of the seed, not from the engine, so this choice costs no draw.
    plan.sequenceUp = bars == 8 && plan.motifBit == 0 && !m.minor && (((seed * 0xFFFFF9B1u) >> 13) & 1u) == 0;
    if (bars == 4 && plan.motifBit == 1)
    {
        entries[2] = { 0, 0 };
        // Each motif entry brings its source's rhythm along, because repeatMotif pairs source step
        // i with duration i; a longer rhythm would leave the end of the bar without notes.
        rhythms[2] = rhythms[0];
    }
    else if (bars == 4)
    {
        entries[1] = { 0, shift };
        rhythms[1] = rhythms[0];
        rhythms[2] = chooseNoteDuration (context, false, true);
    }
    else if (plan.motifBit == 1)
    {
        entries[4] = { 0, 0 };
        entries[5] = { 1, 0 };
        rhythms[4] = rhythms[0];
        rhythms[5] = rhythms[1];
    }
    else
    {
        // Four steps up is a fifth in a seven-note scale, which fits the dominant that walkBar
        // puts under bars 2 and 3.
        const int32_t s = plan.sequenceUp ? 4 : shift;
        entries[2] = { 0, s };
        entries[3] = { 1, s };
        rhythms[2] = rhythms[0];
        rhythms[3] = rhythms[1];
        rhythms[5] = chooseNoteDuration (context, false, true);
        rhythms[6] = chooseNoteDuration (context, true, true);
    }
    return plan;
}

void emitNote (PitchWalk& w, const MelodyFrame& m, const BarShape& s, int32_t chosenStep, int32_t pitch,
               int32_t duration, size_t index, bool freePath)
{
    Note note;
    note.pitch = pitch;
    note.start = (int32_t) w.startTick;
    note.length = duration;
    // The last note of the breath bar gives up an eighth as a rest, 960 becoming 720 at ppq 480.
    // startTick still advances by the full duration, so the next bar starts on time.
    if (s.breath && index + 1 == s.rhythm.size() && duration >= m.p)
        note.length = duration - m.p / 2;
    note.velocity = 90;
    note.part = 0;
    note.articulation = 0;
    w.notes.push_back (note);
    if (!w.firstNote)
    {
        w.intervalBefore = w.lastInterval;
        w.lastInterval = pitch - w.previous;
    }
    // Only free notes before the last bar set or clear the recovery. A jump from 72 to 81 is 9
    // semitones, so recoverDirection becomes -1. previous must still hold the old pitch here.
    if (freePath && !s.lastBar)
    {
        w.recovering = std::abs (pitch - w.previous) > 7;
        w.recoverDirection = w.recovering ? (pitch < w.previous ? 1 : -1) : 0;
    }
    w.previous = pitch;
    w.step = chosenStep;
    w.startTick += duration;
    w.onset += duration;
    w.chosenSteps[(size_t) s.b].push_back (chosenStep);
    w.firstNote = false;
}

bool inRange (const NoteChoiceContext& context, const MelodyFrame& m, int64_t j)
{
    const int32_t q = context.pitchOfStep (j);
    return q >= m.lowest && q <= m.highest;
}

void repeatMotif (const NoteChoiceContext& context, PitchWalk& w, const MelodyFrame& m, const BarShape& s,
                  const MotifEntry& motif)
{
    const auto& source = w.chosenSteps[(size_t) motif.source];
    // Second choice when the shift leaves the range: a step the other way or, for shift 4, three
    // steps down, the same degree an octave lower in a seven-note scale.
    const int32_t backShift = motif.shift == 4 ? -3 : -motif.shift;
    for (size_t i = 0; i < s.rhythm.size() && i < source.size(); ++i)
    {
        int32_t j = source[i] + motif.shift;
        if (!inRange (context, m, j))
            j = source[i] + backShift;
        if (!inRange (context, m, j))
            j = source[i];
        emitNote (w, m, s, j, context.pitchOfStep (j), s.rhythm[i], i, false);
    }
    // A leap made before or inside the replayed motif must not steer the first note of the next
    // free bar.
    w.recovering = false;
    w.recoverDirection = 0;
}

// The fifth, else the third (mode 1) or the tonic (mode 2); a missing degree is the tonic.
int32_t firstNoteStep (NoteChoiceContext& context, const MelodyFrame& m)
{
    int32_t chosen = 0;
    if (m.contour == 1 || m.contour == 2)
    {
        // Drawn in modes 1 and 2 only. The loop's k is both scale index and step, so a major fifth
        // gives step 4; if a scale has both thirds, the later one wins.
        const bool fifth = (context.engine() & 1u) != 0;
        for (int32_t k = 0; k < m.n; ++k)
        {
            const int32_t interval = context.scale[(size_t) k];
            if (fifth ? interval == 7 : (m.contour == 1 && (interval == 3 || interval == 4)))
                chosen = k;
        }
    }
    return chosen;
}

int32_t lastBarStep (const PitchWalk& w, const MelodyFrame& m)
{
    // Rounds to the nearest octave of the tonic: 79 over base 72 gives (7 + 6) / 12 = 1 octave,
    // hence 84. The sign is taken off first because integer division truncates toward zero, which
    // would round low notes wrongly.
    const int32_t distance = w.previous - m.base;
    const int32_t octaves = distance >= 0 ? (distance + 6) / 12 : -((-distance + 6) / 12);
    return octaves * m.n;
}

// A scored step that keeps the range, the contour's leaps, the recovery
// after a wide leap and the chord tones on strong beats; a plain step when
// none is found.
int32_t chooseFreeStep (NoteChoiceContext& context, const PitchWalk& w, const MelodyFrame& m, const BarShape& s,
                        size_t i, int32_t duration, bool strong)
{
    context.lastInterval = w.lastInterval;
    context.intervalBefore = w.intervalBefore;
    context.currentPitch = w.previous;
    context.onsetInBar = w.onset;
    context.duration = duration;
    // The scorer only proposes; the checks below are the hard rules. The limit ends the loop when
    // no proposal meets them.
    for (int attempt = 0; attempt < 24; ++attempt)
    {
        const int32_t k = scorePitchCandidates (context, w.step, w.recovering, w.recoverDirection);
        const int32_t j = w.step + k;
        const int32_t q = context.pitchOfStep (j);
        const int32_t jump = q - w.previous;
        if (q < m.lowest || q > m.highest)
            continue;
        if (std::abs (jump) == 6 && m.contour != 3)
            continue;
        if (m.contour == 4 && std::abs (jump) > 7)
            continue;
        if (w.recovering)
        {
            const bool towards = w.recoverDirection > 0 ? jump > 0 : jump < 0;
            if (jump == 0 || std::abs (jump) > 2 || !towards)
                continue;
        }
        else
        {
            if (strong && duration >= m.p / 2 && !isChordTone (q, s.root, s.chordMinor))
                continue;
            // The first half closes on the dominant triad, major even in a minor key: G, B or D in
            // C.
            if (s.halfCadence && i + 1 == s.rhythm.size() && !isChordTone (q, m.tonic + 7, false))
                continue;
        }
        return j;
    }
    // One step back against the leap, otherwise up. At the top of the range it turns into a step
    // down, at the bottom into a step up; the chord and leap rules no longer apply.
    int32_t chosen = w.step + (w.recovering && w.recoverDirection != 0 ? w.recoverDirection : 1);
    if (context.pitchOfStep (chosen) > m.highest)
        chosen = w.step - 1;
    if (context.pitchOfStep (chosen) < m.lowest)
        chosen = w.step + 1;
    return chosen;
}

void walkBar (NoteChoiceContext& context, PitchWalk& w, const MelodyFrame& m, const MotifPlan& motifs,
              const std::vector<int32_t>& rhythm, int32_t b)
{
    int32_t root = implicitChordRoot (b, m.bars, m.tonic, m.minor);
    // The raised sequence brings its own harmony, tonic under bars 0 and 1 and dominant under 2
    // and 3, in place of the loop's C A F G.
    if (motifs.sequenceUp && b <= 3)
        root = b <= 1 ? m.tonic : pc12 (m.tonic + 7);
    const bool breath = m.bars >= 4 && b == m.bars / 2 - 1;
    const BarShape s{ b,
                      root,
                      implicitChordIsMinor (root, m.tonic, m.minor),
                      breath,
                      breath && motifs.motifBit == 1,
                      b == m.bars - 1,
                      rhythm };
    w.onset = 0;

    const auto& motif = motifs.entries[(size_t) b];
    if (motif.source >= 0 && !s.lastBar)
    {
        repeatMotif (context, w, m, s, motif);
        return;
    }
    for (size_t i = 0; i < rhythm.size(); ++i)
    {
        const int32_t duration = rhythm[i];
        // The middle of the bar is strong too in even metres from four up: onset 960 in 4/4 or 720
        // in 6/8 at ppq 480. In 3/4 only the first note is.
        const bool strong = i == 0 || (m.numerator >= 4 && m.numerator % 2 == 0 && w.onset == m.bar / 2);
        int32_t chosen = 0;
        if (w.firstNote)
            chosen = firstNoteStep (context, m);
        else if (s.lastBar)
            chosen = lastBarStep (w, m);
        else
            chosen = chooseFreeStep (context, w, m, s, i, duration, strong);
        emitNote (w, m, s, chosen, context.pitchOfStep (chosen), duration, i, true);
    }
}

// Ties bar b's last note over the bar line when it is long, late, ends on
// the line and belongs to the next bar's chord.
void tieOverBarLine (NoteList& notes, const MelodyFrame& m, int32_t b)
{
    const int64_t barStart = (int64_t) b * m.bar;
    const int64_t barEnd = barStart + m.bar;
    Note* last = nullptr;
    for (auto& note : notes)
        if (note.start >= barStart && note.start < barEnd)
            last = &note;
    if (last == nullptr)
        return;
    const int32_t nextRoot = implicitChordRoot (b + 1, m.bars, m.tonic, m.minor);
    const bool nextMinor = implicitChordIsMinor (nextRoot, m.tonic, m.minor);
    // At ppq 480 in 4/4, a C from 8640 to 9600 in bar 4 of a C major phrase qualifies, since bar 5
    // implies A minor. It grows to 1440 and bar 5 loses its first beat.
    if (last->start >= barStart + m.bar / 2 && last->length >= m.beat &&
        (int64_t) last->start + last->length == barEnd && isChordTone (last->pitch, nextRoot, nextMinor))
    {
        last->length += (int32_t) m.beat; // beat <= length <= bar
        // Replaces the list's storage, so last must not be used after this call.
        openFirstBeat (notes, barEnd, m.beat);
    }
}

// A rest on the downbeat and a tie over the bar line, where the style has them.
void addRestsAndTies (NoteList& notes, const BaseMelodySettings& settings, const MelodyFrame& m,
                      const std::vector<MotifEntry>& plan, uint32_t seed)
{
    const Style style = settings.style;
    const bool styleTies = !(style == 0 || style == 7 || style == 9 || (style >= 15 && style <= 22));
    if (!settings.allowTies || !styleTies || m.bars < 4)
        return;
    // The choices below hash the seed and leave the engine alone, so the pitches and rhythms are
    // drawn the same with or without ties.
    const uint32_t seedMix = (seed + 1u) * 0x9E3779B1u;
    // Needs three beats or more, which leaves out 6/8 with its two dotted beats. Bars that replay
    // bar 0 get the same rest, so the motif stays alike.
    if (m.bar >= 3 * (int64_t) m.beat && avalanche32 (seedMix ^ 0x51A7u) % 1000u < 350u)
        for (int32_t b = 0; b < m.bars - 1; ++b)
            if (b == 0 || plan[(size_t) b].source == 0)
                openFirstBeat (notes, (int64_t) b * m.bar, m.beat);

    if (m.bars == 8)
        for (const int32_t b : { 4, 5 })
        {
            // A bar that replays a motif keeps its downbeat, so with motifBit 1 only bar 5 can tie
            // over.
            if (plan[(size_t) b + 1].source >= 0 ||
                avalanche32 ((uint32_t) (b * 977 + 23562) ^ seedMix) % 1000u >= 500u)
                continue;
            tieOverBarLine (notes, m, b);
        }
}
} // namespace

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
    // The felt beat that rests and ties are measured in: at ppq 480, 2/2 gives 960, 6/8 gives 720
    // and 7/8 gives 240.
    const int64_t beat = std::max<int64_t> (1, denominator == 2   ? 2 * quarter
                                               : denominator == 8 ? (numerator % 3 == 0 ? 3 * quarter / 2 : quarter / 2)
                                                                  : quarter);

    context.ppq = p;
    context.barLength = bar;
    context.tonic = tonic;
    context.minorScale = minor;
    // Folds the tonic into -5..6, which holds base within 67..78: tonic 7 gives -5 and base 67.
    const int32_t tonicOffset = tonic <= 6 ? tonic : tonic - 12;
    const int32_t base = 72 + tonicOffset;
    context.basePitch = base;
    const MelodyFrame m{ p,
                         bars,
                         tonic,
                         minor,
                         contour,
                         numerator,
                         bar,
                         beat,
                         tonicOffset,
                         60 + tonicOffset,
                         base,
                         84 + tonicOffset,
                         (int32_t) context.scale.size() };

    // Rhythm, bar by bar, then the motif plan over it.
    auto rhythms = chooseBarRhythms (context, bars);
    const MotifPlan motifs = planMotifs (context, rhythms, m, seed);
    // One note fills the last bar, whatever was drawn for it; lastBarStep puts it on a tonic.
    rhythms[(size_t) bars - 1] = { bar };

    // Pitches, note by note.
    PitchWalk walk;
    walk.chosenSteps.resize ((size_t) bars);
    walk.previous = base;
    for (int32_t b = 0; b < bars; ++b)
        walkBar (context, walk, m, motifs, rhythms[(size_t) b], b);

    // Notes can disappear here, so folding comes afterwards and measures leaps between notes that
    // really are neighbours.
    addRestsAndTies (walk.notes, settings, m, motifs.entries, seed);
    if (contour == 4)
        foldWideLeaps (walk.notes, tonicOffset);
    return walk.notes;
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
        // Wraps modulo 2^32; candidate 0 uses the caller's seed as it is.
        const uint32_t candidateSeed = seed + (uint32_t) i * 0x9E3779B1u;
        auto candidate = buildMelodyCandidate (settings, candidateSeed, p);
        const double total = scoreMelody (candidate, settings, p).total;
        // A tie keeps the earlier candidate. haveBest admits the first one whatever its total,
        // even below zero.
        if (!haveBest || total > bestTotal)
        {
            best = std::move (candidate);
            bestTotal = total;
            haveBest = true;
        }
    }
    return best;
}
