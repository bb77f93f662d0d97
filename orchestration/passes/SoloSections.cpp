// Sections that give the stage to one voice: a solo part over a thin
// accompaniment, an opening played by the part that doubles the melody, and
// a cadenza in violins I.

#include "form/Style.h"
#include "model/Hash.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/NotesByTime.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace
{
constexpr int violinsI = 11, violinsII = 12, violas = 13, cellos = 14, doubleBasses = 15;

// Ticks of one beat as the time signature's lower number names it: with 480 ticks per quarter and
// timeDen 8 this is 240. The floor of 1 keeps the division by the beat in accompanySolo valid.
int32_t beatLength (const RefinementState& r)
{
    const int32_t den = r.w.melody.timeDen < 2 ? 1 : r.w.melody.timeDen;
    return std::max (1, 4 * r.w.ppq / den);
}

std::vector<int32_t> pitchesOverlapping (const NotesByTime& line, int64_t from, int64_t to)
{
    std::vector<int32_t> pitches;
    line.forEachOverlapping (from, to, [&] (const Note& n) { pitches.push_back (n.pitch); });
    return pitches;
}

// Goes by the start tick alone: a note that begins before the window and rings into it stays.
void eraseStartingIn (NoteList& notes, int32_t from, int32_t to)
{
    std::erase_if (notes, [&] (const Note& n) { return n.start >= from && n.start < to; });
}

// When this is false the section stays bare, because writeSoloSections has already erased the
// other parts.
bool accompaniesSolo (Style style, int solo)
{
    return !isPopularStyle (style) && style != 12 && style != 13 && style != 14 && solo != 9 && solo != 10 &&
           !isPercussionPart (solo);
}

// For each chord, cut to the section, an inner part holds the third and fifth softly below the
// solo while a bass part plays short notes on the strong beats. Both parts are chosen so that
// neither is the solo part itself.
void accompanySolo (RefinementState& r, int solo, int32_t a, int32_t b)
{
    // The cellos stop at their own lowest note when they take the bass line.
    const int bass = solo == doubleBasses ? cellos : doubleBasses;
    const int bassLow = bass == cellos ? 36 : 28;
    const int inner = solo == violas ? violinsII : violas;
    const int innerLow = solo == violas ? 55 : 48;
    const NotesByTime line ({ &r.part (solo), &r.melody() });
    const int32_t beat = beatLength (r);

    for (const auto& chord : r.w.chords)
    {
        const int32_t w0 = std::max (a, chord.start);
        const int32_t w1 = (int32_t) std::min<int64_t> (b, (int64_t) chord.start + chord.length);
        if (w0 >= w1)
            continue;
        const auto heard = pitchesOverlapping (line, w0, w1);
        // The inner notes stay at least 8 semitones under the lowest pitch heard during the chord:
        // a lowest pitch of 67 gives a top of 59. With nothing heard, top is 119 and only the aim
        // of 60 below holds the notes down.
        const int top = (heard.empty() ? 127 : *std::min_element (heard.begin(), heard.end())) - 8;
        const ChordTones tones = chordTones (chord);
        for (int pc : { tones.third, chordFifthPitchClass (chord) })
        {
            // If top falls under innerLow, the search range shrinks to the single pitch innerLow,
            // and the test on the next line then rejects it. A lowest heard pitch of 52 gives top
            // 44, so nothing is written over an innerLow of 48.
            const int x = nearestPitchOfClass (pc, std::min (top, 60), innerLow, std::max (innerLow, top));
            if (pitchClassOf (x) == pc && x >= innerLow && x <= top && farFromAll (heard, x, 4))
                writeNote (r.w, inner, x, w0, w1 - w0, 48);
        }

        const int bassPc = chord.bass >= 0 ? pitchClassOf (chord.bass) : tones.root;
        const int y = nearestPitchOfClass (bassPc, 40, bassLow, 55);
        // Starts with the bar that contains w0, which may begin before the chord. Its beats ahead
        // of w0 are skipped below, so a chord that enters on beat two of a four-beat bar gets its
        // first bass note on beat three.
        for (int32_t bar = barIndexAtTick (r.w.barMap, w0); bar < (int32_t) r.w.barMap.barStarts.size(); ++bar)
        {
            const int64_t barStart = barStartTick (r.w.barMap, bar);
            if (barStart >= w1)
                break;
            const int32_t length = barLengthAt (r.w.barMap, bar);
            const bool fourBeats = length / beat == 4;
            // Beat one is tried in every bar, beat three only in bars of four beats. A 6/8 bar
            // counts six beats here and gets just the downbeat.
            for (int k = 0; k == 0 || (fourBeats && k == 2); k += 2)
            {
                const int64_t t = barStart + (int64_t) k * beat;
                if (t < w0 || t >= w1)
                    continue;
                // Half a beat at most, cut where the chord or section ends. A beat of one tick
                // would give a length of 0, which the next test skips.
                const int32_t u = (int32_t) std::min<int64_t> (w1 - t, beat / 2);
                if (u < 1 || !farFromAll (pitchesOverlapping (line, t, t + u), y, 4))
                    continue;
                Note n{ y, (int32_t) t, u, 58, bass, articulationStaccato };
                r.part (bass).push_back (n);
            }
        }
    }
    // The new notes were appended behind notes of later sections, so both parts need sorting
    // again.
    sortByStart (r.part (bass));
    sortByStart (r.part (inner));
}

std::string squeezedLowerCase (const std::string& name)
{
    std::string out;
    // The character is read as unsigned because tolower is undefined for negative values other
    // than EOF.
    for (unsigned char c : name)
        if (c != ' ')
            out.push_back ((char) std::tolower (c));
    return out;
}
} // namespace

