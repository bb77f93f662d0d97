/*
 * Loads a SoundFont file whole and flattens its preset and instrument levels into one list of
 * sample zones per preset. readSf2 drives the steps in a fixed order: walkChunks notes where the
 * chunks lie, checkChunks turns their sizes into record counts and refuses broken bag indexes, and
 * then the zone readers index records relying on those counts. A preset zone leads to an
 * instrument, whose zones are merged with it by makeSampleZone and then paired into stereo halves.
 * The zones hold raw pointers into the sample data, so the buffer passes to the target by a swap
 * that keeps its address.
 */
#include "sound/libsound/SoundFontReader.h"

#include "model/libbase/Utf8Text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

// The zones play the file's 16-bit little-endian samples in place.
static_assert (std::endian::native == std::endian::little);

namespace tembrel
{
namespace
{
// Numbers from here up are dropped by readBags, which keeps ZoneGenerators::value in bounds. It
// cannot go above 64, since the present mask has one bit per generator.
constexpr int generatorCount = 60;
// Presets may name the same instrument over and over, so a file of a few
// hundred kilobytes can ask for billions of zones; a bank reads at most this
// many instrument zones in all (real banks read a few tens of thousands).
constexpr int64_t maxInstrumentZonesRead = int64_t (1) << 20;

// The numbers are those stored in the pgen and igen records and index ZoneGenerators::value
// directly, so they cannot be renumbered.
enum Generator
{
    startOffset = 0,
    endOffset = 1,
    loopStartOffset = 2,
    loopEndOffset = 3,
    startCoarseOffset = 4,
    endCoarseOffset = 12,
    panGenerator = 17,
    delayVolEnv = 33,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    releaseVolEnv = 38,
    instrumentGenerator = 41,
    keyRange = 43,
    velRange = 44,
    loopStartCoarseOffset = 45,
    initialAttenuation = 48,
    loopEndCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleId = 53,
    sampleModes = 54,
    scaleTuning = 56,
    exclusiveClass = 57,
    overridingRootKey = 58
};

// Sample types of a header; compressed samples are those of the SF3 variant.
constexpr int rightSample = 2;
constexpr int leftSample = 4;
constexpr int compressedSample = 0x10;
// A sample in the sound card's memory: its offsets do not point into "smpl".
constexpr int romSample = 0x8000;

// Fields are read from their byte address, since the packed records give no alignment for wider
// types.
uint16_t u16 (const uint8_t* p)
{
    return juce::ByteOrder::littleEndianShort (p);
}

// The same 16 bits taken as signed: 0xFFFF is -1.
int16_t s16 (const uint8_t* p)
{
    return (int16_t) u16 (p);
}

uint32_t u32 (const uint8_t* p)
{
    return juce::ByteOrder::littleEndianInt (p);
}

// A view into the file buffer that owns nothing. The found flag tells an empty chunk from an
// absent one.
struct Chunk
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool found = false;
};

struct Chunks
{
    Chunk smpl, phdr, pbag, pgen, inst, ibag, igen, shdr, ifil;
};

// Compares four raw bytes without a terminator; the caller makes sure they are readable.
bool idIs (const uint8_t* p, const char* id)
{
    return std::memcmp (p, id, 4) == 0;
}

// Files a sub-chunk under its list, so an id counts in its proper list alone. When an id comes
// twice, the later chunk replaces the earlier.
void remember (Chunks& c, const char* listType, const uint8_t* id, const uint8_t* data, uint32_t size)
{
    auto set = [&] (Chunk& k)
    {
        k.data = data;
        k.size = size;
        k.found = true;
    };
    if (std::strcmp (listType, "sdta") == 0)
    {
        if (idIs (id, "smpl"))
            set (c.smpl);
        return;
    }
    if (std::strcmp (listType, "INFO") == 0)
    {
        if (idIs (id, "ifil"))
            set (c.ifil);
        return;
    }
    if (std::strcmp (listType, "pdta") != 0)
        return;
    if (idIs (id, "phdr"))
        set (c.phdr);
    else if (idIs (id, "pbag"))
        set (c.pbag);
    else if (idIs (id, "pgen"))
        set (c.pgen);
    else if (idIs (id, "inst"))
        set (c.inst);
    else if (idIs (id, "ibag"))
        set (c.ibag);
    else if (idIs (id, "igen"))
        set (c.igen);
    else if (idIs (id, "shdr"))
        set (c.shdr);
}

// Starts after the 12-byte RIFF head and goes one level down into LIST chunks. A chunk claiming
// more bytes than remain ends the walk of its level; what was found before stays, and checkChunks
// decides whether it is enough.
void walkChunks (const uint8_t* file, size_t size, Chunks& out)
{
    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const uint8_t* header = file + pos;
        // Held in 64 bits so that adding a size near 4 GiB to the position cannot wrap past the
        // bounds test.
        const uint64_t chunkSize = u32 (header + 4);
        if (pos + 8 + chunkSize > size)
            break;
        // Twelve bytes are the list type and one sub-chunk header; a shorter list has nothing to
        // find.
        if (idIs (header, "LIST") && chunkSize >= 12)
        {
            // The fifth byte stays zero, which ends the string for strcmp.
            char listType[5] = {};
            std::memcpy (listType, header + 8, 4);
            const size_t listEnd = pos + 8 + (size_t) chunkSize;
            size_t sub = pos + 12;
            while (sub + 8 <= listEnd)
            {
                const uint64_t subSize = u32 (file + sub + 4);
                if (sub + 8 + subSize > listEnd)
                    break;
                remember (out, listType, file + sub, file + sub + 8, (uint32_t) subSize);
                // Chunks are padded to an even length that their size leaves out: a size of 5
                // advances 8 + 5 + 1 = 14 bytes.
                sub += 8 + (size_t) subSize + (size_t) (subSize & 1);
            }
        }
        pos += 8 + (size_t) chunkSize + (size_t) (chunkSize & 1);
    }
}

