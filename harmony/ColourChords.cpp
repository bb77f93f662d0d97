/*
 * Adds sevenths, suspensions and ninths to plain chords in place. For each eligible chord it finds
 * the section's key and scale, gathers the melody notes that sound over it, and works out which
 * added tones fit both. Hash draws then pick among the fitting colours, so the same chords and
 * melody give the same result. The last chord follows its own rule and may be coloured even when
 * planned.
 */
#include "harmony/ColourChords.h"

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"
#include "model/Hash.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

// amount acts as a probability for every chord but the last: at 0 or below nothing changes at all,
// and at 1 each eligible chord is tried.
void colourChords (ChordList& chords, const NoteList& notes, const FormPlan& plan, const BarMap& barMap, int32_t key,
                   int32_t scale, double amount)
{
    if (chords.empty() || amount <= 0.0)
        return;
    std::vector<int32_t> barSection;
    // One entry per bar holding its section index: sections of 4 and 8 bars give four 0s, then
    // eight 1s. Bars past the end later fall to the last section.
    for (int32_t s = 0; s < (int32_t) plan.sections.size(); ++s)
        for (int32_t b = 0; b < plan.sections[(size_t) s].bars; ++b)
            barSection.push_back (s);
    const auto barCount = (int32_t) barMap.barStarts.size();
    // The melody in start order, so that each chord reads only the notes
    // that can reach it; a note starting before the chord by more than the
    // longest note cannot.
    auto byStart = notes;
    std::stable_sort (byStart.begin(), byStart.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    int64_t longest = 0;
    for (const auto& n : byStart)
        longest = std::max<int64_t> (longest, n.length);
    // Each section's scale, worked out once.
    std::map<int32_t, std::array<bool, 12>> scales;

    for (size_t j = 0; j < chords.size(); ++j)
    {
        auto& c = chords[j];
        const bool last = j + 1 == chords.size();
        if (c.kind != 0 || c.pedal >= 0 || c.dominant || (c.planned && !last))
            continue;
        int32_t bar = 0;
        if (c.start > 0 && barCount > 0)
            bar = std::clamp (barIndexAtTick (barMap, c.start), 0, barCount - 1);
        const int32_t section =
            barSection.empty() ? 0 : barSection[(size_t) std::clamp (bar, 0, (int32_t) barSection.size() - 1)];
        const int32_t offset = section < (int32_t) plan.sections.size() ? plan.sections[(size_t) section].keyOffset : 0;
        const int32_t sectionKey = pc12 ((int64_t) key + offset);

        auto known = scales.find (section);
        if (known == scales.end())
        {
            std::array<bool, 12> set{};
            for (auto iv : scaleIntervals (sectionMode (plan, section, scale)))
                set[(size_t) pc12 (sectionKey + iv)] = true;
            known = scales.emplace (section, set).first;
        }
        const auto& scaleSet = known->second;
        std::array<bool, 12> melodySet{}, longSet{};
        const int64_t end = (int64_t) c.start + c.length;
        // With a longest note of 960 and a chord at 3840 the scan begins at 2880; the inner test
        // then drops notes that end by the chord's start.
        for (auto it = std::lower_bound (byStart.begin(), byStart.end(), c.start - longest,
                                         [] (const Note&n, int64_t t) { return n.start < t; });
             it != byStart.end() && it->start < end; ++it)
            if (const Note& n = *it; c.start < (int64_t) n.start + n.length)
            {
                melodySet[(size_t) pc12 (n.pitch)] = true;
                if (n.length >= 240)
                    longSet[(size_t) pc12 (n.pitch)] = true;
            }

        const int32_t r = pc12 (c.root);
        const int32_t third = pc12 (r + (c.minor ? 3 : 4));
        const int32_t ninth = pc12 (r + 2);
        const int32_t fourth = pc12 (r + 5);
        const int32_t seventh = pc12 (r + (c.minor ? 10 : 11));
        // For root 0 the ninth is 2, so a long 1 or 3 in the melody would clash by a semitone. In
        // a minor chord 3 is the chord's own third and is allowed.
        const bool ninthOk =
            scaleSet[(size_t) ninth] && !longSet[(size_t) pc12 (r + 1)] && (c.minor || !longSet[(size_t) pc12 (r + 3)]);
        const bool add9 = ninthOk;
        // A suspension replaces the third, so even a short third in the melody rules it out.
        const bool sus2 = ninthOk && !melodySet[(size_t) third] && !c.planned;
        const bool sus4 =
            scaleSet[(size_t) fourth] && !melodySet[(size_t) third] && !longSet[(size_t) pc12 (r + 6)] && !c.planned;
        // A long root blocks only the major seventh, a semitone away; the minor seventh is a whole
        // tone away.
        const bool addSeventh =
            !c.seventh && scaleSet[(size_t) seventh] && !c.planned && (c.minor || !longSet[(size_t) r]);

        const uint32_t n = ((uint32_t) c.start * 7u + (uint32_t) r * 131u) * 0x9E3779B1u + 0x81AF14C1u;
        // Each salt gives a separate repeatable draw from 0 to 0.9999 for the same chord.
        const auto draw = [n] (uint32_t salt) { return (double) (hashMix32 (n ^ salt) % 10000) / 10000.0; };
        if (!last)
        {
            if (draw (0xB7F6E357u) < amount)
            {
                const double q = draw (0xCB603EF1u);
                // A band whose colour does not fit falls through to the added ninth: q = 0.4
                // without sus4 ends there, if the ninth fits.
                if (q < 0.3 && addSeventh)
                    c.seventh = true;
                else if (q >= 0.3 && q < 0.48 && sus4)
                    c.kind = 3;
                else if (q >= 0.48 && q < 0.64 && sus2)
                    c.kind = 2;
                else if (add9)
                    c.kind = 1;
            }
        }
        else if (add9)
        {
            const double q = draw (0xF2F20327u);
            // Here 60 in 100 draws give kind 1 and the next 25 give kind 2 if the melody leaves
            // the third free; the others stay plain.
            if (q < 0.6)
                c.kind = 1;
            else if (!melodySet[(size_t) third] && q < 0.85)
                c.kind = 2;
        }
    }
}
