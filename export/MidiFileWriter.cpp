#include "export/MidiFileWriter.h"

#include "export/ChordTrack.h"
#include "export/ExportTrackLayout.h"
#include "export/MetaText.h"
#include "export/MidiChannels.h"
#include "export/MidiValues.h"
#include "model/ReplaceFile.h"
#include "model/SamePitchOverlaps.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Every tick stays within one variable-length number, so no delta can
// overflow the four bytes a reader accepts.
constexpr int64_t lastTick = maxMidiVarLen;

// Sort rank at one tick: meta events, note-offs, controllers, note-ons.
enum EventRank : uint64_t
{
    rankMeta = 0,
    rankNoteOff = 1,
    rankController = 2,
    rankNoteOn = 3
};

constexpr uint32_t metaFlag = 0x80000000u;

// Tick, rank and insertion number packed into one key, so a plain sort
// gives the stable order by (tick, rank).
struct TrackEvent
{
    uint64_t key;
    uint32_t bytes;  // channel message, status in the low byte; or blob offset
    uint32_t length; // bytes of the message, or blob length | metaFlag
};

int64_t clampTick (int64_t tick)
{
    return std::clamp<int64_t> (tick, 0, lastTick);
}

uint8_t clamp7 (int value)
{
    return (uint8_t) std::clamp (value, 0, 127);
}

class TrackBuilder
{
public:
    // Starts a new track, keeping the buffers of the last one.
    void clear()
    {
        events_.clear();
        blob.clear();
        sequence = 0;
    }

    void reserve (size_t events) { events_.reserve (events); }

    void meta (int64_t tick, uint8_t type, const uint8_t* data, size_t size)
    {
        const auto offset = (uint32_t) blob.size();
        blob.push_back (0xFF);
        blob.push_back (type);
        writeVarLen (blob, (uint32_t) std::min<size_t> (size, maxMidiVarLen));
        blob.insert (blob.end(), data, data + std::min<size_t> (size, maxMidiVarLen));
        add (tick, rankMeta, offset, (uint32_t) (blob.size() - offset) | metaFlag);
    }

    void metaText (int64_t tick, uint8_t type, const std::string& utf8)
    {
        const auto text = toMetaText (utf8);
        meta (tick, type, reinterpret_cast<const uint8_t*> (text.data()), text.size());
    }

    void message (int64_t tick, EventRank rank, uint8_t status, uint8_t d1, uint8_t d2)
    {
        add (tick, rank, (uint32_t) status | ((uint32_t) d1 << 8) | ((uint32_t) d2 << 16), 3);
    }

    void encodeInto (ByteBuffer& file)
    {
        sortByTickAndRank();
        const size_t chunkStart = file.size();
        // Room for the worst case: five delta bytes and three message bytes
        // an event, the metas, the header and the end of track.
        file.resize (chunkStart + 8 + events_.size() * 8 + blob.size() + 4);
        uint8_t* out = file.data() + chunkStart + 8;

        uint64_t previous = 0;
        for (const auto& e : events_)
        {
            const uint64_t tick = std::max (e.key >> 34, previous);
            out = putVarLen (out, (uint32_t) (tick - previous));
            previous = tick;
            if ((e.length & metaFlag) != 0)
            {
                const auto size = e.length & ~metaFlag;
                std::memcpy (out, blob.data() + e.bytes, size);
                out += size;
            }
            else
            {
                out[0] = (uint8_t) e.bytes;
                out[1] = (uint8_t) (e.bytes >> 8);
                out[2] = (uint8_t) (e.bytes >> 16);
                out += 3;
            }
        }
        static constexpr uint8_t endOfTrack[] = { 0x00, 0xFF, 0x2F, 0x00 };
        std::memcpy (out, endOfTrack, sizeof (endOfTrack));
        out += sizeof (endOfTrack);

        const auto length = (uint32_t) (out - (file.data() + chunkStart + 8));
        static constexpr uint8_t chunkId[] = { 'M', 'T', 'r', 'k' };
        std::memcpy (file.data() + chunkStart, chunkId, 4);
        for (int i = 0; i < 4; ++i)
            file[chunkStart + 4 + (size_t) i] = (uint8_t) (length >> (24 - 8 * i));
        file.resize (chunkStart + 8 + length);
    }

private:
    // Stable radix sort on (tick, rank), the 30 bits above the insertion
    // number: events come in as a few nearly sorted streams, and a
    // comparison sort of a million of them costs more than writing them.
    // A long track first goes by its top bits into buckets of a few hundred
    // events, which then sort while they are in the cache: spreading a track
    // bigger than the cache over two thousand places per pass is what made a
    // long piece's file slower per event than a short one's.
    void sortByTickAndRank()
    {
        const size_t n = events_.size();
        if (n < 2)
            return;
        uint64_t all = 0;
        for (const auto& e : events_)
            all |= e.key >> 32;
        if (all == 0)
            return;
        const int width = 64 - __builtin_clzll (all);
        other.resize (n);
        int top = 0;
        while (top < 12 && top < width && (n >> (top + 9)) > 1)
            ++top;
        if (top == 0)
        {
            if (radixSort (events_.data(), other.data(), n, 32, 32 + width, 11))
                events_.swap (other);
            return;
        }
        const int shift = 32 + width - top;
        counts.assign (size_t{ 1 } << top, 0);
        for (const auto& e : events_)
            ++counts[e.key >> shift];
        uint32_t sum = 0;
        size_t largest = 0;
        for (auto& c : counts)
        {
            largest = std::max<size_t> (largest, c);
            const auto k = c;
            c = sum;
            sum += k;
        }
        for (const auto& e : events_)
            other[counts[e.key >> shift]++] = e;
        bucket.resize (largest);
        size_t from = 0;
        for (const auto end : counts)
        {
            if (radixSort (other.data() + from, bucket.data(), end - from, 32, shift, 8))
                std::copy (bucket.begin(), bucket.begin() + (std::ptrdiff_t) (end - from),
                           other.begin() + (std::ptrdiff_t) from);
            from = end;
        }
        events_.swap (other);
    }