// The generators of one zone, with which of them were given.
struct ZoneGenerators
{
    // Raw amounts, read as signed, unsigned or two bytes depending on the generator. An entry
    // means something only when its bit in present is set.
    int16_t value[generatorCount] = {};
    uint64_t present = 0;

    bool has (int g) const { return (present >> g) & 1; }
    // For generators that are indexes: 0x8000 is record 32768 here, not -32768.
    int getUnsigned (int g) const { return (uint16_t) value[g]; }
    // A range keeps its lower bound in the low byte and its upper in the high one: 0x7F3C is 60 to
    // 127.
    int low (int g) const { return value[g] & 0xFF; }
    int high (int g) const { return (value[g] >> 8) & 0xFF; }
};

// Both ends are included. The default spans all MIDI keys or velocities, so a range not given
// narrows nothing.
struct Range
{
    int low = 0;
    int high = 127;
};

// Bounds are clamped and then put in order, so bytes 200 and 60 become 127 and 60, then 60 to 127.
Range rangeOf (const ZoneGenerators& z, int g, Range fallback)
{
    if (!z.has (g))
        return fallback;
    int a = juce::jmin (127, z.low (g));
    int b = juce::jmin (127, z.high (g));
    if (a > b)
        std::swap (a, b);
    return { a, b };
}

