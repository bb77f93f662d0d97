/*
 * Generates a piece for each row of a table and compares a 64-bit digest of the result with the
 * value stored in that row. A row is turned into processor settings by prepare,
 * generateOrchestration runs with the row's seed, and pieceDigest folds the notes, controllers,
 * harmony, plan, tempo, report and written files into one running hash. The order of folding is
 * part of the pinned value, so moving a field changes the stored digests even if the music is the
 * same. The learned style outlives a processor, which is why the fixture clears it on both sides
 * of the test.
 */
#include "TestSupport.h"
#include "form/LearnedStyle.h"
#include "orchestration/OrchestrationFixtures.h"
#include "processor/CantabelProcessor.h"
#include "tools/wavrender/LcgMelody.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

// What "Generar" writes for a seed is pinned: a speed-up of a generation
// stage must leave every piece as it was, byte for byte. After an intended
// change of the music, the failure message gives the new digests.

namespace
{
// prepare maps these to processor settings. fromStyle is the case that sets none of the three
// others, so the form is left to the style.
enum class Source
{
    whole,     // "melodía completa"
    fromStyle, // the style's template
    fixed,     // a fixed duration
    userForm   // the user's own form
};

struct Case
{
    // Either "lcg" followed by a bar count, for a computed melody, or the name of a file in the
    // test data's midi folder.
    const char* melody;
    Source source;
    int style;
    int seed;
    uint64_t digest;
};

// Takes the running hash in and returns it, so calls chain. The xor comes before the
// multiplication, which makes the result depend on byte order; a size of 0 returns h unchanged.
uint64_t fnv (uint64_t h, const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Hashes the bytes of v as they lie in memory, so the width of T counts: an int turned into an
// int64_t gives another digest. Structs go in field by field, since padding bytes have no fixed
// value.
template <typename T> uint64_t fnvValue (uint64_t h, T v)
{
    return fnv (h, &v, sizeof v);
}

uint64_t fileDigest (uint64_t h, const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An unreadable file folds in -1, so it differs from an empty one, which adds nothing.
    if (!file.loadFileAsData (bytes))
        return fnvValue (h, -1);
    return fnv (h, bytes.getData(), bytes.getSize());
}

// The parts, controllers, chords, plan, tempo, report and both orchestra
// MIDI files.
uint64_t pieceDigest (const CantabelProcessor& p)
{
    uint64_t h = 1469598103934665603ull;
    for (const auto& part : p.parts)
    {
        // The size goes in ahead of the notes to mark where a part ends, and it makes empty parts
        // count too.
        h = fnvValue (h, part.size());
        for (const auto& n : part)
            h = fnvValue (
                fnvValue (fnvValue (fnvValue (fnvValue (fnvValue (h, n.pitch), n.start), n.length), n.velocity),
                          n.part),
                n.articulation);
    }
    for (const auto& list : p.partControllers)
    {
        h = fnvValue (h, list.size());
        for (const auto& c : list)
            h = fnvValue (fnvValue (fnvValue (fnvValue (h, c.tick), c.controller), c.value), c.part);
    }
    // The three flags share one number, one bit for each: a minor chord with a seventh and no
    // dominant gives 1 + 2 = 3.
    for (const auto& c : p.chords)
        h = fnvValue (fnvValue (fnvValue (fnvValue (fnvValue (h, c.root), c.start), c.length), c.kind),
                      (int) c.minor + 2 * (int) c.seventh + 4 * (int) c.dominant);
    for (const auto& s : p.formPlan.sections)
        h = fnvValue (fnvValue (fnvValue (h, s.bars), s.level), s.keyOffset);
    h = fnvValue (h, p.tempo);
    h = fnv (h, p.report.data(), p.report.size());
    const juce::File midi (p.lastOrchestraMidiFile);
    h = fileDigest (h, midi);
    return fileDigest (h, midi.getSiblingFile ("orquesta_sin_melodia.mid"));
}

bool prepare (CantabelProcessor& p, const Case& c)
{
    const juce::String name (c.melody);
    if (name.startsWith ("lcg"))
    {
        // "lcg32" gives 32 bars and the melody seed 32 * 7919 = 253408. The melody thus depends on
        // the name alone, not on the row's seed.
        const int bars = name.fromFirstOccurrenceOf ("lcg", false, false).getIntValue();
        p.melody = lcgMelody (bars, (uint32_t) bars * 7919u);
    }
    else if (!p.importMidiFile (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name)))
        return false;
    p.style = c.style;
    p.melodiaCompleta = c.source == Source::whole;
    p.duracionFija = c.source == Source::fixed ? 75 : 0;
    if (c.source == Source::userForm)
    {
        // Pairs of bars and level: 8 + 12 + 8 + 4 = 32 bars.
        p.formEdit = cantabel::test::planOf ({ { 8, 0 }, { 12, 1 }, { 8, 2 }, { 4, 1 } });
        p.formEditActive = true;
    }
    return true;
}

// The learned style is one record for the whole program: every run starts
// from none.
class GenerationOutputs : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        resetLearnedStyle();
        learnedStyle().enabled = true;
    }
    void TearDown() override { resetLearnedStyle(); }
};
} // namespace

