/*
 * Brings a project's settings into the ranges the rest of the program works with, changing them in
 * place. Most values move to the nearest limit, while a few fall back to a value meaning none.
 * Order matters where one limit depends on another setting.
 */
#include "model/ProjectState.h"

#include "form/FormTemplates.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
void clampNotes (NoteList& notes)
{
    for (auto& n : notes)
    {
        n.pitch = std::clamp (n.pitch, 0, 127);
        n.velocity = std::clamp (n.velocity, 0, 127);
        n.start = std::max (n.start, 0);
        // At least one tick, so that no note ends where it starts.
        n.length = std::max (n.length, 1);
    }
}

void clampSection (Section& s)
{
    // The plan reader's own limit: a form taken from a long melody keeps its
    // length, so the edit still matches the melody after reopening.
    s.bars = std::clamp (s.bars, 1, maxSectionBars);
    s.keyOffset = std::clamp (s.keyOffset, -12, 12);
    s.level = std::clamp (s.level, 0, 2);
    // Falls back to -1, no solo, as the nearest valid part would be an arbitrary choice.
    if (s.soloPart < 0 || s.soloPart >= partCount)
        s.soloPart = -1;
    s.dynamics = std::clamp (s.dynamics, 0, 6);
    // Zero or less becomes 0, the mark for no tempo of its own; otherwise 20 becomes 40 and 300
    // becomes 240.
    s.tempo = s.tempo <= 0 ? 0 : std::clamp (s.tempo, 40, 240);
    s.meterNum = std::clamp (s.meterNum, 0, 32);
    s.meterDen = std::clamp (s.meterDen, 0, 32);
}
} // namespace

void clampProjectSettings (CantabelProcessor& p)
{
    p.style = std::clamp (p.style, 0, styleCount - 1);
    // Counted after the style is clamped, since the style decides which templates exist. With no
    // templates the index becomes 0.
    const int templates = (int) templatesForStyle (p.style).size();
    p.structure = std::clamp (p.structure, 0, std::max (0, templates - 1));

    p.textureTarget = std::clamp (p.textureTarget, -1, 2);
    p.tempo = std::clamp (p.tempo, 40, 240);
    p.key = std::clamp (p.key, -1, 11);
    p.midiInputTrack.store (std::clamp (p.midiInputTrack.load(), 0, partCount - 1));

    // Without variations both limits are -1, so none is active.
    p.activeVariation = std::clamp (p.activeVariation, -1, p.variations.size() - 1);
    p.variations.active = p.activeVariation;

    auto& m = p.melody;
    if (m.ppq <= 0)
        m.ppq = 480;
    m.beats = std::max (m.beats, 1);
    m.timeNum = std::clamp (m.timeNum, 1, 32);
    m.timeDen = std::clamp (m.timeDen, 1, 32);
    m.scale = std::clamp (m.scale, 0, 12);
    // Wraps into one octave, 14 becoming 2; any negative root becomes -1.
    m.root = m.root < 0 ? -1 : m.root % 12;

    // Imported tracks and variations are held to the same ranges as the
    // parts: they are played and exported the same way.
    clampNotes (m.notes);
    for (auto& theme : m.themes)
        clampNotes (theme);
    for (auto& notes : p.parts)
        clampNotes (notes);
    for (auto& track : p.importedParts)
        clampNotes (track.notes);
    for (auto& variation : p.variations.parts)
        for (auto& notes : variation)
            clampNotes (notes);

    for (auto& s : p.formEdit.sections)
        clampSection (s);
    // An edited form without sections cannot be the active one.
    if (p.formEdit.sections.empty())
        p.formEditActive = false;

    for (int part = 0; part < partCount; ++part)
        p.setPartArticulationCode (part, std::clamp (p.sampler.partArticulation (part), 0, 7));
}
