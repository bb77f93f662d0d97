#pragma once

// Runs the part writer's frame with the string, chorale and piano writers
// alone, and the textbook voice-leading checks the chorale tests read its
// output with.

#include "orchestration/writer/PartWriter.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <cstdlib>
#include <vector>

namespace cantabel::test
{
inline std::vector<NoteList> runChordWriters (const Melody& melody, const ChordList& chords, Style style,
                                              const FormPlan& plan, int key = 0)
{
    PartWriterSteps steps;
    steps.strings = writeStringsAndHarp;
    steps.chorale = writeChoraleChord;
    steps.piano = writePianoTexture;
    steps.choralePassingTones = addChoralePassingTones;
    return orchestratePartsWith (melody, chords, style, key, plan, defaultPercussionMap(), {}, steps);
}

// One value of every note, in list order.
template <typename Field> std::vector<int> eachNote (const NoteList& notes, Field field)
{
    std::vector<int> values;
    for (const auto& n : notes)
        values.push_back (field (n));
    return values;
}

inline std::vector<int> startsOf (const NoteList& notes)
{
    return eachNote (notes, [] (const Note& n) { return n.start; });
}

inline std::vector<int> lengthsOf (const NoteList& notes)
{
    return eachNote (notes, [] (const Note& n) { return n.length; });
}

inline std::vector<int> velocitiesOf (const NoteList& notes)
{
    return eachNote (notes, [] (const Note& n) { return n.velocity; });
}

inline std::vector<int> pitchClassesOf (const NoteList& notes)
{
    return eachNote (notes, [] (const Note& n) { return ((n.pitch % 12) + 12) % 12; });
}

// Parallel fifths or octaves as a harmony textbook counts them: both voices
// move the same way and stand a perfect fifth apart before and after, or a
// unison or octave apart before and after (compound intervals included). A
// fifth moving to an octave is not a parallel.
inline bool textbookParallel (int a1, int a2, int b1, int b2)
{
    if (a1 == a2 || b1 == b2 || (a2 > a1) != (b2 > b1))
        return false;
    const int before = std::abs (a1 - b1) % 12, after = std::abs (a2 - b2) % 12;
    return before == after && (before == 0 || before == 7);
}

struct ChoraleFaults
{
    int changes = 0;   // chord changes looked at
    int parallels = 0; // among alto, tenor and bass
    int bassTenor = 0; // of those, between bass and tenor
    int crossings = 0; // a lower voice at or above the one over it
};

// The voices at every chord start (violins II, violas, cellos), chord to chord.
inline ChoraleFaults choraleFaults (const std::vector<NoteList>& parts, const ChordList& chords)
{
    ChoraleFaults f;
    int previous[3] = { -1, -1, -1 };
    for (const auto& c : chords)
    {
        const int now[3] = { pitchSoundingAt (parts[12], c.start), pitchSoundingAt (parts[13], c.start),
                             pitchSoundingAt (parts[14], c.start) };
        if (now[0] < 0 || now[1] < 0 || now[2] < 0)
            continue;
        if (!(now[2] < now[1] && now[1] < now[0]))
            ++f.crossings;
        if (previous[0] >= 0)
        {
            ++f.changes;
            for (int x = 0; x < 3; ++x)
                for (int y = x + 1; y < 3; ++y)
                    if (textbookParallel (previous[x], now[x], previous[y], now[y]))
                    {
                        ++f.parallels;
                        if (x == 1 && y == 2)
                            ++f.bassTenor;
                    }
        }
        std::copy (now, now + 3, previous);
    }
    return f;
}
} // namespace cantabel::test