    // Least digit first over the key bits [low, high); true when the sorted
    // events ended in `spare`.
    bool radixSort (TrackEvent* events, TrackEvent* spare, size_t n, int low, int high, int digitBits)
    {
        const size_t buckets = size_t{ 1 } << digitBits;
        digitCounts.resize (buckets);
        bool inSpare = false;
        if (n < 2)
            return false;
        for (int shift = low; shift < high; shift += digitBits)
        {
            std::fill (digitCounts.begin(), digitCounts.end(), 0);
            for (size_t i = 0; i < n; ++i)
                ++digitCounts[(events[i].key >> shift) & (buckets - 1)];
            if (digitCounts[(events[0].key >> shift) & (buckets - 1)] == n)
                continue;
            uint32_t sum = 0;
            for (auto& c : digitCounts)
            {
                const auto k = c;
                c = sum;
                sum += k;
            }
            for (size_t i = 0; i < n; ++i)
                spare[digitCounts[(events[i].key >> shift) & (buckets - 1)]++] = events[i];
            std::swap (events, spare);
            inSpare = !inSpare;
        }
        return inSpare;
    }

    void add (int64_t tick, EventRank rank, uint32_t bytes, uint32_t length)
    {
        const uint64_t key = ((uint64_t) clampTick (tick) << 34) | ((uint64_t) rank << 32) | sequence++;
        events_.push_back ({ key, bytes, length });
    }

    std::vector<TrackEvent> events_;
    std::vector<TrackEvent> other, bucket;
    std::vector<uint32_t> counts, digitCounts;
    ByteBuffer blob;
    uint32_t sequence = 0;
};

void addTempos (TrackBuilder& conductor, const ExportSettings& s)
{
    auto tempos = s.tempos;
    if (tempos.empty())
        tempos.push_back ({ 0, s.tempo < 1 ? 112 : s.tempo });
    std::stable_sort (tempos.begin(), tempos.end(),
                      [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    for (const auto& t : tempos)
    {
        const auto micros = (uint32_t) (60000000 / std::clamp (t.bpm, 20, 300));
        const uint8_t data[] = { (uint8_t) (micros >> 16), (uint8_t) (micros >> 8), (uint8_t) micros };
        conductor.meta (t.tick, 0x51, data, sizeof (data));
    }
}

void addKeySignatures (TrackBuilder& conductor, const ExportSettings& s)
{
    struct Entry
    {
        int32_t tick;
        int sharps;
        bool minor;
    };
    std::vector<Entry> entries;
    entries.push_back ({ 0, keySignatureForTonic (s.key, s.minor), s.minor });
    const bool ownFlags = s.keyMinorFlags.size() == s.keys.size();
    for (size_t i = 0; i < s.keys.size(); ++i)
    {
        const bool m = ownFlags ? s.keyMinorFlags[i] != 0 : s.minor;
        entries.push_back ({ std::max (0, s.keys[i].tick), keySignatureForTonic (s.keys[i].key, m), m });
    }
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.tick < b.tick; });

    bool any = false;
    Entry last{};
    for (const auto& e : entries)
    {
        if (any && e.sharps == last.sharps && e.minor == last.minor)
            continue;
        const uint8_t data[] = { (uint8_t) (int8_t) std::clamp (e.sharps, -7, 7), (uint8_t) (e.minor ? 1 : 0) };
        conductor.meta (e.tick, 0x59, data, sizeof (data));
        last = e;
        any = true;
    }
}