// Reads the bags [first, last) of a bag list into generator sets; a bag
// whose generator range is reversed or beyond the list is skipped.
void readBags (const Chunk& bags, int bagCount, const Chunk& gens, int genCount, int first, int last,
               std::vector<ZoneGenerators>& out)
{
    out.clear();
    // A bag's generators end where the next bag's begin, so the last record serves as an end mark
    // and is never read as a zone.
    for (int b = first; b < last && b + 1 < bagCount; ++b)
    {
        const int g0 = u16 (bags.data + b * 4);
        const int g1 = u16 (bags.data + (b + 1) * 4);
        if (g0 > g1 || g1 > genCount)
            continue;
        ZoneGenerators z;
        for (int g = g0; g < g1; ++g)
        {
            const uint8_t* rec = gens.data + g * 4;
            const int number = u16 (rec);
            if (number >= generatorCount)
                continue;
            // A generator given twice in one bag keeps its last amount.
            z.value[number] = s16 (rec + 2);
            z.present |= uint64_t (1) << number;
        }
        // A bag without generators is still added: as the first zone of an instrument it counts as
        // a global zone that sets nothing.
        out.push_back (z);
    }
}

// Positions count 16-bit samples from the start of "smpl". They are 64-bit so that generator
// offsets can push them below zero or past the end without wrapping, to be range-checked
// afterwards.
struct SampleHeader
{
    int64_t start, end, loopStart, loopEnd;
    uint32_t rate;
    int originalPitch;
    int pitchCorrection;
    int link;
    int type;
};

// The index must be below the header count. The first 20 bytes of the 46-byte record are the name,
// and the pitch correction is a signed byte: 0xFB is -5.
SampleHeader sampleHeader (const Chunk& shdr, int index)
{
    const uint8_t* h = shdr.data + index * 46;
    return { u32 (h + 20), u32 (h + 24),   u32 (h + 28),       u32 (h + 32),      u32 (h + 36),
             h[40],        (int8_t) h[41], (int) u16 (h + 42), (int) u16 (h + 44) };
}

// A generator of a zone: the zone's own, else its level's global zone's,
// else the fallback, as the format defines for both levels.
int amountOf (const ZoneGenerators& own, const ZoneGenerators* global, int g, int fallback)
{
    if (own.has (g))
        return own.value[g];
    return global != nullptr && global->has (g) ? global->value[g] : fallback;
}

// With neither zone giving a time, -12000 timecents stand in: 2^-10 seconds, about 1 ms.
float seconds (const ZoneGenerators& own, const ZoneGenerators* global, int g)
{
    return (float) timecentsToSeconds (amountOf (own, global, g, -12000));
}

// The zones of one preset zone's instrument by their ranges: the first two
// playing each sample header, and the first of each side. One group may
// hold 65535 zones.
struct StereoLookup
{
    // Zone indexes counted from the group's start, -1 while unset. Two are kept so that a zone
    // whose link names its own header can still find another zone.
    struct FirstTwo
    {
        int first = -1;
        int second = -1;
    };
    // Both keys hold the packed ranges in the upper 32 bits; the lower ones hold the header index
    // here and the side bits in bySide.
    std::unordered_map<uint64_t, FirstTwo> byHeader;
    std::unordered_map<uint64_t, int> bySide;
};

// Four bytes side by side: keys 60 to 127 with velocities 0 to 127 give 0x7F007F3C. The result
// fits 32 bits, so callers can shift it up by 32 without loss.
uint64_t rangesKey (const SampleZone& z)
{
    return (uint64_t) z.lowKey | (uint64_t) z.highKey << 8 | (uint64_t) z.lowVelocity << 16 |
           (uint64_t) z.highVelocity << 24;
}

