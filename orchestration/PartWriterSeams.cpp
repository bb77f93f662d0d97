// Stand-ins for the writers and passes of the part writer that are not
// written yet, and for the harmoniser and the melodic development it needs
// to run at all. The writers and passes leave the parts as they are; the
// melody guide is the melody itself and the harmony the plainest there is.

#include "form/ScaleType.h"
#include "harmony/HarmonizeMelody.h"
#include "orchestration/MelodicDevelopment.h"
#include "orchestration/PartWriterStages.h"
#include "orchestration/PartsBarsSections.h"
#include "orchestration/PitchPlacement.h"

#include "model/PartCatalogue.h"

// Stand-in: the local tonic triad on every bar.
ChordList harmonizeMelody (const Melody& melody, int32_t, int32_t key, const FormPlan& plan)
{
    ChordList chords;
    if (melody.notes.empty())
        return chords;
    const BarMap map = buildBarMap (plan, melody.ppq, melody.timeNum, melody.timeDen);
    for (size_t bar = 0; bar < map.barStarts.size(); ++bar)
    {
        const int section = sectionIndexOfBar (plan, (int) bar);
        const int offset = plan.sections.empty() ? 0 : plan.sections[(size_t) section].keyOffset;
        Chord c = initChord();
        c.root = pitchClassOf (key + offset);
        c.minor = isMinorScale (melody.scale);
        c.start = map.barStarts[bar];
        c.length = map.barLengths[bar];
        chords.push_back (c);
    }
    return chords;
}

// Stand-in: the melody once through, as a literal form takes it.
NoteList developMelody (const Melody& melody, const FormPlan&, const BarMap&, int32_t, int32_t)
{
    NoteList line = melody.notes;
    sortByStart (line);
    for (auto& n : line)
        n.part = melodyGuidePart;
    return line;
}

void writeStringsAndHarp (PartWriterState&, const ChordContext&) {}
void writeChoraleChord (PartWriterState&, const ChordContext&) {}
void writePianoTexture (PartWriterState&, const ChordContext&) {}
void writeWindsAndHorns (PartWriterState&, const ChordContext&) {}
void writePercussionLayers (PartWriterState&, const ChordContext&) {}
void writeBrassAndHarpArpeggio (PartWriterState&, const ChordContext&) {}
void writeTimpaniAndDrums (PartWriterState&, const ChordContext&) {}
void writeRemainingPercussion (PartWriterState&, const ChordContext&) {}

void writeSuspensionChains (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, int) {}
void writeSuspensions (std::vector<NoteList>&, const ChordList&, const BarMap&, const FormPlan&, Style, int,
                       std::vector<SuspensionRecord>&)
{
}
void writeLineCliche (std::vector<NoteList>&, const ChordList&, const BarMap&, const FormPlan&, Style, int) {}
void silenceTransitionEnds (std::vector<NoteList>&, const FormPlan&, const BarMap&, int) {}
void holdCadentialDominant (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, int) {}
void writeFinalChord (std::vector<NoteList>&, const ChordList&, const BarMap&, Style, const PercussionMap&, int, int,
                      bool)
{
}

void buildThemeVariations (NoteList&, const FormPlan&, const BarMap&, int, const Melody&, bool) {}
void addChoralePassingTones (PartWriterState&) {}
void repitchTimpani (std::vector<NoteList>&, const std::array<int, 4>&) {}
void writeMelodyDoublings (PartWriterState&) {}
void writeCounterLines (PartWriterState&) {}
void refineParts (PartWriterState&) {}
