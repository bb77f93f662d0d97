// A Standard MIDI File as the import reads it, and as the processor takes it in.
#include "FuzzSupport.h"

#include "model/MidiImport.h"
#include "model/libbase/Utf8Text.h"

using namespace cantabel::fuzz;

namespace
{
void checkNotes (const NoteList& notes)
{
    // The start may equal maxMidiImportTick, while a length of zero already fails; nothing here
    // bounds the tick where a note ends.
    for (const auto& n : notes)
        check (n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 0 && n.velocity <= 127 && n.start >= 0 &&
                   n.start <= maxMidiImportTick && n.length >= 1,
               "imported notes in range");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The last argument, false, makes the stream read the caller's bytes in place without a copy,
    // so data has to outlive the stream.
    juce::MemoryInputStream in (data, size, false);
    const auto result = readMidiImport (in);
    if (result.ok)
    {
        check (result.readable && !result.melody.notes.empty(), "a taken melody has notes");
        checkNotes (result.melody.notes);
        check (result.melody.bars >= 4, "at least four bars");
        check (result.melody.timeNum >= 1 &&
                   (result.melody.timeDen == 2 || result.melody.timeDen == 4 || result.melody.timeDen == 8),
               "a usable metre");
        for (const auto& part : result.importedParts)
        {
            checkNotes (part.notes);
            check (isStrictUtf8 (part.name.data(), part.name.size()), "track names are UTF-8");
        }
    }

    auto& p = processor();
    // The XML is taken before the import, so a refusal is measured against the project as this
    // very input found it. An accepted import skips that comparison and goes on to the range and
    // round-trip checks.
    const auto before = projectXml (p);
    if (!p.importMidiFile (writeScratch ("entrada.mid", data, size)))
    {
        check (projectXml (p) == before, "a refused import leaves the project unchanged");
        return 0;
    }
    checkProjectInRange (p);
    checkProjectRoundTrip (p, false);
    return 0;
}
