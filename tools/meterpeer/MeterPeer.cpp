// A stand-in for a meter or analysis plug-in: opens the named shared meter
// block and answers one line per command read from stdin.
//
//   now                      the clock, as this process reads it
//   claim [now]              slot N (-1 when none)
//   claimall [now]           claimed K
//   release S | beat S [now] | analysisbeat ON [now]
//   beatevery MS             heartbeat every owned slot from a thread
//   set OFFSET i|u|f|b VALUE raw write at a byte offset
//   get OFFSET i|u|f|b       raw read
//   readcorr S               counter and the checked correction of slot S
//   garbage S                fills the block with values no reader may trust,
//                            keeping slot S and the analysis area live
//   republish ON             from a thread, publishes the piece tables again
//                            and again (every bar masked, 4 dB short), as an
//                            analyser busy with a piece does; 0 stops it
//   quit

#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/SharedMeterBlock.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Left mapped until the process ends: the heartbeat thread may still write.
MeterBlockMapping* mapping = nullptr;
// Points into the mapping and is null when the open failed; run() then answers "noblock" to all
// but "now".
SharedMeterBlock* block = nullptr;
// Guards owned, which commands change while heartbeat threads walk it.
std::mutex ownedLock;
std::vector<int> owned;
std::atomic<bool> stopping{ false };
std::atomic<bool> republishing{ false };

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" is 8. Trailing text such as
// "12x" is refused. Empty text is caught first, because strtoll would stop at the terminator and
// let it pass as 0.
bool parseLong (const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoll (text.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

// An optional last word lets the caller pass a made-up time; when it is missing or unreadable the
// real clock is used.
uint32_t nowOr (std::istringstream& in)
{
    std::string word;
    long long value = 0;
    if (in >> word && parseLong (word, value))
        return (uint32_t) value;
    return nowMillis();
}

// Null unless the whole value lies inside the block and the offset is a multiple of its width,
// since the callers treat the address as a typed value. With width 4, offset 6 is refused and 8 is
// accepted.
unsigned char* rawAt (long long offset, std::size_t width)
{
    if (offset < 0 || (std::size_t) offset + width > sharedMeterBlockSize || offset % (long long) width != 0)
        return nullptr;
    return reinterpret_cast<unsigned char*> (block) + offset;
}

// An unknown type counts as 4 bytes wide and is refused only at the end, so a bad offset or value
// is reported before a bad type. Integers are narrowed to the field: -1 written as b stores 255.
std::string rawSet (long long offset, const std::string& type, const std::string& text)
{
    const std::size_t width = type == "b" ? 1 : 4;
    auto* at = rawAt (offset, width);
    if (at == nullptr)
        return "bad offset";
    if (type == "f")
    {
        const float v = text == "nan" ? std::nanf ("") : std::strtof (text.c_str(), nullptr);
        sharedStore (*reinterpret_cast<float*> (at), v);
        return "ok";
    }
    long long v = 0;
    if (!parseLong (text, v))
        return "bad value";
    if (type == "b")
        sharedStore (*reinterpret_cast<uint8_t*> (at), (uint8_t) v);
    else if (type == "i")
        sharedStore (*reinterpret_cast<int32_t*> (at), (int32_t) v);
    else if (type == "u")
        sharedStore (*reinterpret_cast<uint32_t*> (at), (uint32_t) v);
    else
        return "bad type";
    return "ok";
}

std::string rawGet (long long offset, const std::string& type)
{
    const std::size_t width = type == "b" ? 1 : 4;
    auto* at = rawAt (offset, width);
    if (at == nullptr)
        return "bad offset";
    char text[64];
    // Nine significant digits are enough to read a float back exactly.
    if (type == "f")
        std::snprintf (text, sizeof text, "%.9g", (double) sharedLoad (*reinterpret_cast<float*> (at)));
    else if (type == "b")
        std::snprintf (text, sizeof text, "%u", (unsigned) sharedLoad (*reinterpret_cast<uint8_t*> (at)));
    else if (type == "i")
        std::snprintf (text, sizeof text, "%" PRId32, sharedLoad (*reinterpret_cast<int32_t*> (at)));
    else if (type == "u")
        std::snprintf (text, sizeof text, "%" PRIu32, sharedLoad (*reinterpret_cast<uint32_t*> (at)));
    else
        return "bad type";
    return text;
}

// Runs on a detached thread. The list is walked anew each round, so slots claimed or released
// later are picked up without a restart.
void beatEvery (int periodMs)
{
    while (!stopping.load())
    {
        {
            // Held for the writes but not for the sleep, so a command waits for one round at most.
            std::lock_guard<std::mutex> guard (ownedLock);
            for (int s : owned)
                writeSlotHeartbeat (*block, s, nowMillis());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
    }
}

// Words and bytes no reader may trust: NaN, infinities, huge values and
// indexes far outside every table.
void writeGarbage (int slot)
{
    static const uint32_t words[] = { 0x7fc00000u, 0xffc00000u, 0x7f800000u, 0xff800000u, 140u,
                                      99u,         0xfffffffeu, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                      0x7149f2cau, 0xf149f2cau, 1u,          135u,        512u };
    auto* raw = reinterpret_cast<uint32_t*> (block);
    const std::size_t wordCount = sharedMeterBlockSize / 4;
    // The byte tables run from maskedShare up to, not including, mudExcessDb. They get their own
    // fill below, so a member added between the two would get it as well.
    const std::size_t tablesBegin = offsetof (SharedMeterBlock, analysis) + offsetof (AnalysisArea, maskedShare);
    const std::size_t tablesEnd = offsetof (SharedMeterBlock, analysis) + offsetof (AnalysisArea, mudExcessDb);
    // Starts at 1: the first word of the block keeps its value.
    for (std::size_t w = 1; w < wordCount; ++w)
    {
        if (w * 4 >= tablesBegin && w * 4 < tablesEnd)
            continue;
        sharedStore (raw[w], words[w % (sizeof words / sizeof words[0])]);
    }
    auto* bytes = reinterpret_cast<uint8_t*> (block);
    // The remainder runs from 0 to 154, so the bytes are 101 to 255, all above the 100 that
    // republish() writes as a share.
    for (std::size_t b = tablesBegin; b < tablesEnd; ++b)
        sharedStore (bytes[b], (uint8_t) (101 + (b * 7) % 155));

    // Set after the fill, which went over this slot too. It is in use, beating and marked valid,
    // so only the values themselves, such as the NaN in attackMs, can tell a reader to refuse
    // them.
    auto& s = block->slots[(std::size_t) slot];
    sharedStore (s.inUse, 1);
    sharedStore (s.heartbeat, nowMillis());
    sharedStore (s.track, 140);
    sharedStore (s.identifiedTrack, 140);
    sharedStore (s.calibrationState, 99);
    sharedStore (s.calibrationLufs, std::nanf (""));
    sharedStore (s.spectrumValid, 1);
    sharedStore (s.attackValid, 1);
    sharedStore (s.attackMs, std::nanf (""));
    for (auto& record : s.bandRecords)
        sharedStore (record.sixteenth, 7);
    writeAnalysisHeartbeat (*block, nowMillis(), true);
    // The largest int32_t: a reader that adds a bar count to it overflows.
    sharedStore (block->analysis.lowestPieceBar, (int32_t) 0x7fffffff);
    sharedStore (block->analysis.pieceCounter, 5u);
}

// Tables unlocked, the counter last, as the analysis plug-in writes them.
void republish()
{
    // Loops without a pause, so a reader is likely to meet tables that change while it copies
    // them.
    auto& a = block->analysis;
    while (republishing.load())
    {
        for (auto& track : a.maskedShare)
            for (auto& byte : track)
                sharedStore (byte, (uint8_t) 100);
        for (auto& track : a.neededRise)
            for (auto& byte : track)
                sharedStore (byte, (uint8_t) 8);
        sharedIncrement (a.pieceCounter);
    }
}

// Arguments are read inside each condition. When one is missing or not a number the condition
// fails, no later command matches, and the answer is "unknown", as for a misspelt command.
std::string run (const std::string& line)
{
    std::istringstream in (line);
    std::string command;
    in >> command;
    // Comes before the block test, so the clock can be read even when the open failed.
    if (command == "now")
        return std::to_string (nowMillis());
    if (block == nullptr)
        return "noblock";

    if (command == "claim")
    {
        const int s = claimMeterSlot (*block, nowOr (in));
        if (s >= 0)
        {
            std::lock_guard<std::mutex> guard (ownedLock);
            owned.push_back (s);
        }
        return "slot " + std::to_string (s);
    }
    if (command == "claimall")
    {
        // Read once for the whole loop: a second call would find the word already consumed and
        // fall back to the real clock.
        const uint32_t now = nowOr (in);
        int count = 0;
        for (int s = claimMeterSlot (*block, now); s >= 0; s = claimMeterSlot (*block, now))
        {
            std::lock_guard<std::mutex> guard (ownedLock);
            owned.push_back (s);
            ++count;
        }
        return "claimed " + std::to_string (count);
    }

    std::string a, b, c;
    long long n = 0;
    if (command == "release" && in >> a && parseLong (a, n))
    {
        releaseMeterSlot (*block, (int) n);
        std::lock_guard<std::mutex> guard (ownedLock);
        // Does nothing for a slot this process did not claim.
        std::erase (owned, (int) n);
        return "ok";
    }
    if (command == "beat" && in >> a && parseLong (a, n))
    {
        writeSlotHeartbeat (*block, (int) n, nowOr (in));
        return "ok";
    }
    if (command == "analysisbeat" && in >> a && parseLong (a, n))
    {
        writeAnalysisHeartbeat (*block, nowOr (in), n != 0);
        return "ok";
    }
    // Each call adds a thread with its own period and leaves earlier ones running. Zero is
    // refused, as it would beat without a pause.
    if (command == "beatevery" && in >> a && parseLong (a, n) && n > 0)
    {
        std::thread (beatEvery, (int) n).detach();
        return "ok";
    }
    if (command == "set" && in >> a >> b >> c && parseLong (a, n))
        return rawSet (n, b, c);
    if (command == "get" && in >> a >> b && parseLong (a, n))
        return rawGet (n, b);
    if (command == "readcorr" && in >> a && parseLong (a, n))
    {
        const auto* slot = meterSlot (*block, (int) n);
        if (slot == nullptr)
            return "bad slot";
        const auto corr = readMeterCorrection (*slot);
        char text[256];
        // Answers with the counter, gain, high-pass frequency, mud gain and eqOn as 0 or 1,
        // separated by spaces.
        std::snprintf (text, sizeof text, "%" PRIu32 " %.9g %.9g %.9g %d", readCorrectionCounter (*slot), corr.gainDb,
                       corr.eq.highPassHz, corr.eq.mudDb, corr.eqOn ? 1 : 0);
        return text;
    }
    if (command == "republish" && in >> a && parseLong (a, n))
    {
        // exchange returns the old flag, so repeating "republish 1" while it is set starts no
        // second thread.
        if (n != 0 && !republishing.exchange (true))
            std::thread (republish).detach();
        if (n == 0)
            republishing.store (false);
        return "ok";
    }
    // The range is checked here because writeGarbage() indexes the slots directly.
    if (command == "garbage" && in >> a && parseLong (a, n) && n >= 0 && n < meterSlotCount)
    {
        writeGarbage ((int) n);
        return "ok";
    }
    return "unknown";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s /shm-name\n", argv[0]);
        return 2;
    }
    mapping = new MeterBlockMapping (MeterBlockMapping::open (argv[1]));
    block = mapping->block();
    // A failed open does not end the process; the caller learns of it from this first line.
    std::cout << (block != nullptr ? "open 1" : "open 0") << std::endl;

    std::string line;
    while (std::getline (std::cin, line))
    {
        if (line == "quit")
            break;
        // endl flushes each answer, without which a caller at the other end of a pipe could wait
        // forever.
        std::cout << run (line) << std::endl;
    }
    stopping.store (true);
    republishing.store (false);
    return 0;
}
