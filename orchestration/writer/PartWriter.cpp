/*
 * Turns a melody, its chords and a form plan into one note list per part. orchestratePartsWith
 * fills a PartWriterState, writeChord then calls the writers chord by chord, and afterLoop runs
 * the passes over the finished lists. All of them work on that one state, so each step sees what
 * earlier steps wrote and the order of calls shapes the result. A chord's notes are clipped only
 * once the next chord begins or the loop has ended, with chordNoteCounts marking where they start
 * in each list.
 */
#include "orchestration/writer/PartWriter.h"

#include "form/SectionRoles.h"
#include "harmony/StyleFamily.h"
#include "orchestration/writer/BeatsAndTuning.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/development/MelodicDevelopment.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace
{
constexpr std::string_view themeAndVariations = "Tema y variaciones";

// Tick sums are formed in 64 bits and saturated here, so a start plus length beyond the 32-bit
// range stops at the limit instead of wrapping to a negative tick.
int clampToInt (int64_t v)
{
    return (int) std::clamp<int64_t> (v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// Voicing flags by style: inversions outside the chorale, light inversions in
// film music, cadence rules outside the band styles and 0, 4, 5 and 8.
bool resolvesCadences (Style style)
{
    return !isPopularStyle (style) && style != 0 && style != 4 && style != 5 && style != 8;
}

// Gives either one tonic per chord or an empty list, so a reader must check the size before
// indexing by chord. The section holding the chord's start decides, so a key change takes effect
// with the first chord that starts in the new section.
std::vector<int> chordTonics (const PartWriterState& s)
{
    std::vector<int> tonics;
    if (!isClassicalStyle (s.style) && s.style != 5)
        return tonics;
    tonics.reserve (s.chords.size());
    for (const auto& c : s.chords)
        tonics.push_back (sectionTonicAtBar (s.plan, s.key, barIndexAtTick (s.barMap, c.start)));
    return tonics;
}

// The sizes taken here are the indices from which clipChordNotes may cut later, so this must run
// before a chord's writers append anything.
void recordCounts (PartWriterState& s)
{
    s.chordNoteCounts.resize (s.parts.size());
    for (size_t p = 0; p < s.parts.size(); ++p)
        s.chordNoteCounts[p] = s.parts[p].size();
}

// An empty step is skipped but its stage is still reported. afterLoop relies on this when it
// passes {} to announce the frame's own clipping and merging.
void run (const PartPassStep& step, PartWriterState& s, const PartWriterSteps& steps, const char* stage)
{
    if (step)
        step (s);
    if (steps.afterStage)
        steps.afterStage (stage, s);
}

void runWriter (const ChordWriterStep& step, PartWriterState& s, const ChordContext& c, const PartWriterSteps& steps,
                const char* stage)
{
    if (step)
        step (s, c);
    if (steps.afterStage)
        steps.afterStage (stage, s);
}

void writeChord (PartWriterState& s, size_t i, const PartWriterSteps& steps)
{
    // The previous chord is clipped here, against the counts taken before its writers ran. If a
    // part had 5 notes then and has 8 now, only entries 5 to 7 can be cut.
    if (i > 0)
    {
        const Chord& previous = s.chords[i - 1];
        clipChordNotes (s.parts, s.chordNoteCounts, clampToInt ((int64_t) previous.start + previous.length));
    }
    // Counting must follow the clipping: taken earlier, the new counts would already cover the
    // previous chord's notes and nothing would be clipped.
    recordCounts (s);
    const ChordContext c = chordContextAt (s, i);

    if (s.style == 0)
        runWriter (steps.chorale, s, c, steps, "chorale");
    else
        runWriter (steps.strings, s, c, steps, "strings");
    if (s.style >= 2 && s.style <= 21)
        runWriter (steps.piano, s, c, steps, "piano");
    runWriter (steps.winds, s, c, steps, "winds");
    runWriter (steps.percussionLayers, s, c, steps, "percussion layers");
    runWriter (steps.brass, s, c, steps, "brass");
    runWriter (steps.timpaniAndDrums, s, c, steps, "timpani and drums");
    runWriter (steps.remainingPercussion, s, c, steps, "remaining percussion");
}

void afterLoop (PartWriterState& s, const PartWriterSteps& steps)
{
    // No next chord triggers the clipping of the last one, so it happens here. back() needs a
    // non-empty chord list, which the early return in orchestratePartsWith ensures.
    const Chord& last = s.chords.back();
    clipChordNotes (s.parts, s.chordNoteCounts, clampToInt ((int64_t) last.start + last.length));
    // Merging follows the clipping because two notes join only where one ends exactly at the
    // other's start, and cutting a ringing note at its chord's end can create that contact.
    for (int p : { 15, 14, 17 })
        if ((size_t) p < s.parts.size())
            mergeTiedNotes (s.parts[(size_t) p], s.chords);
    run ({}, s, steps, "clipping and ties");

    run (steps.suspensionChains, s, steps, "suspension chains");
    run (steps.suspensions, s, steps, "suspensions");
    run (steps.lineCliche, s, steps, "line cliche");
    run (steps.transitionBreath, s, steps, "transition breath");
    run (steps.heldDominant, s, steps, "held dominant");

    // Only the beginning of the name is compared, so a plan whose name goes on after these words
    // still gets the variations.
    if (std::string_view (s.plan.name).starts_with (themeAndVariations))
    {
        sortByStart (s.parts[14]);
        run (steps.themeVariations, s, steps, "theme variations");
    }
    if (s.style == 0)
    {
        run (steps.choralePassingTones, s, steps, "chorale passing tones");
        // Whatever order the passing tones were added in, the final chord and the later passes
        // receive these four voices in start order.
        for (int p : { 12, 13, 14, 15 })
            sortByStart (s.parts[(size_t) p]);
    }

    run (steps.finalChord, s, steps, "final chord");
    run (steps.timpaniRepitch, s, steps, "timpani repitch");
    run (steps.melodyDoublings, s, steps, "melody doublings");
    run (steps.counterLines, s, steps, "counter lines");
    run (steps.refinement, s, steps, "refinement");
}
} // namespace

// A part number outside the list is ignored without notice. Pitch, start, length and velocity are
// stored unchecked, so keeping them in range is up to the caller.
void writeNote (PartWriterState& state, int part, int pitch, int start, int length, int velocity)
{
    if (part < 0 || (size_t) part >= state.parts.size())
        return;
    state.parts[(size_t) part].push_back (Note{ pitch, start, length, velocity, part, articulationAuto });
}

std::vector<PartRange> partRangeTable (const PartRanges& userRanges)
{
    std::vector<PartRange> table;
    for (const auto& row : partCatalogue())
    {
        // The rows appended so far give this row's catalogue index. A user list shorter than the
        // catalogue leaves the remaining rows at -1, which counts as not set.
        const size_t i = table.size();
        const PartRange user = i < userRanges.size() ? userRanges[i] : PartRange{ -1, -1 };
        // A set value beyond MIDI would place notes no instrument can play.
        int low = user.first >= 0 ? std::min (user.first, 127) : row.lowNote;
        int high = user.second >= 0 ? std::min (user.second, 127) : row.highNote;
        // The two limits are chosen independently and can cross: a user lowest of 90 with a
        // catalogue highest of 80 becomes 80..90.
        if (low > high)
            std::swap (low, high);
        table.emplace_back (low, high);
    }
    return table;
}

void clipChordNotes (std::vector<NoteList>& parts, const std::vector<size_t>& counts, int chordEnd)
{
    for (size_t p = 0; p < parts.size(); ++p)
    {
        if ((int) p == melodyGuidePart)
            continue;
        auto& notes = parts[p];
        // A part without a count, or with a count beyond its size, gets an empty tail, so none of
        // its notes are touched.
        const size_t from = std::min (p < counts.size() ? counts[p] : notes.size(), notes.size());
        const auto kept = std::remove_if (notes.begin() + (std::ptrdiff_t) from, notes.end(),
                                          [chordEnd] (const Note& n) { return n.start >= chordEnd; });
        notes.erase (kept, notes.end());
        // Late starters are already gone, so each note left in the tail begins before chordEnd.
        // With an end of 960, a note at 480 lasting 960 is cut to 480.
        for (size_t i = from; i < notes.size(); ++i)
            if ((int64_t) notes[i].start + notes[i].length > chordEnd)
                notes[i].length = std::max (1, chordEnd - notes[i].start);
    }
}

void mergeTiedNotes (NoteList& part, const ChordList& chords)
{
    if (part.empty())
        return;
    NoteList merged;
    merged.reserve (part.size());
    merged.push_back (part.front());
    for (size_t i = 1; i < part.size(); ++i)
    {
        const Note& n = part[i];
        // This is the merged note, which grows as ties are absorbed: equal pitches at 0, 480 and
        // 960, each 480 long, end as one note of 1440. Only neighbours in list order are compared,
        // and the first note's velocity and articulation stay.
        Note& previous = merged.back();
        if (n.pitch == previous.pitch && (int64_t) previous.start + previous.length == n.start &&
            chordHasBassAt (chords, previous.start) && chordHasBassAt (chords, n.start))
            previous.length = clampToInt ((int64_t) previous.length + n.length);
        else
            merged.push_back (n);
    }
    part = std::move (merged);
}

// An index past the last chord yields a default context, and a chord without a voicing gets a
// default Voicing. The level must be known before loud, and loud before edge, since each feeds the
// next.
ChordContext chordContextAt (const PartWriterState& s, size_t i)
{
    ChordContext c;
    if (i >= s.chords.size())
        return c;
    c.index = i;
    c.chord = s.chords[i];
    c.tones = chordTones (c.chord);
    c.voicing = i < s.voicings.size() ? s.voicings[i] : Voicing{};
    c.start = c.chord.start;
    c.length = c.chord.length;
    c.end = clampToInt ((int64_t) c.start + c.length);
    c.bar = barIndexAtTick (s.barMap, c.start);
    c.section = sectionIndexOfBar (s.plan, c.bar);
    c.level = sectionLevelAtBar (s.plan, c.bar);
    c.loud = c.level > 1;
    c.edge = isSectionEdgeBar (c.loud, s.plan, c.bar);
    c.barStart = isBarStart (s.barMap, c.start);
    c.lowPc = pitchClassOf (c.voicing.bass);
    return c;
}

std::vector<NoteList> orchestratePartsWith (const Melody& melody, const ChordList& chords, Style style, int32_t key,
                                            const FormPlan& plan, const PercussionMap& map, const PartRanges& ranges,
                                            const PartWriterSteps& steps)
{
    PartWriterState s;
    // The plan is adjusted before anything reads it, so the bar map, guide line and tonics below
    // all work from the same sections and keys.
    s.plan = liftFinalChorusKey (plan, melody, style);
    s.ranges = partRangeTable (ranges);
    s.parts.assign (s.ranges.size(), {});
    // Without melody notes or chords the caller still gets one empty list per part.
    if (melody.notes.empty() || chords.empty())
        return std::move (s.parts);

    s.melody = melody;
    s.chords = chords;
    s.style = style;
    s.key = key;
    s.afterStage = steps.afterStage;
    s.percussion = repairPercussionMap (map);
    s.ppq = std::max (1, melody.ppq);
    s.barMap = buildBarMap (s.plan, s.ppq, melody.timeNum, melody.timeDen);
    // The guide line has to be in place before voiceChords runs, because the chords are voiced
    // with this developed line as input, not with the raw melody.
    auto& guide = s.parts[(size_t) melodyGuidePart];
    guide = developedGuideLine (melody, s.plan, key, style);
    s.timpani = timpaniTuning (key);
    s.tonics = chordTonics (s);
    s.voicings = voiceChords (s.chords, s.parts[(size_t) melodyGuidePart], style != 0, style == 4, s.tonics,
                              resolvesCadences (style));
    // writeChord counts again for the first chord; counting here lets the set-up hook already see
    // one count per part, guide line included.
    recordCounts (s);
    if (steps.afterStage)
        steps.afterStage ("set-up", s);

    for (size_t i = 0; i < s.chords.size(); ++i)
        writeChord (s, i, steps);
    afterLoop (s, steps);
    // A member of a local object is not moved implicitly on return, so without std::move every
    // note list would be copied.
    return std::move (s.parts);
}

std::vector<NoteList> orchestrateParts (const Melody& melody, const ChordList& chords, Style style, int32_t key,
                                        const FormPlan& plan, const PercussionMap& map, const PartRanges& ranges)
{
    return orchestratePartsWith (melody, chords, style, key, plan, map, ranges, defaultPartWriterSteps());
}

// Passes that take single fields are wrapped in lambdas that pick them from the state when called,
// so they see its current contents. The lambdas capture nothing and can outlive this function.
// afterStage stays empty, so no hook runs by default.
PartWriterSteps defaultPartWriterSteps()
{
    PartWriterSteps steps;
    steps.strings = writeStringsAndHarp;
    steps.chorale = writeChoraleChord;
    steps.piano = writePianoTexture;
    steps.winds = writeWindsAndHorns;
    steps.percussionLayers = writePercussionLayers;
    steps.brass = writeBrassAndHarpArpeggio;
    steps.timpaniAndDrums = writeTimpaniAndDrums;
    steps.remainingPercussion = writeRemainingPercussion;

    steps.suspensionChains = [] (PartWriterState& s)
    { writeSuspensionChains (s.parts, s.chords, s.barMap, s.style, s.ppq); };
    steps.suspensions = [] (PartWriterState& s)
    { writeSuspensions (s.parts, s.chords, s.barMap, s.plan, s.style, s.ppq, s.suspensions); };
    steps.lineCliche = [] (PartWriterState& s)
    { writeLineCliche (s.parts, s.chords, s.barMap, s.plan, s.style, s.ppq); };
    steps.transitionBreath = [] (PartWriterState& s) { silenceTransitionEnds (s.parts, s.plan, s.barMap, s.ppq); };
    steps.heldDominant = [] (PartWriterState& s)
    { holdCadentialDominant (s.parts, s.chords, s.barMap, s.style, s.ppq); };
    steps.themeVariations = [] (PartWriterState& s)
    { buildThemeVariations (s.parts[14], s.plan, s.barMap, s.key, s.melody, true); };
    steps.choralePassingTones = addChoralePassingTones;
    steps.finalChord = [] (PartWriterState& s)
    { writeFinalChord (s.parts, s.chords, s.barMap, s.style, s.percussion, s.plan.endingKind, s.ppq, s.plan.literal); };
    steps.timpaniRepitch = [] (PartWriterState& s) { repitchTimpani (s.parts, s.timpani); };
    steps.melodyDoublings = writeMelodyDoublings;
    steps.counterLines = writeCounterLines;
    steps.refinement = refineParts;
    return steps;
}
