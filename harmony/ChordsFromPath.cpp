#include "harmony/ChordsFromPath.h"

#include "harmony/HarmonicHelpers.h"

ChordList buildChordsFromPath (const HarmonicSlotList& slots, const std::vector<CandidateList>& lists,
                               const std::vector<int32_t>& path, int32_t, bool, int32_t, const NoteList&, int32_t,
                               int32_t)
{
    ChordList chords;
    chords.reserve (slots.size());
    for (size_t j = 0; j < slots.size(); ++j)
    {
        const auto& s = slots[j];
        const auto& list = lists[j];
        const auto& c = list[(size_t) path[j]];
        Chord chord = initChord();
        chord.root = c.root;
        chord.minor = c.minor;
        chord.start = s.start;
        chord.length = s.length;
        chord.pedal = s.pedal;
        chord.bass = s.bass >= 0 ? s.bass : -1;
        chord.thirdInBass = s.thirdInBass;
        chord.applied = c.kind == 2;
        chord.fifthInterval = c.fifthInterval;
        chord.seventhInterval = c.seventhInterval;
        chord.planned = s.root >= 0 && !s.thirdInBass && !s.patternFixed;
        chord.dominant = c.dominant || (!c.minor && c.root == pc12 (s.key + 7));
        chords.push_back (chord);
    }
    return chords;
}

void applyStylePasses (ChordList&, const HarmonicSlotList&, const FormPlan&, const NoteList&, int32_t, int32_t, int32_t,
                       int32_t, int32_t)
{
}
