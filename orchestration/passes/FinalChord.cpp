/*
 * Closes the piece on the last chord in the list. For a part with notes sounding in the last two
 * bars, the code takes the latest of them as pitch reference and the mean velocity of them all as
 * loudness, empties the last bar, and appends one new note there. Pitched parts get a nearby chord
 * tone, percussion a note from the percussion map. Reference and mean have to be read before the
 * last bar is emptied, because notes of that bar count towards both.
 */
#include "harmony/ChordVoicing.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Parts listed here end on the root even when the third or fifth lies nearer.
bool playsRoot (int part)
{
    switch (part)
    {
    case 3:
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
    case 16:
    case 17:
    case 20:
        return true;
    default:
        return false;
    }
}

bool ringsThroughLastBar (int part)
{
    return part == 30 || part == 32 || part == 33 || part == 35; // crash, cymbals, piatti, tam-tam
}

// Root, third or fifth, whichever lies nearest the part's last pitch; the
// root on a tie.
int finalPitch (int part, int from, const ChordTones& tones)
{
    // A part without a catalogue entry is placed between 24 and 103.
    const PartInfo* info = partInfo (part);
    const int low = info != nullptr ? info->lowNote : 24;
    const int high = info != nullptr ? info->highNote : 103;
    const int root = nearestPitchOfClass (tones.root, from, low, high);
    if (playsRoot (part))
        return root;
    const int third = nearestPitchOfClass (tones.third, from, low, high);
    const int fifth = nearestPitchOfClass (tones.fifth, from, low, high);
    const int dr = std::min (99, std::abs (root - from));
    const int dt = std::abs (third - from);
    const int df = std::abs (fifth - from);
    // Both comparisons are strict, which is what gives the root its ties. From pitch 62 over C
    // major, 60 and 64 are both two semitones away, so the part ends on 60.
    if (df < dr && df < dt)
        return fifth;
    return dt < dr ? third : root;
}
} // namespace

// Every part that plays in the last two bars ends on one note of the last
// chord over the last bar.
void writeFinalChord (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style,
                      const PercussionMap& percussion, int endingKind, int ppq, bool literal)
{
    const int32_t bars = (int32_t) barMap.barStarts.size();
    // Ending kind 2 keeps the parts as written. With fewer than two bars there is no bar before
    // the last to read from.
    if (endingKind == 2 || bars < 2 || chords.empty())
        return;
    const int32_t b = barStartTick (barMap, bars - 1);
    const int32_t d = barStartTick (barMap, bars - 2);
    const int32_t c = (int32_t) std::min<int64_t> ((int64_t) b + barLengthAt (barMap, bars - 1), INT32_MAX);
    const int32_t unit = std::max (1, ppq / 2);
    const ChordTones tones = chordTones (chords.back());

    for (int p = 0; p < (int) parts.size(); ++p)
    {
        if (p == melodyGuidePart && literal)
            continue;
        auto& notes = parts[(size_t) p];
        const Note* last = nullptr;
        int64_t sum = 0, count = 0;
        // This tests for overlap, so a note begun earlier that still rings past the start of the
        // second-to-last bar counts too.
        for (const auto& n : notes)
            if (n.start < c && (int64_t) n.start + n.length > d)
            {
                if (last == nullptr || n.start >= last->start)
                    last = &n;
                sum += n.velocity;
                ++count;
            }
        if (last == nullptr)
            continue;
        // Copied by value, because the erase below can move or remove the note that the pointer
        // refers to.
        const Note e = *last;
        const int32_t g = (int32_t) std::clamp<int64_t> (sum / count, 40, 120);

        std::erase_if (notes, [b] (const Note& n) { return n.start >= b; });
        // Notes held over the bar line are cut there: one starting 100 ticks before it with length
        // 300 keeps 100.
        for (auto& n : notes)
            if ((int64_t) n.start + n.length > b)
                n.length = std::max (1, b - n.start);

        Note chordNote{ 0, b, c - b, g, p, articulationAuto };
        if (!isPercussionPart (p))
        {
            chordNote.pitch = finalPitch (p, e.pitch, tones);
            if (endingKind == 1)
            {
                chordNote.length = std::min (c - b, unit);
                chordNote.velocity = std::min (127, g + 12);
            }
        }
        else
        {
            chordNote.velocity = std::min (120, g + 10);
            // Parts that do not ring get a short stroke, an eighth of the bar unless the ending is
            // kind 1: 240 ticks in a bar of 1920.
            if (!ringsThroughLastBar (p))
                chordNote.length = endingKind == 1 ? unit : std::max (1, (c - b) / 8);
            chordNote.pitch = percussionNote (percussion, p - firstPercussionPart, 1);
        }
        chordNote.length = std::max (1, chordNote.length);
        notes.push_back (chordNote);
    }
}
