// Stand-ins for generation stages that are not written yet. They pass on
// what they were given, or nothing; the harmony stand-in gives the plainest
// chords there are.
#include "orchestration/GenerationStages.h"

#include "form/ScaleType.h"
#include "orchestration/PartsBarsSections.h"
#include "orchestration/PitchPlacement.h"
#include "processor/CantabelProcessor.h"

// Stand-in until the harmoniser lands: the local tonic triad on every bar,
// so the part writer has chords to write under.
ChordList harmonizeMelody (const Melody& melody, Style, int32_t key, const FormPlan& plan)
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

// Every part plays every section, no reduced tail.
std::vector<SectionParts> planSectionParts (Style, const FormPlan& plan)
{
    SectionParts all;
    for (int p = 0; p < partCount; ++p)
        all.parts.push_back (p);
    return std::vector<SectionParts> (plan.sections.size(), all);
}

void applySectionDynamics (std::vector<NoteList>&, const FormPlan&, const BarMap&) {}

void foldPartsIntoRange (std::vector<NoteList>&, const PartRanges&) {}

OrchestrationScore scoreOrchestration (const std::vector<NoteList>&, Style, const FormPlan&, int32_t, int32_t, int32_t)
{
    return {};
}

std::vector<ControllerList> renderPerformance (std::vector<NoteList>& parts, Style, const FormPlan&, int32_t, int32_t,
                                               int32_t, int32_t, const std::array<int32_t, partCount>&)
{
    return std::vector<ControllerList> (parts.size());
}

std::string buildGenerationReport (const CantabelProcessor&, double)
{
    return {};
}