// A stereo sample: each half plays the other one along. The half its link
// names, else (files such as FluidR3 leave every link at 0) the first half
// of the other side over the same ranges.
void pairStereoHalves (const Chunk& shdr, const std::vector<int>& zoneHeaders, std::vector<SampleZone>& zones,
                       size_t groupStart, StereoLookup& lookup)
{
    // The mask is 6, so an exclusive or turns one side into the other: 6 ^ 4 = 2.
    constexpr int sides = leftSample | rightSample;
    lookup.byHeader.clear();
    lookup.bySide.clear();
    const size_t count = zones.size() - groupStart;
    lookup.byHeader.reserve (count);
    // All zones are entered before the search begins, because a partner may come later in the list
    // than the zone looking for it.
    for (size_t i = 0; i < count; ++i)
    {
        const auto key = rangesKey (zones[groupStart + i]) << 32;
        auto& slot = lookup.byHeader[key | (uint32_t) zoneHeaders[i]];
        if (slot.first < 0)
            slot.first = (int) i;
        else if (slot.second < 0)
            slot.second = (int) i;
        // try_emplace leaves an existing entry alone, which makes this the first zone of its side.
        lookup.bySide.try_emplace (key | (uint32_t) (sampleHeader (shdr, zoneHeaders[i]).type & sides), (int) i);
    }
    for (size_t i = 0; i < count; ++i)
    {
        const auto h = sampleHeader (shdr, zoneHeaders[i]);
        const int side = h.type & sides;
        if (side == 0)
            continue;
        const auto key = rangesKey (zones[groupStart + i]) << 32;
        int partner = -1;
        // A link may lead back to the zone itself; then the second zone on that header is taken,
        // or -1 if there is none, and the search by side follows.
        if (const auto found = lookup.byHeader.find (key | (uint32_t) h.link); found != lookup.byHeader.end())
            partner = found->second.first != (int) i ? found->second.first : found->second.second;
        if (partner < 0)
            if (const auto found = lookup.bySide.find (key | (uint32_t) (sides ^ side)); found != lookup.bySide.end())
                partner = found->second;
        // Partners become indexes into the preset's whole zone list: with the group starting at
        // 10, partner 3 is stored as 13. Reordering the list later would break them.
        zones[groupStart + i].stereoPartner = partner < 0 ? -1 : (int) groupStart + partner;
    }
}
} // namespace

double timecentsToSeconds (int timecents)
{
    if (timecents == -32768)
        return 0.0;
    // 1200 timecents double the time: 0 is 1 s, 1200 is 2 s, -1200 is half a second.
    return std::exp2 ((double) timecents / 1200.0);
}

namespace
{
// Record counts of the header and bag chunks.
struct Sf2Counts
{
    // These include the closing record of each list, hence the "+ 1 <" tests where records are
    // walked or looked up.
    int presets, instruments, headers, pbags, pgens, ibags, igens;
};

// The whole file in memory; the RIFF head is checked before the rest is read.
bool readWholeFile (const juce::File& file, juce::HeapBlock<uint8_t>& bytes, size_t& size, juce::String& error)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
    {
        error = "No se pudo leer el archivo.";
        return false;
    }
    const int64_t fileSize = in.getTotalLength();
    uint8_t head[12] = {};
    if (fileSize < 16 || in.read (head, 12) != 12 || !idIs (head, "RIFF") || !idIs (head + 8, "sfbk"))
    {
        error = "El archivo no es un SoundFont valido (.sf2).";
        return false;
    }
    // RIFF sizes are 32-bit: nothing larger can be a SoundFont.
    if (fileSize > (int64_t) 0xFFFFFFFFu + 8)
    {
        error = "El archivo no es un SoundFont valido (.sf2).";
        return false;
    }

    // The size is at least 16 here, so a null block means that the allocation failed.
    bytes.malloc ((size_t) fileSize);
    if (bytes == nullptr)
    {
        error = "No se pudo leer el archivo.";
        return false;
    }
    // The stream has already moved past the head, so it is copied in rather than read again.
    std::memcpy (bytes.get(), head, 12);
    int64_t got = 12;
    while (got < fileSize)
    {
        // read() takes an int count, so larger files come in pieces of at most 1 GiB.
        const int chunk = (int) juce::jmin<int64_t> (fileSize - got, 1 << 30);
        const int n = in.read (bytes.get() + got, chunk);
        // An early end or a read error leaves the loop; the length test below reports both.
        if (n <= 0)
            break;
        got += n;
    }
    if (got != fileSize)
    {
        error = "No se pudo leer el archivo.";
        return false;
    }
    size = (size_t) fileSize;
    return true;
}

