// The climax and the loud sections prepared: a silent bar before the last
// loud section, timpani and cymbal rolls into loud sections, a timpani
// diminuendo and a subito piano after them; percussion thinned by section
// and light bass-drum strokes under the double basses.

#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/BeatsAndTuning.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PercussionNotes.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <set>

namespace
{
constexpr int timpani = 8, doubleBasses = 15, bassDrumPart = 24;
// Instrument numbers count from part 24, as partOf in thinPercussion does: the cymbals, 8, are
// part 32.
constexpr int bassDrum = 0, cymbals = 8, piatti = 9, tamTam = 11;

struct PrecedingBar
{
    int32_t from = 0;
    int32_t to = 0;
};

// Callers check firstBar >= 1 beforehand, since the first section has no bar before it, and give
// up when from is not below to.
PrecedingBar barBefore (const RefinementState& r, const SectionSpan& span)
{
    return { barStartTick (r.w.barMap, span.firstBar - 1), span.start };
}

// Sixteenths on the drum over [from, to), louder or softer note by note.
void writeTimpaniRoll (RefinementState& r, int drum, int32_t from, int32_t to, bool crescendo)
{
    clearPartWindow (r.w.parts, timpani, from, to);
    const int32_t q = std::max (1, r.w.ppq / 4);
    const int32_t steps = (to - from) / q;
    // d keeps the division valid when there is a single step. A 4/4 bar at ppq 480 has 16 strokes
    // and d is 15, so the crescendo runs from 50 to 110 and the diminuendo from 100 to 40.
    const int32_t n = std::max (1, steps), d = steps < 3 ? 1 : steps - 1;
    for (int32_t k = 0; k < n; ++k)
    {
        const int velocity = crescendo ? std::min (120, 50 + k * 60 / d) : 100 - k * 60 / d;
        writeNote (r.w, timpani, drum, from + k * q, q, std::clamp (velocity, 1, 127));
    }
}

// The roll fills the bar and the crash falls on its end tick, where the loud section begins.
// Piatti are preferred for the crash; a set with neither instrument gets none.
void writeCymbalRollAndCrash (RefinementState& r, const std::vector<int>& set, int32_t from, int32_t to)
{
    const auto holds = [&] (int instrument) { return std::find (set.begin(), set.end(), instrument) != set.end(); };
    if (holds (cymbals))
        addRolledPercussionNote (r.w.parts, r.w.percussion, cymbals, from, to - from, 70, r.w.ppq);
    const int crash = holds (piatti) ? piatti : holds (cymbals) ? cymbals : -1;
    if (crash >= 0)
        addPercussionNote (r.w.parts, r.w.percussion, crash, 1, to, 2 * r.w.ppq, 110);
}

// A negative result tells the callers to leave out the roll; -1 comes back when there is no chord.
int drumForChordAt (const RefinementState& r, int32_t tick)
{
    const Chord* chord = chordAtOrFirst (r.w.chords, tick);
    if (chord == nullptr)
        return -1;
    const ChordTones tones = chordTones (*chord);
    return tunedDrumFor (timpaniTuning (r.w.key), tones.root, tones.fifth, tones.third);
}

// A negative grandPauseStart means that no silent bar was written. The end is exclusive, so a
// crash on the climax's first tick lies outside.
bool insideGrandPause (const RefinementState& r, int32_t tick)
{
    return r.grandPauseStart >= 0 && tick >= r.grandPauseStart && tick < r.grandPauseEnd;
}

bool writeSilentBar (RefinementState& r, size_t climax, const std::vector<int>& set)
{
    const auto& spans = r.spans;
    if (r.w.style == 9 || r.w.style == 22 || climax == 0 || spans[climax].firstBar < 1)
        return false;
    // After a section that is not loud, the silent bar needs a plan of five sections or more; in a
    // shorter plan the climax is left to the roll in prepareClimax. After a loud section the
    // number of sections does not matter.
    if (spans[climax - 1].level != 2 && r.w.plan.sections.size() < 5)
        return false;
    const auto [s, u] = barBefore (r, spans[climax]);
    if (s >= u)
        return false;
    // Clearing comes first, or it would erase the bass tonic and the cymbal roll written next. The
    // melody guide keeps its notes through the pause.
    for (int part = 0; part < (int) r.w.parts.size(); ++part)
        if (part != melodyGuidePart)
            clearPartWindow (r.w.parts, part, s, u);
    writeNote (r.w, doubleBasses, nearestPitchOfClass (pitchClassOf (r.w.key), 36, 28, 48), s, u - s, 70);
    writeCymbalRollAndCrash (r, set, s, u);
    r.grandPauseStart = s;
    r.grandPauseEnd = u;
    return true;
}
} // namespace

