// Stand-ins for the writers and passes of the part writer that are not
// written yet. They leave the parts as they are.

#include "orchestration/writer/BandComping.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"

void writeWindsAndHorns (PartWriterState&, const ChordContext&) {}
void writeBrassAndHarpArpeggio (PartWriterState&, const ChordContext&) {}

void writeSuspensionChains (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, int) {}
void writeLineCliche (std::vector<NoteList>&, const ChordList&, const BarMap&, const FormPlan&, Style, int) {}
void silenceTransitionEnds (std::vector<NoteList>&, const FormPlan&, const BarMap&, int) {}
void holdCadentialDominant (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, int) {}
void writeFinalChord (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, const PercussionMap&, int, int,
                      bool)
{
}

// Until the doublings are written, only their band-line step runs.
void writeMelodyDoublings (PartWriterState& s)
{
    writeBandComping (s.parts, s.chords, s.barMap, s.style, s.ppq, sectionLevelsByBar (s.plan, s.barMap));
}
void writeCounterLines (PartWriterState&) {}
void refineParts (PartWriterState&) {}
