#include "harmony/SectionHarmonizer.h"

// The lattice search is not written yet: no chords, so the caller uses its
// rule-based chooser.
ChordList harmonizeSections (const NoteList&, const FormPlan&, const BarMap&, int32_t, int32_t, int32_t, int32_t,
                             int32_t, const std::vector<double>&, double)
{
    return {};
}