// Required chunks, version, header counts, bag indexes and compression.
bool checkChunks (const Chunks& c, Sf2Counts& n, juce::String& error)
{
    if (!(c.smpl.found && c.phdr.found && c.pbag.found && c.pgen.found && c.inst.found && c.ibag.found &&
          c.igen.found && c.shdr.found))
    {
        error = "SoundFont incompleto: faltan chunks obligatorios.";
        return false;
    }
    // Just the major version is compared, so 2.01 and 2.04 both pass. A file without "ifil" is
    // accepted too.
    if (c.ifil.found && c.ifil.size >= 4 && u16 (c.ifil.data) != 2)
    {
        error = "El SoundFont no es de la version 2 del formato y no se puede leer.";
        return false;
    }

    // The divisions drop a partial record at the end: 100 bytes of "phdr" count as 2 presets.
    n.presets = (int) (c.phdr.size / 38);
    n.instruments = (int) (c.inst.size / 22);
    n.headers = (int) (c.shdr.size / 46);
    n.pbags = (int) (c.pbag.size / 4);
    n.pgens = (int) (c.pgen.size / 4);
    n.ibags = (int) (c.ibag.size / 4);
    n.igens = (int) (c.igen.size / 4);
    // The last record of each list closes it, so one usable entry takes two records.
    if (n.presets < 2 || n.instruments < 2 || n.headers < 2)
    {
        error = "SoundFont invalido: registros de cabecera corruptos.";
        return false;
    }
    // An index equal to the count is allowed, since it can mark the end of the last bag's
    // generators.
    for (int b = 0; b < n.pbags; ++b)
        if (u16 (c.pbag.data + b * 4) > n.pgens)
        {
            error = "SoundFont invalido: indices de zona corruptos.";
            return false;
        }
    for (int b = 0; b < n.ibags; ++b)
        if (u16 (c.ibag.data + b * 4) > n.igens)
        {
            error = "SoundFont invalido: indices de zona corruptos.";
            return false;
        }
    // A single compressed sample refuses the whole bank. The closing header is left out of the
    // test.
    for (int h = 0; h + 1 < n.headers; ++h)
        if ((sampleHeader (c.shdr, h).type & compressedSample) != 0)
        {
            error = "El SoundFont tiene muestras comprimidas (SF3), que no se pueden leer.";
            return false;
        }
    return true;
}

// The zones point at 16-bit words; a sample chunk at an odd offset (a
// malformed file) is copied out so that every read stays aligned.
bool alignSampleData (SF2File& target, const Chunk& smpl, const int16_t*& sampleData, juce::String& error)
{
    const int64_t sampleCount = smpl.size / 2;
    if (((uintptr_t) smpl.data & 1) == 0)
    {
        sampleData = reinterpret_cast<const int16_t*> (smpl.data);
        return true;
    }
    // At least one element is requested, so that null can mean failure even for an empty chunk.
    target.alignedSamples.malloc ((size_t) juce::jmax<int64_t> (1, sampleCount));
    if (target.alignedSamples == nullptr)
    {
        error = "No se pudo leer el archivo.";
        return false;
    }
    // The copy belongs to the target, so zones pointing into it stay valid after this call.
    std::memcpy (target.alignedSamples.get(), smpl.data, (size_t) sampleCount * 2);
    sampleData = target.alignedSamples.get();
    return true;
}

// What one preset zone and its instrument give every sample zone.
struct ZoneSources
{
    // References and pointers into the reader's working lists, good until those are refilled for
    // the next preset zone.
    const ZoneGenerators& pz;
    const ZoneGenerators* presetGlobal;
    const ZoneGenerators* global;
    Range presetKeys, presetVels;
    const int16_t* sampleData;
    int64_t sampleCount;
};

