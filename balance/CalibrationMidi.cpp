/*
 * Builds and writes the MIDI file that calibration plays: a common hit at tick 0, then one slot
 * per active track in layout order. Notes and markers both take their positions from slotStart, so
 * they agree as long as they receive the same layout and division. writeCalibrationMidi gathers
 * the project state, has the notes built, writes the file and records the layout in the project
 * after the write has succeeded.
 */
#include "balance/CalibrationMidi.h"

#include "balance/TrackLayoutState.h"
#include "export/ExportFolder.h"
#include "export/MidiExports.h"
#include "export/MidiFileWriter.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t calibrationVelocity = 80;
constexpr int32_t normal = 1;
constexpr int32_t staccato = 2;
// A slot is six beats, of which the notes fill at most four, leaving at least two beats for the
// sound to die away. At tempo 120 that is 3 s per slot with 1 s of rest.
constexpr int beatsPerSlot = 6;
constexpr int firstSlotBeat = 6;

// Parts that strike four times in their slot instead of holding one note, like percussion but with
// longer notes.
bool repeatsInSlot (int part)
{
    return part == timpaniPart || part == 9 || part == 10 || part == 21;
}

// With 480 ticks per beat, ordinal 2 starts at (6 + 6 * 2) * 480 = 8640.
int32_t slotStart (int ordinal, int a)
{
    return (int32_t) ((firstSlotBeat + beatsPerSlot * ordinal) * a);
}

// The minimum of one tick matters for divisions below 4, where a / 4 is 0.
void addNote (NoteList& notes, int part, int pitch, int32_t start, int32_t length, int32_t articulation)
{
    notes.push_back (
        Note{ pitch, start, std::max<int32_t> (1, length), calibrationVelocity, part, (uint8_t) articulation });
}

// Eight notes half a beat apart. Multiplying before halving keeps odd divisions from drifting:
// with a = 5 the fourth note starts at 7, where adding up halves of 2 would give 6.
void addShortNoteBurst (NoteList& notes, int part, int pitch, int32_t start, int a)
{
    for (int j = 0; j < 8; ++j)
        addNote (notes, part, pitch, start + (a * j) / 2, a / 4, staccato);
}

// The sync hit and burst of a short or layer track.
void addShortTrack (NoteList& notes, int part, int pitch, int ordinal, int a)
{
    addNote (notes, part, pitch, 0, a / 4, staccato);
    addShortNoteBurst (notes, part, pitch, slotStart (ordinal, a), a);
}

// Fills four beats of the slot, either with one held note or with four strikes. At 480 ticks a
// strike lasts 240 for percussion and 360 for the other repeating parts.
void addLongTrack (NoteList& notes, int part, int pitch, int ordinal, int a)
{
    addNote (notes, part, pitch, 0, a, normal);
    const int32_t start = slotStart (ordinal, a);
    if (isPercussionPart (part) || repeatsInSlot (part))
    {
        const int32_t length = isPercussionPart (part) ? a / 2 : 3 * a / 4;
        for (int beat = 0; beat < 4; ++beat)
            addNote (notes, part, pitch, start + beat * a, length, normal);
    }
    else
        addNote (notes, part, pitch, start, 4 * a, normal);
}

// Zero or less would put the slots at tick 0 or before it, so 480 takes its place.
int divisionOf (int division)
{
    return division > 0 ? division : 480;
}
} // namespace

// The two ends of a range may come in either order, hence the min and max: 80 and 40 give 40 +
// 0.45 * 40 = 58. A part beyond the end of the overrides is looked up with -1, -1.
int calibrationPitch (int part, const PercussionMap& map, const NoteRangeOverrides& ranges)
{
    if (isPercussionPart (part))
        return percussionNote (map, part - firstPercussionPart, 0);
    if (part < 0 || part >= partCount)
        return 60;
    const auto setting = (size_t) part < ranges.size() ? ranges[(size_t) part] : std::pair<int32_t, int32_t>{ -1, -1 };
    const auto [first, second] = partNoteRange (part, setting);
    const int lowest = std::min (first, second);
    const int highest = std::max (first, second);
    return (int) std::lround (lowest + 0.45 * (highest - lowest));
}