void addTimeSignatures (TrackBuilder& conductor, const ExportSettings& s)
{
    auto signatures = s.timeSignatures;
    if (signatures.empty())
        signatures.push_back ({ 0, 4, 4 });
    std::stable_sort (signatures.begin(), signatures.end(),
                      [] (const TimeSignatureChange& a, const TimeSignatureChange& b) { return a.tick < b.tick; });
    for (const auto& t : signatures)
    {
        int power = 0;
        while (power < 30 && (1 << (power + 1)) <= t.denominator)
            ++power;
        const uint8_t data[] = { (uint8_t) std::clamp (t.numerator, 1, 255), (uint8_t) std::clamp (power, 0, 7), 24,
                                 8 };
        conductor.meta (t.tick, 0x58, data, sizeof (data));
    }
}

void encodeConductorTrack (const ExportSettings& s, TrackBuilder& conductor, ByteBuffer& file)
{
    conductor.clear();
    conductor.metaText (0, 0x03, s.title);
    for (const auto& m : s.markers)
        conductor.metaText (m.tick, 0x06, m.text);
    addTempos (conductor, s);
    addKeySignatures (conductor, s);
    addTimeSignatures (conductor, s);
    conductor.encodeInto (file);
}

// One track as the writer sees it; lists point into the caller's parts or
// into the layout's own tracks.
struct TrackSource
{
    const NoteList* notes = nullptr;
    std::string name;
    const ControllerList* controllers = nullptr;
    const std::vector<TextEvent>* texts = nullptr;
    int channel = 0;
    int orderKey = 0;
};

// Buffers shared by the tracks of one file.
struct Scratch
{
    TrackBuilder track;
    NoteList notes;
    std::array<int, 128> bends{};
};

void encodePartTrack (const TrackSource& t, const ExportSettings& s, int division, Scratch& scratch, ByteBuffer& file)
{
    auto& track = scratch.track;
    track.clear();
    const size_t noteCount = t.notes != nullptr ? t.notes->size() : 0;
    const size_t controllerCount = t.controllers != nullptr ? t.controllers->size() : 0;
    track.reserve (2 * noteCount + controllerCount + 1 + (t.texts != nullptr ? t.texts->size() : 0));
    track.metaText (0, 0x03, t.name);
    if (t.texts != nullptr)
        for (const auto& text : *t.texts)
            track.metaText (std::max (0, text.tick), 0x01, text.text);

    const auto channel = (uint8_t) (((t.channel % 16) + 16) % 16);
    if (noteCount > 0)
    {
        auto& notes = scratch.notes;
        notes.assign (t.notes->begin(), t.notes->end());
        trimSamePitchOverlaps (notes, division);
        for (const auto& n : notes)
        {
            // A note always ends after it starts, or its note-off would
            // sort before its note-on and leave it hanging.
            const int64_t start = std::clamp<int64_t> (n.start, 0, lastTick - 1);
            const int64_t end = std::clamp<int64_t> ((int64_t) n.start + n.length, start + 1, lastTick);
            const auto key = clamp7 (n.pitch);
            track.message (start, rankNoteOn, (uint8_t) (0x90 | channel), key,
                           (uint8_t) std::clamp (n.velocity, 1, 127));
            track.message (end, rankNoteOff, (uint8_t) (0x80 | channel), key, 0);
        }
    }

    const bool vibratoWritten = s.vibratoController >= 1 && s.vibratoController <= 127;
    for (size_t i = 0; i < controllerCount; ++i)
    {
        const auto& c = (*t.controllers)[i];
        if (c.controller == ControllerEvent::pitchBendController)
        {
            if (s.bendRange <= 0)
                continue;
            // In double: a stored value near the int limits must not wrap.
            const int bend = c.value >= 0 && c.value < 128 ? scratch.bends[(size_t) c.value]
                                                           : pitchBendValue ((double) c.value - 64.0, s.bendRange);
            track.message (c.tick, rankController, (uint8_t) (0xE0 | channel), (uint8_t) (bend & 0x7F),
                           (uint8_t) (bend >> 7));
            continue;
        }
        int number = c.controller;
        if (number == 21)
        {
            if (!vibratoWritten)
                continue;
            number = s.vibratoController;
        }
        track.message (c.tick, rankController, (uint8_t) (0xB0 | channel), clamp7 (number), clamp7 (c.value));
    }
    track.encodeInto (file);
}