// One instrument zone under one preset zone, false when it sounds nothing
// (empty ranges or a sample span outside the data).
bool makeSampleZone (const ZoneGenerators& iz, const SampleHeader& h, const ZoneSources& src, SampleZone& z)
{
    const auto* global = src.global;
    // Instrument amounts fall back on a caller's default, while preset amounts fall back on 0
    // because they are added to the instrument's.
    auto amount = [&] (const ZoneGenerators& zg, int g, int fallback) { return amountOf (zg, global, g, fallback); };
    auto presetAmount = [&] (int g) { return amountOf (src.pz, src.presetGlobal, g, 0); };

    // Key and velocity ranges: the instrument's, narrowed by the
    // preset zone's (the two levels intersect).
    const Range instKeys = rangeOf (iz, keyRange, global != nullptr ? rangeOf (*global, keyRange, {}) : Range{});
    const Range instVels = rangeOf (iz, velRange, global != nullptr ? rangeOf (*global, velRange, {}) : Range{});
    // Preset keys 0 to 60 over instrument keys 48 to 72 leave 48 to 60; preset keys from 73 up
    // would leave nothing, and the zone is dropped.
    const Range keys{ juce::jmax (src.presetKeys.low, instKeys.low), juce::jmin (src.presetKeys.high, instKeys.high) };
    const Range vels{ juce::jmax (src.presetVels.low, instVels.low), juce::jmin (src.presetVels.high, instVels.high) };
    if (keys.low > keys.high || vels.low > vels.high)
        return false;

    // Coarse offsets count blocks of 32768 samples: coarse 1 with fine -100 moves the start by
    // 32668.
    const int64_t start = h.start + (int64_t) amount (iz, startCoarseOffset, 0) * 32768 + amount (iz, startOffset, 0);
    const int64_t end = h.end + (int64_t) amount (iz, endCoarseOffset, 0) * 32768 + amount (iz, endOffset, 0);
    // The end is exclusive and may equal the sample count.
    if (start < 0 || start >= end || end > src.sampleCount)
        return false;

    z.lowKey = (uint8_t) keys.low;
    z.highKey = (uint8_t) keys.high;
    z.lowVelocity = (uint8_t) vels.low;
    z.highVelocity = (uint8_t) vels.high;
    z.samples = src.sampleData + start;
    // A 32-bit chunk size holds at most 2147483647 samples, so the length fits.
    z.length = (int32_t) (end - start);

    // Loop points become relative to the zone's first sample: a loop at 1500 in a sample starting
    // at 1000 is stored as 500.
    int64_t loopStart =
        h.loopStart + amount (iz, loopStartOffset, 0) + (int64_t) amount (iz, loopStartCoarseOffset, 0) * 32768 - start;
    int64_t loopEnd =
        h.loopEnd + amount (iz, loopEndOffset, 0) + (int64_t) amount (iz, loopEndCoarseOffset, 0) * 32768 - start;
    loopStart = juce::jmax<int64_t> (0, loopStart);
    loopEnd = juce::jmin<int64_t> (z.length, loopEnd);
    // A loop left empty or reversed by the clamping is not stored, and the zone keeps its initial
    // loop fields.
    if (loopStart < loopEnd)
    {
        z.loopStart = (int32_t) loopStart;
        z.loopEnd = (int32_t) loopEnd;
    }

    // Rates below 100 Hz, zero among them, are taken as unusable and replaced.
    z.sampleRate = h.rate < 100 ? 44100.0 : (double) h.rate;
    // -1 stands for no override, because 0 is a valid key.
    const int rootOverride = amount (iz, overridingRootKey, -1);
    // 255 marks an unpitched sample and 128..254 are illegal: the
    // format plays both from key 60.
    const int recorded = h.originalPitch <= 127 ? h.originalPitch : 60;
    z.rootKey = (uint8_t) juce::jlimit (0, 127, rootOverride >= 0 ? rootOverride : recorded);
    z.pitchCorrection = h.pitchCorrection;

    // The levels add up: an instrument tuning of 2 and a preset tuning of -1 give 1.
    z.coarseTune = amount (iz, coarseTune, 0) + presetAmount (coarseTune);
    z.fineTune = amount (iz, fineTune, 0) + presetAmount (fineTune);
    z.attenuation = (float) (amount (iz, initialAttenuation, 0) + presetAmount (initialAttenuation));
    // Pan comes in tenths of a percent: a sum of 250 gives 25, and 700 is held at 50.
    z.pan = juce::jlimit (-50.0f, 50.0f, (float) (amount (iz, panGenerator, 0) + presetAmount (panGenerator)) / 10.0f);

    z.loopMode = (uint8_t) (amount (iz, sampleModes, 0) & 3);
    z.exclusiveClass = amount (iz, exclusiveClass, 0);
    z.keyTracking = (float) amount (iz, scaleTuning, 100);
    z.delay = seconds (iz, global, delayVolEnv);
    z.attack = seconds (iz, global, attackVolEnv);
    z.hold = seconds (iz, global, holdVolEnv);
    z.decay = seconds (iz, global, decayVolEnv);
    // The floor also covers the default of about 1 ms, so a zone without a release time gets 15
    // ms.
    z.release = juce::jmax (0.015f, seconds (iz, global, releaseVolEnv));
    z.sustain = (float) amount (iz, sustainVolEnv, 0);
    return true;
}

