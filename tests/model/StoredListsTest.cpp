/*
 * Pins down the byte layouts in which notes, controller events and articulation codes are stored,
 * and the base64 text that carries them. The expected bytes are written out as hex, so a change
 * made alike in encoder and decoder still fails, which a round trip alone would miss. A note takes
 * ten bytes, an event five and an articulation code one. The part number is in none of these
 * records: the caller hands it to the decoder, which puts it on what it reads.
 */
#include "ProjectFixtures.h"

#include "model/Base64Block.h"
#include "model/StoredLists.h"

#include <gtest/gtest.h>

namespace
{
std::string hexOf (const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps b >> 4 within 0 to 15; a signed char holding 0xFF would give a
    // negative index into digits.
    for (unsigned char b : bytes)
    {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string bytesOfText (const juce::String& text)
{
    std::string bytes;
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. After
    // a failure the bytes go back as they stand.
    EXPECT_TRUE (decodeBase64 (text, bytes)) << text;
    return bytes;
}
} // namespace

// The test vectors of RFC 4648, section 10, both ways.
TEST (Base64Block, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : vectors)
    {
        const std::string bytes (plain);
        EXPECT_EQ (base64Text (bytes.data(), bytes.size()), juce::String (encoded));
        // Filled beforehand so that the empty vector shows a success replacing the old contents,
        // not adding to them.
        std::string decoded = "untouched";
        ASSERT_TRUE (decodeBase64 (encoded, decoded)) << encoded;
        EXPECT_EQ (decoded, bytes);
    }
}

TEST (Base64Block, MalformedTextIsRefusedAndLeavesTheOutput)
{
    // Blanks and line ends are refused inside the text and at its end, as are lengths that are no
    // multiple of four, padding that comes too early or has data after it, and characters outside
    // the alphabet.
    for (const char* text : { "Zm9v YmFy", "Zm9v\nYmFy", "Zm9vYmF", "Zm9", "Zg=a", "Z===", "Zm9v*mFy",
                              "=Zg=", "Zg==Zm9v", "Zm9v\r\n", "ZmÑv" })
    {
        std::string out = "untouched";
        EXPECT_FALSE (decodeBase64 (juce::String::fromUTF8 (text), out)) << text;
        EXPECT_EQ (out, "untouched");
    }
}

TEST (StoredLists, NoteRecordBytes)
{
    // Pitch and velocity take one byte each, start and length four each with the low byte first:
    // length 480 is 0x01E0, stored as E0 01 00 00. Ten bytes are three groups of three and one
    // byte over, hence 16 characters ending in two padding signs.
    const NoteList one{ Note{} };
    EXPECT_EQ (hexOf (encodeNotes (one)), "3C 5A 00 00 00 00 E0 01 00 00");
    const auto text = noteListText (one);
    EXPECT_EQ (text.length(), 16);
    EXPECT_TRUE (text.endsWith ("=="));

    // Fields out of range are clamped on writing, not wrapped: pitch 130 becomes 7F and the
    // negative values become 0.
    Note wild;
    wild.pitch = 130;
    wild.velocity = -3;
    wild.start = -20;
    wild.length = -1;
    EXPECT_EQ (hexOf (encodeNotes ({ wild })), "7F 00 00 00 00 00 00 00 00 00");

    Note far;
    far.start = 0x12345678;
    far.length = 0x7FFFFFFF;
    EXPECT_EQ (hexOf (encodeNotes ({ far })), "3C 5A 78 56 34 12 FF FF FF 7F");
}

TEST (StoredLists, ControllerRecordBytes)
{
    // Three bytes of tick, low byte first, then code and value: 70000 is 0x011170, so 70 11 01.
    // Part 3 returns only because the decoder is given it.
    const ControllerList one{ { 70000, 11, 100, 3 } };
    const auto text = encodeControllerEvents (one);
    EXPECT_EQ (hexOf (bytesOfText (text)), "70 11 01 0B 64");
    ControllerList back;
    decodeControllerEvents (text, back, 3);
    EXPECT_TRUE (back == one);

    // Past 24 bits a tick stays at the field's end; codes keep their low byte.
    const ControllerList odd{ { 1 << 24, ControllerEvent::pitchBendController, 300, 0 }, { -5, -1, 64, 0 } };
    // 1 << 24 is one more than the field's largest value, 0xFFFFFF. Value 300 is 0x12C and keeps
    // 2C; tick -5 becomes 0, but code -1 becomes FF.
    EXPECT_EQ (hexOf (bytesOfText (encodeControllerEvents (odd))), "FF FF FF 80 2C 00 00 00 FF 40");
}

TEST (StoredLists, RecordCountsAndEmptyText)
{
    struct Case
    {
        size_t bytes;
        bool notesAccepted;
        size_t events;
    };
    // The two decoders treat a broken length differently. Notes need a whole number of records,
    // while events drop an incomplete tail: 17 bytes give three events and the last two bytes are
    // ignored.
    for (const auto& c : { Case{ 0, true, 0 }, Case{ 4, false, 0 }, Case{ 5, false, 1 }, Case{ 10, true, 2 },
                           Case{ 15, false, 3 }, Case{ 17, false, 3 }, Case{ 20, true, 4 } })
    {
        const std::string bytes (c.bytes, '\x10');
        const auto text = base64Text (bytes.data(), bytes.size());

        // A refusal leaves these two notes in place; a success replaces them, so empty text is
        // accepted and empties the list.
        NoteList notes{ Note{}, Note{} };
        EXPECT_EQ (decodeNotes (text, notes, 7), c.notesAccepted) << c.bytes;
        EXPECT_EQ (notes.size(), c.notesAccepted ? c.bytes / 10 : 2u) << c.bytes;

        // Events are appended, so the one already here stays in the count.
        ControllerList events{ { 1, 2, 3, 4 } };
        decodeControllerEvents (text, events, 7);
        EXPECT_EQ (events.size(), 1 + c.events) << c.bytes;
    }

    NoteList kept{ Note{} };
    EXPECT_FALSE (decodeNotes ("PFoAAAAA 4AEAAA==", kept, 0));
    EXPECT_EQ (kept.size(), 1u);
}

TEST (StoredLists, ListsComeBackWithTheirPart)
{
    cantabel::test::Counter c;
    const auto notes = cantabel::test::someNotes (c, 500, 9);
    NoteList decoded;
    ASSERT_TRUE (decodeNotes (noteListText (notes), decoded, 9));
    EXPECT_EQ (decoded, notes);

    // The note record holds no articulation: the codes travel beside it.
    auto marked = notes;
    marked[0].articulation = articulationStaccato;
    ASSERT_TRUE (decodeNotes (noteListText (marked), decoded, 9));
    EXPECT_EQ (decoded[0].articulation, 0);

    const auto events = cantabel::test::someEvents (c, 300, 4);
    ControllerList back;
    decodeControllerEvents (encodeControllerEvents (events), back, 4);
    EXPECT_TRUE (back == events);

    // Pitch and velocity bytes above 127 read as they are; the project reader clamps them.
    const std::string high = { (char) 200, (char) 255, 0, 0, 0, 0, 1, 0, 0, 0 };
    ASSERT_TRUE (decodeNotes (base64Text (high.data(), high.size()), decoded, 0));
    EXPECT_EQ (decoded[0].pitch, 200);
    EXPECT_EQ (decoded[0].velocity, 255);
}

TEST (StoredLists, ArticulationCodesOneBytePerNote)
{
    NoteList notes (4);
    // With no articulation on any note the text is empty, not four zero bytes.
    EXPECT_EQ (noteArticulationsText (notes), juce::String());
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].articulation = (uint8_t) (2 * i + 1);
    const auto text = noteArticulationsText (notes);
    EXPECT_EQ (hexOf (bytesOfText (text)), "01 03 05 07");

