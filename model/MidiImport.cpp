#include "model/MidiImport.h"

#include "model/NoteLine.h"
#include "model/libbase/Utf8Text.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int drumChannel = 10;
constexpr int minimumNoteTicks = 30;

struct TrackNotes
{
    NoteList notes;
    std::string name;
    bool drum = true;
};

// Track names in older files are often Latin-1; keep them readable instead
// of storing broken UTF-8.
std::string metaEventText (const juce::MidiMessage& m)
{
    const int length = m.getMetaEventLength();
    if (length <= 0)
        return {};
    return textFromOutsideBytes (reinterpret_cast<const char*> (m.getMetaEventData()), (size_t) length).toStdString();
}

double firstTempoBpm (const juce::MidiFile& file)
{
    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents (tempos);
    for (int i = 0; i < tempos.getNumEvents(); ++i)
    {
        const auto& m = tempos.getEventPointer (i)->message;
        // A tempo event shorter than its three bytes would be read past its end.
        if (m.getMetaEventLength() < 3)
            continue;
        const double secondsPerQuarter = m.getTempoSecondsPerQuarterNote();
        if (secondsPerQuarter > 0.0)
            return 60.0 / secondsPerQuarter;
    }
    return 0.0;
}

void applyFirstUsableMeter (const juce::MidiFile& file, Melody& melody)
{
    juce::MidiMessageSequence signatures;
    file.findAllTimeSigEvents (signatures);
    for (int i = 0; i < signatures.getNumEvents(); ++i)
    {
        const auto& m = signatures.getEventPointer (i)->message;
        // The denominator is a power of two read from the file: check it
        // before it is shifted.
        if (m.getMetaEventLength() < 2 || m.getMetaEventData()[1] > 5)
            continue;
        int num = 0, den = 0;
        m.getTimeSignatureInfo (num, den);
        if (num > 0 && (den == 2 || den == 4 || den == 8))
        {
            melody.timeNum = num;
            melody.timeDen = den;
            melody.beats = num;
            return;
        }
    }
}

// The tonic of the first key signature that reads as one (-1 when none).
int statedKeyTonic (const juce::MidiFile& file)
{
    juce::MidiMessageSequence signatures;
    file.findAllKeySigEvents (signatures);
    for (int i = 0; i < signatures.getNumEvents(); ++i)
    {
        const auto& m = signatures.getEventPointer (i)->message;
        if (m.getMetaEventLength() < 2)
            continue;
        const int sharps = (int) (int8_t) m.getMetaEventData()[0];
        const int mode = m.getMetaEventData()[1];
        if (sharps < -7 || sharps > 7 || mode > 1)
            continue;
        const int major = ((sharps * 7) % 12 + 12) % 12;
        return mode == 1 ? (major + 9) % 12 : major;
    }
    return -1;
}