// What one preset's reading keeps between its zones and between presets.
struct PresetReading
{
    const Chunks& c;
    const Sf2Counts& n;
    const std::vector<std::pair<int, int>>& instrumentBags;
    const int16_t* sampleData;
    int64_t sampleCount;
    // Separate working lists, because instrumentZones is refilled while presetZones is still being
    // walked.
    std::vector<ZoneGenerators> presetZones;
    std::vector<ZoneGenerators> instrumentZones;
    std::vector<int> zoneHeaders;
    StereoLookup halves;
    // Counts across the whole bank and is not reset per preset. Past the cap, later presets are
    // still listed but gain no more zones.
    int64_t instrumentZonesRead = 0;
};

// The sample zones of one preset zone's instrument, stereo halves paired.
void readInstrumentZones (PresetReading& r, const ZoneGenerators& pz, const ZoneGenerators* presetGlobal,
                          std::vector<SampleZone>& zones)
{
    const int instrument = pz.getUnsigned (instrumentGenerator);
    // The closing record is not an instrument; this test also keeps the index inside
    // instrumentBags.
    if (instrument + 1 >= r.n.instruments)
        return;
    const Range presetKeys = rangeOf (pz, keyRange, {});
    const Range presetVels = rangeOf (pz, velRange, {});

    const auto [i0, i1] = r.instrumentBags[(size_t) instrument];
    // Counted before the bags are read, so a refused instrument costs no reading.
    r.instrumentZonesRead += i1 - i0;
    if (r.instrumentZonesRead > maxInstrumentZonesRead)
        return;
    readBags (r.c.ibag, r.n.ibags, r.c.igen, r.n.igens, i0, i1, r.instrumentZones);
    const ZoneGenerators* global = nullptr;
    // A first zone that names no sample holds defaults for the others. The pointer lasts until
    // readBags refills the list.
    if (!r.instrumentZones.empty() && !r.instrumentZones.front().has (sampleId))
        global = &r.instrumentZones.front();
    const ZoneSources src{ pz, presetGlobal, global, presetKeys, presetVels, r.sampleData, r.sampleCount };

    // The preset's list may already hold zones from earlier preset zones; pairing must not reach
    // back into them.
    const size_t groupStart = zones.size();
    r.zoneHeaders.clear();
    for (const auto& iz : r.instrumentZones)
    {
        if (!iz.has (sampleId))
            continue;
        const int s = iz.getUnsigned (sampleId);
        if (s + 1 >= r.n.headers)
            continue;
        const auto h = sampleHeader (r.c.shdr, s);
        if ((h.type & romSample) != 0)
            continue;
        SampleZone z;
        if (!makeSampleZone (iz, h, src, z))
            continue;
        zones.push_back (z);
        // Pushed together with the zone, so zoneHeaders[i] belongs to zones[groupStart + i].
        r.zoneHeaders.push_back (s);
    }

    pairStereoHalves (r.c.shdr, r.zoneHeaders, zones, groupStart, r.halves);
}