std::vector<NoteList> calibrationNotes (const TrackLayout& layout, int division, const PercussionMap& map,
                                        const NoteRangeOverrides& ranges)
{
    const int a = divisionOf (division);
    std::vector<NoteList> parts ((size_t) partCount);
    for (int part = 0; part < partCount; ++part)
    {
        const int ordinal = activeTrackOrdinal (layout, part);
        // Also skips the short track: a part gets short notes here just when its long track is
        // active.
        if (ordinal < 0)
            continue;
        const int pitch = calibrationPitch (part, map, ranges);
        addLongTrack (parts[(size_t) part], part, pitch, ordinal, a);
        // Short tracks are numbered one partCount above the long ones, yet their notes go into the
        // same part's list.
        const int shortOrdinal = activeTrackOrdinal (layout, partCount + part);
        if (shortOrdinal >= 0)
            addShortTrack (parts[(size_t) part], part, pitch, shortOrdinal, a);
    }
    return parts;
}

// Layer tracks are numbered from 2 * partCount and have lists of their own, but their ordinals
// come from the same layout, so their slots share the timeline of the other tracks.
std::vector<NoteList> layerCalibrationNotes (const TrackLayout& layout, int division, const PercussionMap& map,
                                             const NoteRangeOverrides& ranges)
{
    const int a = divisionOf (division);
    std::vector<NoteList> parts ((size_t) partCount);
    for (int part = 0; part < partCount; ++part)
    {
        const int ordinal = activeTrackOrdinal (layout, 2 * partCount + part);
        if (ordinal >= 0)
            addShortTrack (parts[(size_t) part], part, calibrationPitch (part, map, ranges), ordinal, a);
    }
    return parts;
}

// Relies on nthActiveTrack and activeTrackOrdinal counting in the same order; otherwise a marker
// would name another track's slot.
std::vector<TextEvent> calibrationMarkers (const TrackLayout& layout, int division)
{
    const int a = divisionOf (division);
    std::vector<TextEvent> markers{ { 0, tr ("Sincronía") } };
    const int count = countActiveTracks (layout);
    for (int k = 0; k < count; ++k)
        markers.push_back (
            { slotStart (k, a), trackDisplayName (nthActiveTrack (layout, k), layout.split).toStdString() });
    return markers;
}

std::vector<ControllerList> calibrationControllers()
{
    std::vector<ControllerList> controllers ((size_t) partCount);
    for (int part = 0; part < partCount; ++part)
        if (!isPercussionPart (part))
            controllers[(size_t) part] = { ControllerEvent{ 0, 1, 64, part }, ControllerEvent{ 0, 11, 100, part } };
    return controllers;
}

bool writeCalibrationMidi (CantabelProcessor& p)
{
    return writeCalibrationMidi (p, exportFolder().getChildFile ("calibracion.mid"));
}

bool writeCalibrationMidi (CantabelProcessor& p, const juce::File& file)
{
    auto settings = buildExportSettings (p, "Calibracion");
    // Starts from the project's export settings and removes what would shift, rescale or restrict
    // the calibration notes, such as advances, volumes and the tempo map, leaving one constant
    // tempo.
    settings.techniqueSpans.clear();
    settings.allowedArticulations.clear();
    settings.barStarts.clear();
    settings.trackVolumes.clear();
    settings.trackAdvanceMs.clear();
    settings.foregroundDb.clear();
    settings.timeSignatures.clear();
    settings.tempos.clear();
    settings.keys.clear();
    settings.keyMinorFlags.clear();
    settings.chords.clear();
    settings.tempo = 120;
    settings.key = 0;
    settings.minor = false;
    settings.fullOrchestra = true;

    // Taken once and used for notes, markers and the stored mask, so the three describe the same
    // layout.
    const auto layout = currentTrackLayout (p);
    const auto map = p.copyPercussionMap();
    NoteRangeOverrides ranges;
    {
        const StateLock::Scoped lock (p.stateLock);
        ranges = p.bounce.rangos;
    }
    const int a = divisionOf (settings.division);
    // The corrected division goes back into the settings, so the writer counts ticks as the notes
    // do.
    settings.division = a;
    settings.layerNotes = layout.layer ? layerCalibrationNotes (layout, a, map, ranges) : std::vector<NoteList>();
    settings.markers = calibrationMarkers (layout, a);
    const auto notes = calibrationNotes (layout, a, map, ranges);

    if (!writeMidiFile (file, notes, translatedPartNames ((size_t) partCount), calibrationControllers(), settings))
        return false;
    {
        const StateLock::Scoped lock (p.stateLock);
        p.lastCalibrationMidiFile = file.getFullPathName();
        // Packs two switches into one number: split adds 1 and layer adds 2, so both together give
        // 3.
        p.bounce.calendarioMidi = (layout.layer ? 2 : 0) + (layout.split ? 1 : 0);
        p.bounce.partesMidi = layout.mask;
    }
    // Comes after the new mask is stored and the lock has been released.
    publishPartMask (p);
    return true;
}