void writeSoloSections (RefinementState& r)
{
    for (size_t i = 0; i < r.w.plan.sections.size() && i < r.spans.size(); ++i)
    {
        const int solo = r.w.plan.sections[i].soloPart;
        if (solo < 0 || solo >= (int) r.w.parts.size())
            continue;
        const int32_t a = r.spans[i].start, b = r.spans[i].end;
        if (a >= b)
            continue;
        // Erasing has to come before accompanySolo, or it would take the new accompaniment away as
        // well.
        for (int part = 0; part < (int) r.w.parts.size(); ++part)
            if (part != solo && part != melodyGuidePart)
                eraseStartingIn (r.part (part), a, b);
        if (accompaniesSolo (r.w.style, solo))
            accompanySolo (r, solo, a, b);
    }
}

// Thins the first four bars of the first section with melody notes down to the one part that
// already doubles the melody there. Nothing is composed: if no part follows the melody closely
// enough, the music stays as it is.
void writeOpeningSolo (RefinementState& r)
{
    if (r.w.parts.size() <= 16)
        return;
    const NoteList& melody = r.melody();
    const uint32_t h = foldPitches (53u, melody);
    size_t opening = r.spans.size();
    // The value r.spans.size() stands for not found, and the loop stops at the first span where a
    // melody note starts.
    for (size_t i = 0; i < r.spans.size() && opening == r.spans.size(); ++i)
        if (!notesStartingIn (melody, r.spans[i].start, r.spans[i].end).empty())
            opening = i;
    if (opening == r.spans.size())
        return;
    const SectionSpan& span = r.spans[opening];
    if (spanHasSolo (r, opening) || span.level > 1 || span.bars <= 7 || hashNoise (h, 59, 0) >= 1.0 / 3.0)
        return;
    const int32_t a = span.start, c = barStartTick (r.w.barMap, span.firstBar + 4);
    const NoteList heard = notesStartingIn (melody, a, c);
    if (heard.empty())
        return;

    // The strict comparison below gives a tie to the lower part index, and a part without matches
    // cannot win. A match needs the same start tick and pitch class, so doubling in another octave
    // counts.
    int winner = -1;
    int64_t best = 0;
    for (int part = 0; part < (int) r.w.parts.size(); ++part)
    {
        if (part == melodyGuidePart || isPercussionPart (part))
            continue;
        int64_t count = 0;
        for (const auto& n : r.part (part))
            if (n.start >= a && n.start < c &&
                std::any_of (heard.begin(), heard.end(),
                             [&] (const Note& m)
                             { return m.start == n.start && pitchClassOf (m.pitch) == pitchClassOf (n.pitch); }))
                ++count;
        if (count > best)
            best = count, winner = part;
    }
    // The matches must reach 80 percent of the melody's notes: of 10 notes, 8 are enough and 7 are
    // not.
    if (winner < 0 || best * 10 < (int64_t) heard.size() * 8)
        return;
    for (int part = 0; part < (int) r.w.parts.size(); ++part)
        if (part != winner && part != melodyGuidePart)
            clearPartWindow (r.w.parts, part, a, c);
}

void writeCadenzaSections (RefinementState& r)
{
    if (r.w.parts.size() <= 11)
        return;
    for (size_t i = 0; i < r.w.plan.sections.size() && i < r.spans.size(); ++i)
    {
        const SectionSpan& span = r.spans[i];
        if (squeezedLowerCase (r.w.plan.sections[i].name).rfind ("cadenz", 0) != 0 || span.bars <= 1)
            continue;
        const int32_t s = span.start, s2 = barStartTick (r.w.barMap, span.firstBar + 1), e = span.end;
        for (int part = 0; part < (int) r.w.parts.size(); ++part)
        {
            if (part == melodyGuidePart)
                continue;
            NoteList& notes = r.part (part);
            const int32_t clearFrom = part == violinsI ? s : s2;
            std::erase_if (notes, [&] (const Note& n) { return n.start >= clearFrom && n.start < e; });
            // Notes that ring past the start of the second bar are cut there, or they would sound
            // on under the solo line.
            for (auto& n : notes)
                if (n.start < s2 && (int64_t) n.start + n.length > s2)
                    n.length = std::max (1, s2 - n.start);
        }
        for (const auto& m : notesStartingIn (r.melody(), s, e))
        {
            Note n = m;
            n.pitch = foldIntoRange (m.pitch, 62, 93);
            n.velocity = std::min (127, m.velocity + 6);
            n.part = violinsI;
            r.part (violinsI).push_back (n);
        }
        sortByStart (r.part (violinsI));
    }
}