void readPresets (SF2File& target, PresetReading& r)
{
    const auto& c = r.c;
    target.presets.reserve ((size_t) r.n.presets);
    target.zones.reserve ((size_t) r.n.presets);
    for (int p = 0; p + 1 < r.n.presets; ++p)
    {
        const uint8_t* rec = c.phdr.data + p * 38;
        const int b0 = u16 (rec + 24);
        // A preset's bags end where the next record's begin; the closing record supplies the end
        // for the last one.
        const int b1 = u16 (rec + 38 + 24);
        if (b0 > b1 || b1 > r.n.pbags)
            continue;

        BankPreset preset;
        preset.name = textFromOutsideBytes (reinterpret_cast<const char*> (rec), 20);
        preset.program = u16 (rec + 20);
        preset.bank = u16 (rec + 22);
        // The preset and its zone list are added together, and a skipped preset adds neither, so
        // one index serves both lists.
        target.presets.push_back (preset);
        auto& zones = target.zones.emplace_back();

        readBags (c.pbag, r.n.pbags, c.pgen, r.n.pgens, b0, b1, r.presetZones);
        const ZoneGenerators* presetGlobal = nullptr;
        // The global zone is found before the others are read, since its amounts apply to all of
        // them.
        for (const auto& pz : r.presetZones)
            if (!pz.has (instrumentGenerator))
            {
                presetGlobal = &pz;
                break;
            }
        for (const auto& pz : r.presetZones)
            if (pz.has (instrumentGenerator))
                readInstrumentZones (r, pz, presetGlobal, zones);
    }
}
} // namespace

bool readSf2 (SF2File& target, const juce::File& file, juce::String& error)
{
    error.clear();
    target.presets.clear();
    target.zones.clear();

    juce::HeapBlock<uint8_t> bytes;
    size_t size = 0;
    if (!readWholeFile (file, bytes, size, error))
        return false;

    Chunks c;
    walkChunks (bytes.get(), size, c);
    Sf2Counts n{};
    if (!checkChunks (c, n, error))
        return false;

    const int16_t* sampleData = nullptr;
    if (!alignSampleData (target, c.smpl, sampleData, error))
        return false;

    // Instrument bag ranges.
    std::vector<std::pair<int, int>> instrumentBags ((size_t) n.instruments - 1);
    // A reversed or overlong range becomes the empty 0 to 0: that instrument yields no zones and
    // the rest of the bank still loads.
    for (int i = 0; i + 1 < n.instruments; ++i)
    {
        const int b0 = u16 (c.inst.data + i * 22 + 20);
        const int b1 = u16 (c.inst.data + (i + 1) * 22 + 20);
        instrumentBags[(size_t) i] = (b0 <= b1 && b1 <= n.ibags) ? std::pair{ b0, b1 } : std::pair{ 0, 0 };
    }

    PresetReading reading{ c, n, instrumentBags, sampleData, c.smpl.size / 2, {}, {}, {}, {}, 0 };
    readPresets (target, reading);

    // The swap exchanges pointers without moving the bytes, so the zones' sample pointers stay
    // valid. The target's former data is freed with the local block on return.
    target.data.swapWith (bytes);
    target.dataSize = size;
    target.path = file.getFullPathName();
    if (target.presets.empty())
    {
        error = "El SoundFont no contiene presets.";
        return false;
    }
    return true;
}
} // namespace tembrel
