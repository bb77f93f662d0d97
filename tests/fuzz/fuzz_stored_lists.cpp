// Stored note and controller lists (Base64 blocks of fixed records), and the
// text lists of a project split by their separators. The first byte picks
// what the rest is read as.
#include "FuzzSupport.h"

#include "model/Base64Block.h"
#include "model/StoredLists.h"
#include "model/libbase/StoredValues.h"

#include <cstring>
#include <string>

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int what = data[0] % 3;
    const auto* rest = reinterpret_cast<const char*> (data + 1);
    const size_t length = size - 1;

    if (what == 0)
    {
        // The bytes as records, through their Base64 text.
        const auto text = base64Text (rest, length);
        NoteList notes{ Note{} };
        const bool whole = length % 10 == 0;
        check (decodeNotes (text, notes, 7) == whole, "whole note records decode, others do not");
        check (notes.size() == (whole ? length / 10 : 1u), "one note per record, or the list untouched");
        if (whole)
        {
            for (const auto& n : notes)
                check (n.part == 7 && n.pitch >= 0 && n.pitch <= 255 && n.velocity >= 0 && n.velocity <= 255,
                       "decoded notes carry their part and byte values");
            NoteList again;
            check (decodeNotes (noteListText (notes), again, 7), "encoded notes decode");
            for (size_t i = 0; i < notes.size(); ++i)
                check (again[i].pitch == std::min (notes[i].pitch, 127) &&
                           again[i].velocity == std::min (notes[i].velocity, 127) &&
                           again[i].start == std::max (notes[i].start, 0) &&
                           again[i].length == std::max (notes[i].length, 0),
                       "notes survive a save held to their ranges");
        }
        ControllerList events;
        decodeControllerEvents (text, events, 3);
        check (events.size() == (length > 4 ? length / 5 : 0u), "one event per whole record");
        for (const auto& e : events)
            check (e.part == 3 && e.tick >= 0 && e.tick < (1 << 24) && e.controller >= 0 && e.controller <= 255 &&
                       e.value >= 0 && e.value <= 255,
                   "decoded events in range");
        ControllerList again;
        decodeControllerEvents (encodeControllerEvents (events), again, 3);
        check (again == events, "events survive a save");
        return 0;
    }

    const auto text = juce::String::fromUTF8 (rest, (int) length);
    if (what == 1)
    {
        // The bytes as Base64 text.
        std::string bytes = "kept";
        if (!decodeBase64 (text, bytes))
            check (bytes == "kept", "refused Base64 leaves the output");
        else
        {
            // Bits past the last byte may be set: the text need not be the
            // one the writer makes, but that one reads as the same bytes.
            std::string again;
            check (decodeBase64 (base64Text (bytes.data(), bytes.size()), again) && again == bytes,
                   "Base64 that reads writes back bytes that read the same");
        }
        NoteList notes{ Note{} };
        if (!decodeNotes (text, notes, 0))
            check (notes.size() == 1 && notes[0] == Note{}, "refused note text leaves the list");
        return 0;
    }

    // The bytes as a list, UTF-8 or not: pieces split only at separators.
    const auto pieces = storedPieces (text, ",;:");
    const size_t held = std::strlen (text.toRawUTF8());
    size_t separators = 0;
    for (size_t i = 0; i < held; ++i)
    {
        const char c = text.toRawUTF8()[i];
        separators += c == ',' || c == ';' || c == ':';
    }
    check ((size_t) pieces.size() == (text.isEmpty() ? 0 : separators + 1), "one piece per separator and one more");
    // The callers walk every piece as text: none may lead past its end.
    for (const auto& piece : pieces)
    {
        juce::ignoreUnused (intFromStoredText (piece), doubleFromStoredText (piece), piece.indexOfChar ('='),
                            piece.upToFirstOccurrenceOf (":", false, false), piece.substring (1).trim(),
                            piece.toLowerCase(), piece.hash());
    }
    check (storedPieces (text, ",", "'\"").size() <= pieces.size(), "quotes only join pieces");
    return 0;
}
