/*
 * Packs note and controller lists into fixed-size binary records carried as Base64 text, and
 * unpacks them. Articulations travel in a separate text with one byte per note, so decodeNotes
 * must run first and the list must keep its order and length until applyNoteArticulations. Part
 * numbers are not stored: the caller supplies them when decoding.
 */
#include "model/StoredLists.h"

#include "model/Base64Block.h"

#include <algorithm>

namespace
{
// Pitch and velocity take a byte each, start and length four each; a controller record is three
// tick bytes, controller and value.
constexpr size_t noteRecordBytes = 10;
constexpr size_t controllerRecordBytes = 5;
constexpr int32_t maxStoredTick = 0xFFFFFF;

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void appendInt32 (std::string& out, int32_t value)
{
    const auto v = (uint32_t) value;
    out.push_back ((char) (v & 0xFF));
    out.push_back ((char) ((v >> 8) & 0xFF));
    out.push_back ((char) ((v >> 16) & 0xFF));
    out.push_back ((char) ((v >> 24) & 0xFF));
}

uint32_t byteAt (const std::string& bytes, size_t i)
{
    // Without the unsigned step, bytes from 0x80 up could turn negative and spoil the combined
    // value.
    return (uint32_t) (unsigned char) bytes[i];
}

int32_t int32At (const std::string& bytes, size_t i)
{
    return (int32_t) (byteAt (bytes, i) | (byteAt (bytes, i + 1) << 8) | (byteAt (bytes, i + 2) << 16) |
                      (byteAt (bytes, i + 3) << 24));
}
} // namespace

std::string encodeNotes (const NoteList& notes)
{
    std::string out;
    out.reserve (noteRecordBytes * notes.size());
    for (const auto& n : notes)
    {
        out.push_back ((char) std::clamp (n.pitch, 0, 127));
        out.push_back ((char) std::clamp (n.velocity, 0, 127));
        appendInt32 (out, std::max (n.start, 0));
        appendInt32 (out, std::max (n.length, 0));
    }
    return out;
}

juce::String noteListText (const NoteList& notes)
{
    const auto bytes = encodeNotes (notes);
    return base64Text (bytes.data(), bytes.size());
}

bool decodeNotes (const juce::String& text, NoteList& target, int part)
{
    std::string bytes;
    // Checked before the target is cleared, so refused text leaves the old notes in place.
    if (!decodeBase64 (text, bytes) || bytes.size() % noteRecordBytes != 0)
        return false;

    target.clear();
    target.reserve (bytes.size() / noteRecordBytes);
    for (size_t i = 0; i < bytes.size(); i += noteRecordBytes)
    {
        Note n;
        n.pitch = (int32_t) byteAt (bytes, i);
        n.velocity = (int32_t) byteAt (bytes, i + 1);
        n.start = int32At (bytes, i + 2);
        n.length = int32At (bytes, i + 6);
        n.part = part;
        // Starts plain; applyNoteArticulations fills it in afterwards.
        n.articulation = 0;
        target.push_back (n);
    }
    return true;
}

juce::String noteArticulationsText (const NoteList& notes)
{
    // Empty text stands for a list with no articulations, which includes an empty list.
    if (std::all_of (notes.begin(), notes.end(), [] (const Note& n) { return n.articulation == 0; }))
        return {};
    std::string out;
    out.reserve (notes.size());
    for (const auto& n : notes)
        out.push_back ((char) n.articulation);
    return base64Text (out.data(), out.size());
}

bool applyNoteArticulations (const juce::String& text, NoteList& notes)
{
    std::string bytes;
    // Bytes pair with notes by position, so a different count is refused before any note changes.
    if (!decodeBase64 (text, bytes) || bytes.size() != notes.size())
        return false;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto code = (uint8_t) bytes[i];
        // Codes above the last known articulation become 0 instead of failing the list.
        notes[i].articulation = code <= articulationMarcato ? code : (uint8_t) 0;
    }
    return true;
}

juce::String encodeControllerEvents (const ControllerList& events)
{
    std::string out;
    out.reserve (controllerRecordBytes * events.size());
    for (const auto& e : events)
    {
        // Ticks past the 24-bit field stay at its end rather than wrapping to the start.
        const auto t = (uint32_t) std::clamp (e.tick, 0, maxStoredTick);
        out.push_back ((char) (t & 0xFF));
        out.push_back ((char) ((t >> 8) & 0xFF));
        out.push_back ((char) ((t >> 16) & 0xFF));
        out.push_back ((char) ((uint32_t) e.controller & 0xFF));
        out.push_back ((char) ((uint32_t) e.value & 0xFF));
    }
    return base64Text (out.data(), out.size());
}

void decodeControllerEvents (const juce::String& text, ControllerList& target, int part)
{
    std::string bytes;
    if (!decodeBase64 (text, bytes) || bytes.size() < controllerRecordBytes)
        return;

    // Leftover bytes that do not fill a record are ignored: 12 bytes give two events.
    const size_t records = bytes.size() / controllerRecordBytes;
    // Only an empty list is sized exactly: growing one by many small appends
    // keeps the vector's own doubling.
    if (target.empty())
        target.reserve (records);
    // Events are added after those already in the target, unlike decodeNotes, which replaces its
    // list.
    for (size_t r = 0; r < records; ++r)
    {
        const size_t i = r * controllerRecordBytes;
        ControllerEvent e;
        // Bytes 45 23 01 (hexadecimal) give tick 0x012345, or 74565.
        e.tick = (int32_t) (byteAt (bytes, i) | (byteAt (bytes, i + 1) << 8) | (byteAt (bytes, i + 2) << 16));
        e.controller = (int32_t) byteAt (bytes, i + 3);
        e.value = (int32_t) byteAt (bytes, i + 4);
        e.part = part;
        target.push_back (e);
    }
}
