/*
 * Builds the program's MIDI exports from the processor's state: the whole orchestra with a second
 * version without the melody, one single part, or the base melody. Each export checks that there
 * are notes, prepares settings and names, and hands them to writeMidiFile. Its path is stored in
 * the processor only after the write succeeds, so a failed export leaves the earlier path in
 * place.
 */
#include "export/MidiExports.h"

#include "export/ExportFolder.h"
#include "export/ExportSettings.h"
#include "export/MidiFileWriter.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "orchestration/score/ForegroundShaping.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

std::vector<std::string> translatedPartNames (size_t count)
{
    std::vector<std::string> names;
    names.reserve (count);
    for (size_t i = 0; i < count; ++i)
        names.push_back (partLabel ((int) i).toStdString());
    return names;
}

namespace
{
bool anyNotes (const std::vector<NoteList>& parts)
{
    return std::any_of (parts.begin(), parts.end(), [] (const NoteList& l) { return !l.empty(); });
}
} // namespace

bool exportOrchestraMidi (CantabelProcessor& p)
{
    // Cleared before the first early return, so a failure from an earlier export is not reported
    // again.
    p.withoutMelodyMidiFailed = false;
    if (!anyNotes (p.parts))
        return false;
    const auto names = translatedPartNames ((size_t) partCount);
    auto settings = buildExportSettings (p, "Cantabel");
    // The chord track is written only when chords are in the settings.
    if (p.bounce.bounceAcordes)
        settings.chords = p.chords;

    const auto folder = exportFolder();
    const auto full = folder.getChildFile ("orquesta.mid");
    // Written again on every "Generar": not worth a wait for the disk.
    if (!writeMidiFile (full, p.parts, names, p.partControllers, settings, ReplaceDurability::regenerable))
        return false;
    p.lastOrchestraMidiFile = full.getFullPathName();

    // The second file shares everything but the chords and the melody lines; settings itself keeps
    // its chords.
    auto withoutMelody = settings;
    withoutMelody.chords.clear();
    // A division below 1 becomes 480, the value midiFileBytes also falls back on, so both work on
    // the same tick grid.
    const auto parts =
        withoutMelodyDoublings (p.parts, settings.barStarts, settings.division < 1 ? 480 : settings.division);
    // The piece is in the first file: a second one held open by a DAW only
    // costs itself, and the callers say so.
    p.withoutMelodyMidiFailed = !writeMidiFile (folder.getChildFile ("orquesta_sin_melodia.mid"), parts, names,
                                                p.partControllers, withoutMelody, ReplaceDurability::regenerable);
    return true;
}

bool exportPartMidiFile (CantabelProcessor& p, int part)
{
    if (part < 0 || part >= (int) p.parts.size() || p.parts[(size_t) part].empty())
        return false;
    // The other parts stay as empty lists so that the index still matches names, controllers and
    // channels. Part 12 remains at index 12 and goes to pista_13.mid.
    std::vector<NoteList> parts (p.parts.size());
    parts[(size_t) part] = p.parts[(size_t) part];
    std::vector<ControllerList> controllers (p.parts.size());
    // The controller list may be shorter than the parts; the part then goes out without
    // controllers.
    if (part < (int) p.partControllers.size())
        controllers[(size_t) part] = p.partControllers[(size_t) part];
    const auto names = translatedPartNames (p.parts.size());

    auto settings = buildExportSettings (p, partLabel (part).toStdString());
    settings.fullOrchestra = false;
    const auto file = exportFolder().getChildFile ("pista_" + juce::String (part + 1) + ".mid");
    if (!writeMidiFile (file, parts, names, controllers, settings))
        return false;
    p.lastPartMidiFile = file.getFullPathName();
    return true;
}

bool exportBaseMelodyMidi (CantabelProcessor& p)
{
    if (p.melody.notes.empty())
        return false;
    // A copy, since the part numbers change below and the processor's melody must keep its own.
    NoteList notes = p.melody.notes;
    // The list is written at index 0, and the channel table is indexed by part, so the notes must
    // carry part 0.
    for (auto& n : notes)
        n.part = 0;
    const auto settings = makeExportSettings (p, tr ("Melodia base"));
    const auto file = exportFolder().getChildFile ("melodia_base.mid");
    if (!writeMidiFile (file, { notes }, { "Base" }, {}, settings))
        return false;
    // Shares this field with exportPartMidiFile: the latest of the two exports wins.
    p.lastPartMidiFile = file.getFullPathName();
    return true;
}