MidiImportResult readMidiBytes (const juce::MemoryBlock& bytes)
{
    MidiImportResult result;
    juce::MemoryInputStream stream (bytes, false);
    juce::MidiFile file;
    // Notes are paired below in one pass; the framework's pairing rescans
    // the track for every note-on, which a large file turns into minutes.
    if (!file.readFrom (stream, false))
        return result;

    const int timeFormat = file.getTimeFormat();
    const bool smpte = timeFormat < 0;
    if (timeFormat == 0)
        return result; // zero ticks per quarter note: no time base at all
    if (smpte)
    {
        const int framesPerSecond = -(timeFormat >> 8);
        const int ticksPerFrame = timeFormat & 0xff;
        if (framesPerSecond <= 0 || ticksPerFrame <= 0)
            return result;
        file.convertTimestampTicksToSeconds();
    }
    result.readable = true;

    const auto toTick = [timeFormat, smpte] (double timestamp)
    {
        // 960 ticks a second is 480 per quarter note at 120 BPM.
        const double scaled = smpte ? timestamp * 960.0 : timestamp * 480.0 / (double) timeFormat;
        if (!std::isfinite (scaled) || scaled <= 0.0)
            return 0;
        return (int32_t) std::min (std::round (scaled), (double) maxMidiImportTick);
    };

    Melody& melody = result.melody;
    melody.bpm = firstTempoBpm (file);
    applyFirstUsableMeter (file, melody);
    result.statedTonic = statedKeyTonic (file);

    std::vector<TrackNotes> kept;
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto* track = file.getTrack (t);
        if (track == nullptr)
            continue;
        TrackNotes tn;
        // The pending note of each channel and pitch: the next note-off or
        // note-on of the same key ends it.
        std::array<std::array<int, 128>, 16> pending;
        for (auto& row : pending)
            row.fill (-1);
        const auto release = [&] (int& index, double timestamp)
        {
            if (index < 0)
                return;
            auto& n = tn.notes[(size_t) index];
            n.length = std::max (minimumNoteTicks, toTick (timestamp) - n.start);
            index = -1;
        };
        for (int e = 0; e < track->getNumEvents(); ++e)
        {
            const auto& m = track->getEventPointer (e)->message;
            if (tn.name.empty() && m.isTrackNameEvent())
                tn.name = metaEventText (m);
            const bool on = m.isNoteOn();
            if (!on && !m.isNoteOff())
                continue;
            // Data bytes above 127 come only from a damaged file.
            if (m.getNoteNumber() > 127 || m.getVelocity() > 127)
                continue;
            auto& slot = pending[(size_t) (m.getChannel() - 1)][(size_t) m.getNoteNumber()];
            release (slot, m.getTimeStamp());
            if (!on)
                continue;
            Note n;
            n.pitch = m.getNoteNumber();
            n.start = toTick (m.getTimeStamp());
            n.length = melody.ppq; // until its note-off turns up
            n.velocity = m.getVelocity();
            n.part = 0;
            n.articulation = 0;
            tn.drum = tn.drum && m.getChannel() == drumChannel;
            slot = (int) tn.notes.size();
            tn.notes.push_back (n);
        }
        if (!tn.notes.empty())
            kept.push_back (std::move (tn));
    }
    if (kept.empty())
        return result;

    // A song file's drum kit is usually its busiest track; key numbers are no
    // tune, so a drum track leads only when nothing else holds notes.
    size_t melodyTrack = kept.size();
    for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i].drum && (melodyTrack == kept.size() || kept[i].notes.size() > kept[melodyTrack].notes.size()))
            melodyTrack = i;
    if (melodyTrack == kept.size())
    {
        melodyTrack = 0;
        for (size_t i = 1; i < kept.size(); ++i)
            if (kept[i].notes.size() > kept[melodyTrack].notes.size())
                melodyTrack = i;
    }

    // A chord leaves its top note.
    melody.notes = topNoteLine (kept[melodyTrack].notes);
    melody.bars = importedMelodyBars (melody);

    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i == melodyTrack)
            continue;
        ImportedPart part;
        part.notes = std::move (kept[i].notes);
        std::stable_sort (part.notes.begin(), part.notes.end(),
                          [] (const Note& a, const Note& b) { return a.start < b.start; });
        part.name = std::move (kept[i].name);
        part.drum = kept[i].drum;
        result.importedParts.push_back (std::move (part));
    }
    result.ok = true;
    return result;
}
} // namespace

int32_t importedMelodyBars (const Melody& melody)
{
    const int64_t bars = notesEnd (melody.notes) / melodyBarLength (melody);
    return (int32_t) std::clamp<int64_t> (bars, 4, INT32_MAX);
}

MidiImportResult readMidiImport (juce::InputStream& input)
{
    const auto total = input.getTotalLength();
    if (total > maxMidiImportBytes)
        return {};
    juce::MemoryBlock bytes;
    // One byte over the limit is enough to know a stream of unknown length is too long.
    input.readIntoMemoryBlock (bytes, (ssize_t) maxMidiImportBytes + 1);
    if ((int64_t) bytes.getSize() > maxMidiImportBytes || bytes.isEmpty())
        return {};
    return readMidiBytes (bytes);
}

MidiImportResult readMidiImportFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxMidiImportBytes)
        return {};
    juce::FileInputStream input (file);
    if (!input.openedOk())
        return {};
    return readMidiImport (input);
}
