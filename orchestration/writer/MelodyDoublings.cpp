// The melody given to its lead instruments, and the wind lines derived from
// parts already written: clarinets, tuba, bass clarinet, celesta and organ.

#include "orchestration/passes/PartCleanup.h"
#include "form/SectionRoles.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/BandComping.h"
#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/WindWriting.h"

#include <algorithm>

namespace
{
constexpr int flutes = 0, clarinets = 2, trumpets = 5, trombones = 6, tuba = 7, violinsI = 11, cellos = 14, violas = 13,
              piccolo = 19, bassClarinet = 20, celesta = 21, organ = 22, altoSax = 36, tenorSax = 37, guitar = 39,
              cornet = 42;
// Used as an end tick beyond the music. At 2^30 it is half the int range, so adding a bar or a
// note length to it does not overflow.
constexpr int wholePiece = 1 << 30;

const NoteList& line (const PartWriterState& s)
{
    return s.parts[(size_t) melodyGuidePart];
}

int levelAtTick (const PartWriterState& s, int tick)
{
    return sectionLevelAtBar (s.plan, barIndexAtTick (s.barMap, tick));
}

NoteList phrasesOf (const PartWriterState& s, const NoteList& source, int from, int to, int base, int low, int high,
                    bool drop)
{
    return copyPhrasesIntoRange (source, from, to, base, low, high, drop, s.barMap, s.ppq);
}

void placeInPart (NoteList& notes, int part)
{
    for (auto& n : notes)
        n.part = part;
}

// The part's own notes moved by the base into low..high, those that fit.
void refoldOwnPhrases (PartWriterState& s, int part, int base, int low, int high)
{
    auto& notes = s.parts[(size_t) part];
    // The part is both source and target; the new list is complete before it replaces the old one.
    notes = phrasesOf (s, notes, 0, wholePiece, base, low, high, true);
}

// In the A A B A jazz form the trumpets take the tune in the later A's, the
// last one loudest while the alto saxophone rests.
void writeShoutChoruses (PartWriterState& s)
{
    const auto repeats = laterRepeatsOfOpeningSection (s.plan);
    for (size_t k = 0; k < repeats.size(); ++k)
    {
        const size_t section = (size_t) repeats[k];
        if (section >= s.plan.sections.size())
            continue;
        // Bars before the section: with three sections of 8 bars ahead of it, the section at index
        // 3 starts at bar 24.
        int first = 0;
        for (size_t i = 0; i < section; ++i)
            first += s.plan.sections[i].bars;
        const int from = barStartTick (s.barMap, first);
        const int to = barStartTick (s.barMap, first + s.plan.sections[section].bars);
        const bool last = k + 1 == repeats.size();
        const auto inside = [from, to] (const Note& n) { return n.start >= from && n.start < to; };
        // The alto saxophone must already hold its melody when this runs, or the notes removed
        // here would be written back afterwards.
        if (last)
            std::erase_if (s.parts[(size_t) altoSax], inside);
        auto& part = s.parts[(size_t) trumpets];
        // The trumpets' own notes in the section go first, so they do not sound against the tune.
        std::erase_if (part, inside);
        for (auto n : phrasesOf (s, line (s), from, to, 0, 58, 82, false))
        {
            // A fixed velocity replaces the melody's own shading for the whole section.
            n.velocity = last ? 96 : 84;
            n.part = trumpets;
            part.push_back (n);
        }
        sortByStart (part);
    }
}

// Chooses the lead by style; styles not listed add no lead here. Each call replaces the part's
// earlier contents.
void writeLeadDoublings (PartWriterState& s)
{
    switch (s.style)
    {
    case 9:
    case 22:
        replacePartWithMelody (s, trumpets, 55, 82, 98);
        replacePartWithMelody (s, flutes, 24, 108, 88);
        // Done in two steps: the wide range above takes the tune near its own register, then this
        // lifts it an octave, so 72 aims at 84, and drops what does not fit 67 to 96. The piccolo
        // below is lifted two octaves in the same way.
        refoldOwnPhrases (s, flutes, 12, 67, 96);
        if (s.style == 22)
        {
            replacePartWithMelody (s, piccolo, 24, 108, 80);
            refoldOwnPhrases (s, piccolo, 24, 74, 103);
            replacePartWithMelody (s, cornet, 52, 82, 94);
        }
        break;
    case 15:
        replacePartWithMelody (s, guitar, 52, 84, 96);
        break;
    case 17:
        replacePartWithMelody (s, altoSax, 49, 80, 92);
        // Must follow the line above, which fills the alto saxophone that the last shout chorus
        // silences.
        writeShoutChoruses (s);
        break;
    case 18:
        replacePartWithMelody (s, tenorSax, 44, 76, 94);
        break;
    case 20:
        replacePartWithMelody (s, altoSax, 49, 80, 96);
        break;
    case 21:
        replacePartWithMelody (s, trumpets, 55, 82, 98);
        break;
    default:
        break;
    }
}

// Quiet sections double the violas, the others the melody an octave down;
// the chorale only the violas, the march bands only the melody.
void writeClarinets (PartWriterState& s)
{
    // Collected in a separate list because violas and melody each add notes, and the clarinets'
    // old contents are then replaced as a whole.
    NoteList out;
    if (s.style != 9 && s.style != 22)
        for (auto n : s.parts[(size_t) violas])
            if (s.style == 0 || levelAtTick (s, n.start) == 0)
            {
                // Violas reach below the clarinets' lowest note, 52.
                n.pitch = foldIntoRange (n.pitch, 52, 91);
                n.part = clarinets;
                out.push_back (n);
            }
    if (s.style != 0)
    {
        // Marches take the melody at pitch in every section; the other styles take it an octave
        // down and leave out phrases' notes that do not fit.
        const bool march = s.style == 9 || s.style == 22;
        const NoteList melody = march ? phrasesOf (s, line (s), 0, wholePiece, 0, 55, 84, false)
                                      : phrasesOf (s, line (s), 0, wholePiece, -12, 52, 84, true);
        // Level 0 is served by the violas above and level 1 upwards by the melody, so outside the
        // marches no section gets both.
        for (auto n : melody)
            if (march || levelAtTick (s, n.start) >= 1)
            {
                // Softer than the lead, but no lower than 40: 92 becomes 78, and 50 becomes 40.
                n.velocity = std::max (40, n.velocity - 14);
                n.part = clarinets;
                out.push_back (n);
            }
    }
    sortByStart (out);
    s.parts[(size_t) clarinets] = std::move (out);
}

// The tuba takes the trombones' chord roots an octave down.
void writeTuba (PartWriterState& s)
{
    NoteList added;
    for (const auto& n : s.parts[(size_t) trombones])
    {
        // A note before the first chord gets that first chord, and the comparison of starts then
        // rejects it. Only trombone notes starting exactly with a chord pass.
        const Chord* chord = chordAtOrFirst (s.chords, n.start);
        if (chord == nullptr || chord->start != n.start)
            continue;
        Note t = n;
        // The pitch class comes from the trombone note, not from the chord: a trombone at 48 aims
        // at 36.
        t.pitch = nearestPitchOfClass (pitchClassOf (n.pitch), n.pitch - 12, 28, 55);
        t.velocity = std::max (40, n.velocity - 6);
        t.part = tuba;
        t.articulation = articulationAuto;
        added.push_back (t);
    }
    auto& part = s.parts[(size_t) tuba];
    // Added to what the tuba already plays, not put in its place.
    part.insert (part.end(), added.begin(), added.end());
}

// Adds soft colours from finished parts: cellos to the bass clarinet, the melody to the celesta,
// and chords to the organ. It appends, so running it twice would double the notes.
void writeColourLines (PartWriterState& s)
{
    if (s.style == 2 || s.style == 3 || s.style == 4 || s.style == 8)
        for (auto n : s.parts[(size_t) cellos])
        {
            n.pitch = foldIntoRange (n.pitch, 36, 62);
            n.velocity = std::max (40, n.velocity - 12);
            n.part = bassClarinet;
            s.parts[(size_t) bassClarinet].push_back (n);
        }
    if (s.style == 3 || s.style == 4)
    {
        const NoteList& melody = line (s);
        // Takes every second melody note by its place in the list. The count runs on through
        // louder sections, so skipping those does not change which notes are chosen.
        for (size_t i = 0; i < melody.size(); i += 2)
        {
            Note n = melody[i];
            if (levelAtTick (s, n.start) > 1)
                continue;
            n.pitch = foldIntoRange (n.pitch + 12, 72, 96);
            n.velocity = std::max (36, n.velocity - 22);
            n.part = celesta;
            s.parts[(size_t) celesta].push_back (n);
        }
    }
    if (s.style == 8)
        for (const auto& chord : s.chords)
        {
            if (levelAtTick (s, chord.start) != 2)
                continue;
            const ChordTones t = chordTones (chord);
            // The three targets spread the chord with the third on top: G major gives 43, 50 and
            // 59.
            for (auto [pc, target] : { std::pair{ t.root, 43 }, std::pair{ t.fifth, 50 }, std::pair{ t.third, 57 } })
                writeNote (s, organ, nearestPitchOfClass (pc, target, 36, 72), chord.start, chord.length, 74);
        }
}
} // namespace