// Has to run before thinPercussion and writeSubitoPiano, which read the grand pause and the subito
// ticks recorded here in r. A climax of 0 also stands for none found, since the search starts at
// section 1; of several loud sections the last wins.
void prepareClimax (RefinementState& r)
{
    const auto& spans = r.spans;
    const auto set = percussionSetForStyle (r.w.style);
    size_t climax = 0;
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].level == 2)
            climax = i;
    const bool silent = writeSilentBar (r, climax, set);

    for (size_t i = 1; i < spans.size(); ++i)
    {
        // Only a rise into a loud section is prepared here, and the climax is passed over when the
        // silent bar has already served it.
        if ((silent && i == climax) || spans[i].level != 2 || spans[i - 1].level == 2 || spans[i].firstBar < 1)
            continue;
        const auto [s, u] = barBefore (r, spans[i]);
        if (s >= u)
            continue;
        for (int part : { 5, 6, 7, 0, 1, 19 })
            clearPartWindow (r.w.parts, part, s, u);
        for (int part = 24; part <= 35 && part < (int) r.w.parts.size(); ++part)
            clearPartWindow (r.w.parts, part, s, u);
        const int drum = drumForChordAt (r, s);
        if (drum >= 0)
            writeTimpaniRoll (r, drum, s, u, true);
        writeCymbalRollAndCrash (r, set, s, u);
    }

    for (size_t i = 1; i < spans.size(); ++i)
    {
        if (spans[i].level != 0 || spans[i - 1].level != 2 || spans[i].firstBar < 1)
            continue;
        const auto [s, u] = barBefore (r, spans[i]);
        if (s >= u || insideGrandPause (r, s))
            continue;
        const int drum = drumForChordAt (r, s);
        if (drum >= 0)
            writeTimpaniRoll (r, drum, s, u, false);
        // Recorded even when no drum fits the chord, so the subito piano does not depend on the
        // timpani.
        r.subitoTicks.push_back (u);
    }
    for (auto& part : r.w.parts)
        sortByStart (part);
}