// Tracks beyond the parts (key 46: the chord track) sort after all of them.
int scoreRank (int key)
{
    return key >= 46 ? partCount + 1 : scorePosition (key);
}
} // namespace

ByteBuffer midiFileBytes (const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                          const std::vector<ControllerList>& controllers, const ExportSettings& s)
{
    // A division with bit 15 set would read as SMPTE time.
    const int division = s.division >= 1 && s.division <= 0x7FFF ? s.division : 480;

    const bool useLayout = s.split || s.layer || !s.keyswitchNotes.empty() || !s.allowedArticulations.empty() ||
                           !s.trackVolumes.empty() || !s.foregroundDb.empty();
    std::vector<ExportTrack> laidOut;
    std::vector<TrackSource> tracks;
    if (useLayout)
    {
        laidOut = layoutExportTracks (parts, names, controllers, s);
        for (const auto& t : laidOut)
            tracks.push_back ({ &t.notes, t.name, &t.controllers, nullptr, t.channel, t.part });
    }
    else
    {
        for (size_t i = 0; i < parts.size(); ++i)
            tracks.push_back ({ &parts[i], i < names.size() ? names[i] : "Track " + std::to_string (i),
                                i < controllers.size() ? &controllers[i] : nullptr, nullptr, 0,
                                i < (size_t) partCount ? (int) i : 46 });
    }
    const bool ownChannels = !laidOut.empty();

    const auto chordTrack = chordTrackEvents (s.chords);
    if (!chordTrack.notes.empty())
        tracks.push_back ({ &chordTrack.notes, trString ("Acordes").toStdString(), nullptr, &chordTrack.texts,
                            s.oneChannel ? 0 : 15, 46 });

    if (!ownChannels)
    {
        auto channels = assignMidiChannels (parts);
        if (!chordTrack.notes.empty())
        {
            channels.resize (tracks.size(), 0);
            channels.back() = s.oneChannel ? 0 : 15;
        }
        for (size_t i = 0; i < tracks.size(); ++i)
            tracks[i].channel = channels[std::min (i, channels.size() - 1)];
    }

    if (parts.size() == (size_t) partCount)
        std::stable_sort (tracks.begin(), tracks.end(),
                          [] (const TrackSource& a, const TrackSource& b)
                          { return scoreRank (a.orderKey) < scoreRank (b.orderKey); });

    if (tracks.size() + 1 > 0xFFFF)
        return {};

    ByteBuffer file;
    appendBytes (file, "MThd", 4);
    writeUInt32BE (file, 6);
    writeUInt16BE (file, 1);
    writeUInt16BE (file, (uint32_t) tracks.size() + 1);
    writeUInt16BE (file, (uint32_t) division);
    // Room for about each track's worst case (eight bytes an event): a long
    // piece's file then does not move while it grows.
    size_t estimate = file.size() + 4096;
    for (const auto& t : tracks)
        estimate += 64 + 2 * t.name.size() + (t.notes != nullptr ? t.notes->size() * 16 : 0) +
                    (t.controllers != nullptr ? t.controllers->size() * 8 : 0) +
                    (t.texts != nullptr ? t.texts->size() * 24 : 0);
    file.reserve (estimate);

    Scratch scratch;
    encodeConductorTrack (s, scratch.track, file);
    for (int v = 0; v < 128; ++v)
        scratch.bends[(size_t) v] = pitchBendValue (v - 64, s.bendRange);
    for (const auto& t : tracks)
        encodePartTrack (t, s, division, scratch, file);
    return file;
}

bool writeMidiFile (const juce::File& file, const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                    const std::vector<ControllerList>& controllers, const ExportSettings& settings,
                    ReplaceDurability durability)
{
    const auto bytes = midiFileBytes (parts, names, controllers, settings);
    if (bytes.empty())
        return false;
    return writeFileReplacing (file, bytes.data(), bytes.size(), durability);
}
