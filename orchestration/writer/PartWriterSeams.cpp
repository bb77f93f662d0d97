// Stand-ins for the writers and passes of the part writer that are not
// written yet. They leave the parts as they are.

#include "orchestration/writer/PartWriterStages.h"

void writeSuspensionChains (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, int) {}
void writeLineCliche (std::vector<NoteList>&, const ChordList&, const BarMap&, const FormPlan&, Style, int) {}
void silenceTransitionEnds (std::vector<NoteList>&, const FormPlan&, const BarMap&, int) {}
void holdCadentialDominant (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, int) {}
void writeFinalChord (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, const PercussionMap&, int, int,
                      bool)
{
}

void refineParts (PartWriterState&) {}