    NoteList read (4);
    ASSERT_TRUE (applyNoteArticulations (text, read));
    EXPECT_EQ (read, notes);

    struct Case
    {
        const char* name;
        std::string bytes;
        bool applied;
        std::vector<int> codes;
    };
    // The lengths are given because a plain literal would end at its first zero byte. A count
    // other than the number of notes applies nothing at all, whereas the codes 08 and FF just read
    // as 0 and the 07 beside them is kept.
    const Case cases[] = {
        { "one code short", std::string ("\x01\x02\x03", 3), false, { 0, 0, 0, 0 } },
        { "one code over", std::string ("\x01\x02\x03\x04\x05", 5), false, { 0, 0, 0, 0 } },
        { "unknown codes", std::string ("\x08\xFF\x07\x00", 4), true, { 0, 0, 7, 0 } },
    };
    for (const auto& c : cases)
    {
        NoteList target (4);
        EXPECT_EQ (applyNoteArticulations (base64Text (c.bytes.data(), c.bytes.size()), target), c.applied) << c.name;
        for (size_t i = 0; i < target.size(); ++i)
            EXPECT_EQ (target[i].articulation, c.codes[i]) << c.name << " " << i;
    }
    NoteList target (4);
    // Eight characters with two padding signs would make four codes, one per note, so it is the
    // space that gets this text refused.
    EXPECT_FALSE (applyNoteArticulations ("AQID BA==", target));
}
