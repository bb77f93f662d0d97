// The chord list a project and each variation store.
#include "FuzzSupport.h"

#include "harmony/ChordText.h"

#include <limits>
#include <string>

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The size is passed along, so zero bytes in the input reach the parser instead of ending the
    // text.
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto chords = parseChordList (text);
    for (const auto& c : chords)
    {
        check (c.root >= 0 && c.root <= 11, "root in 0..11");
        // Added in 64 bits: a start of 2147483647 with length 1 gives 2147483648 and fails, where
        // a 32-bit sum would overflow.
        check (c.start >= 0 && c.length > 0 && (int64_t) c.start + c.length <= std::numeric_limits<int32_t>::max(),
               "chord span inside the tick range");
        check (c.pedal >= -1 && c.pedal <= 11 && c.kind >= 0 && c.kind <= 5, "pedal and kind in range");
        check (c.fifthInterval >= 1 && c.fifthInterval <= 11 && c.seventhInterval >= -1 && c.seventhInterval <= 11,
               "intervals in range");
        check (c.bass >= -1 && c.bass <= 11 && c.augmentedSixth >= 0 && c.augmentedSixth <= 3,
               "bass and augmented sixth in range");
    }
    const auto written = chordListText (chords);
    // Compares the parsed chords and not the input text, which may differ from what the writer
    // produces for the same list.
    check (parseChordList (written) == chords, "a written chord list reads back the same");
    return 0;
}