// A part number outside the list is ignored. The melody is copied in full before the part is
// overwritten, and each note gets the one given velocity in place of its own.
void replacePartWithMelody (PartWriterState& s, int part, int low, int high, int velocity)
{
    if (part < 0 || (size_t) part >= s.parts.size())
        return;
    NoteList notes = phrasesOf (s, line (s), 0, wholePiece, 0, low, high, false);
    for (auto& n : notes)
        n.velocity = std::clamp (velocity, 1, 127);
    placeInPart (notes, part);
    s.parts[(size_t) part] = std::move (notes);
}

// The order matters: leads are set first, and the tuba reads the trombones before writeBandComping
// is handed the parts. The colour lines come last and so see the cellos as that step leaves them.
void writeMelodyDoublings (PartWriterState& s)
{
    // The helpers index parts by fixed numbers without testing them. The highest is 42, so fewer
    // than 43 parts means nothing is written at all.
    if (s.parts.size() <= (size_t) organ || s.parts.size() <= (size_t) cornet)
        return;
    if (s.style != 0)
        replacePartWithMelody (s, violinsI, 55, 100, 92);
    writeLeadDoublings (s);
    writeClarinets (s);
    writeTuba (s);

    writeBandComping (s.parts, s.chords, s.barMap, s.style, s.ppq, sectionLevelsByBar (s.plan, s.barMap));

    writeColourLines (s);
}