TEST_F (GenerationOutputs, EveryPieceIsPinnedPerSeed)
{
    const Case cases[] = {
        { "lcg32", Source::whole, 0, 11, 0x66007adb72ac0322ull },
        { "lcg32", Source::whole, 4, 11, 0x7e984ef8edebfed1ull },
        { "lcg32", Source::whole, 6, 12, 0xcabb1ecf5475131bull },
        { "lcg32", Source::whole, 9, 13, 0x78bd39a9a2ffa5a5ull },
        { "lcg32", Source::whole, 14, 14, 0xd7a3da5a7e567a0aull },
        { "lcg32", Source::whole, 20, 15, 0x8a28a62879caeca9ull },
        { "lcg8", Source::fromStyle, 1, 21, 0x67934148ffa9a688ull },
        { "lcg8", Source::fromStyle, 4, 22, 0xae4b968b6f38f958ull },
        { "lcg8", Source::fromStyle, 8, 23, 0x645b55a2963e2a5aull },
        { "lcg8", Source::fromStyle, 12, 24, 0xa1b9be581675e69dull },
        { "lcg8", Source::fromStyle, 17, 25, 0xd3d7afa3474ed4d9ull },
        { "lcg8", Source::fromStyle, 22, 26, 0xb857f14a4a03667aull },
        { "lcg12", Source::fixed, 3, 31, 0x49d9b2292439378dull },
        { "lcg12", Source::fixed, 13, 32, 0x0618ba72b41b9002ull },
        { "lcg16", Source::userForm, 5, 41, 0x05e842b478f3cd3eull },
        { "lcg16", Source::userForm, 10, 42, 0x0930307126dd4f9bull },
        { "cancion_bateria.mid", Source::whole, 4, 51, 0x74f70240f0ff608dull },
        { "cancion_bateria.mid", Source::fromStyle, 7, 52, 0x14ae63a9cb1df361ull },
        { "capas_largas.mid", Source::whole, 2, 53, 0x3d4cff27cc16affeull },
        { "capas_largas.mid", Source::fromStyle, 11, 54, 0x940b0f0ea42087b3ull },
        { "lcg400", Source::whole, 4, 61, 0xdf23e21564956c0cull },
        { "lcg400", Source::whole, 16, 62, 0xe5ae0dee99051611ull },
        { "lcg1600", Source::whole, 4, 71, 0xe2d4e9ba496d764bull },
    };
    for (const auto& c : cases)
    {
        // A new processor for each row keeps the plan and settings of one row out of the next.
        CantabelProcessor p;
        ASSERT_TRUE (prepare (p, c)) << c.melody;
        EXPECT_TRUE (p.generateOrchestration (c.seed)) << c.melody << " style " << c.style << " seed " << c.seed;
        // "0x", 16 hex digits and the closing zero take 19 of the 24 characters.
        char digest[24];
        std::snprintf (digest, sizeof digest, "0x%016" PRIx64, pieceDigest (p));
        EXPECT_EQ (pieceDigest (p), c.digest) << c.melody << " source " << (int) c.source << " style " << c.style
                                              << " seed " << c.seed << " now " << digest << "ull";
    }
}