// In styles 2 and 4, loud sections keep only their first tam-tam stroke, while the others lose
// bass drum, piatti and tam-tam; in other styles strokes are spaced by bars. Cymbal notes inside
// the grand pause are exempt, because that bar belongs to the section before the climax and its
// roll would otherwise go.
void thinPercussion (RefinementState& r)
{
    const PercussionMap& map = r.w.percussion;
    const int32_t mutedCymbal = percussionNote (map, cymbals, 2);
    const auto partOf = [] (int instrument) { return 24 + instrument; };
    if (r.w.style == 2 || r.w.style == 4)
    {
        for (const auto& span : r.spans)
        {
            const TickWindow w = spanWindow (r, span);
            if (w.empty())
                continue;
            const auto inWindow = [&] (const Note& n) { return n.start >= w.from && n.start < w.to; };
            if (span.level == 2)
            {
                bool first = true;
                std::erase_if (r.part (partOf (tamTam)),
                               [&] (const Note& n)
                               {
                                   if (!inWindow (n))
                                       return false;
                                   // exchange returns true once, for the first stroke in the
                                   // section, which is kept; later ones are erased.
                                   return !std::exchange (first, false);
                               });
                continue;
            }
            for (int instrument : { bassDrum, piatti, tamTam })
                clearPartWindow (r.w.parts, partOf (instrument), w.from, w.to);
            std::erase_if (r.part (partOf (cymbals)), [&] (const Note& n)
                           { return inWindow (n) && n.pitch != mutedCymbal && !insideGrandPause (r, n.start); });
        }
        return;
    }
    for (const auto& span : r.spans)
    {
        const TickWindow w = spanWindow (r, span);
        if (w.empty())
            continue;
        const int32_t spacing = span.level < 2 ? 4 : 2;
        for (int instrument : { cymbals, piatti, tamTam })
        {
            // The last bar kept, with -1000 for none yet. At spacing 4, strokes in bars 8, 10, 12
            // and 13 leave those in 8 and 12. Further strokes in a kept bar stay, and the tam-tam
            // keeps only its first bar in the section.
            int32_t reference = -1000;
            std::erase_if (r.part (partOf (instrument)),
                           [&] (const Note& n)
                           {
                               if (n.start < w.from || n.start >= w.to || insideGrandPause (r, n.start) ||
                                   (instrument == cymbals && n.pitch == mutedCymbal))
                                   return false;
                               const int32_t a = barIndexAtTick (r.w.barMap, n.start);
                               if (a == reference)
                                   return false;
                               if (reference == -1000)
                               {
                                   reference = a;
                                   return false;
                               }
                               if (instrument == tamTam || a - reference < spacing)
                                   return true;
                               reference = a;
                               return false;
                           });
        }
    }
}

void writeBassDrumUnderBasses (RefinementState& r)
{
    if (r.w.parts.size() <= (size_t) bassDrumPart)
        return;
    const int32_t lastBar = (int32_t) r.w.barMap.barStarts.size() - 1;
    // Where each part has a note starting, kept as strokes are added.
    const auto startsOf = [] (const NoteList& notes)
    {
        std::set<int32_t> starts;
        for (const auto& n : notes)
            starts.insert (n.start);
        return starts;
    };
    std::set<int32_t> basses = startsOf (r.part (doubleBasses)), drum = startsOf (r.part (bassDrumPart));
    for (const auto& span : r.spans)
    {
        if (span.level >= 2)
            continue;
        // Tries every second bar from the section's start: 5 bars from bar 4 give 4, 6 and 8. A
        // stroke needs a bass note starting on the bar line and no bass drum there yet.
        for (int64_t bar = span.firstBar; bar < (int64_t) span.firstBar + span.bars && bar < lastBar; bar += 2)
        {
            const int32_t t = barStartTick (r.w.barMap, (int32_t) bar);
            if (basses.count (t) == 0 || drum.count (t) != 0)
                continue;
            const int part = addPercussionNote (r.w.parts, r.w.percussion, bassDrum, 0, t, r.w.ppq, 36);
            // The returned part number tells which set must learn the new start; without this a
            // later check on the same tick would miss it.
            if (part == bassDrumPart)
                drum.insert (t);
            if (part == doubleBasses)
                basses.insert (t);
        }
    }
}

void writeSubitoPiano (RefinementState& r)
{
    const int32_t den = r.w.melody.timeDen < 2 ? 1 : r.w.melody.timeDen;
    // At ppq 480 a beat is 480 ticks over 4 and 240 over 8.
    const int32_t beat = std::max (1, 4 * r.w.ppq / den);
    // Only starts are tested, so notes held over from the loud section last into the cleared beat.
    // Parts 11 to 16 are left untouched.
    for (int32_t x : r.subitoTicks)
        for (int part = 0; part < (int) r.w.parts.size(); ++part)
            if (part < 11 || part > 16)
                std::erase_if (r.part (part),
                               [&] (const Note& n) { return n.start >= x && (int64_t) n.start < (int64_t) x + beat; });
}
