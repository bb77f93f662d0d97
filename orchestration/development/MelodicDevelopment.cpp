/*
 * Lays a melody and its themes over the sections of a form as one guide line. developMelody
 * gathers the variants, gives the sections their roles and lets developSection repeat a section's
 * variant in slots, with nextPhrase reusing or varying each phrase. The sections share a
 * Development record and must run in plan order, so that later ones find the stored phrases. The
 * passes over the whole line have a fixed order too: expansion drops a late bar of its section, so
 * it must come before broadening stretches the piece's penultimate bar. Literal forms skip all of
 * this.
 */
#include "orchestration/development/MelodicDevelopment.h"

#include "form/FormFitting.h"
#include "form/Metre.h"
#include "orchestration/passes/PartCleanup.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "orchestration/development/ThemeCount.h"
#include "harmony/BluesChords.h"
#include "harmony/HarmonicHelpers.h"
#include "model/NoteLine.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/development/MelodyAlignment.h"
#include "orchestration/development/PhraseTreatments.h"
#include "orchestration/development/ThemeAssignment.h"
#include "orchestration/development/ThemeVariations.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace
{
struct Variant
{
    NoteList notes;
    // Whole bars in ticks, which can run past the last note, so a closing rest keeps its time when
    // the variant repeats.
    int64_t length = 1;
};

int32_t toInt (int64_t v)
{
    return (int32_t) std::clamp<int64_t> (v, INT32_MIN, INT32_MAX);
}

int64_t ceilDiv (int64_t a, int64_t b)
{
    return b <= 0 ? 0 : (a + b - 1) / b;
}

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

// Unsigned arithmetic, so the products wrap with defined results even for a negative seed. add
// keeps the uses apart: 17 seeds a section's generator, 7919 its pivot draw.
uint32_t sectionSeed (int i, int32_t seed, uint32_t add)
{
    return (uint32_t) i * 40503u - (uint32_t) seed * 1640531535u + add;
}

// Notes at one start: the first stays, unless a later one is longer. Then
// no note reaches past the next one's start.
void keepOnePerStartAndCut (NoteList& line)
{
    sortByStart (line);
    NoteList out;
    for (const auto& n : line)
    {
        if (!out.empty() && out.back().start == n.start)
        {
            if (n.length > out.back().length)
                out.back() = n;
            continue;
        }
        out.push_back (n);
    }
    cutAtNextStart (out);
    line = std::move (out);
}

int32_t highestOf (const Variant& v)
{
    return highestPitch (v.notes);
}

// Verse and chorus of a song: the chorus lifted above the verse within the
// style's span, the pre-chorus lowered under the chorus.
void shapeSongSections (std::vector<Variant>& variants, const FormPlan& plan, Style style, int32_t key,
                        const std::vector<int32_t>& scale, const std::vector<int>& themes)
{
    const int count = (int) variants.size();
    int verse = -1, pre = -1, chorus = -1;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const int kind = songSectionKind (plan.sections[i].name);
        // Sections beyond the theme list count as variant 0. The first section of each kind
        // decides, and the change reaches every section that shares its variant.
        const int variant = std::clamp (i < themes.size() ? themes[i] : 0, 0, count - 1);
        if (kind == 1 && verse < 0)
            verse = variant;
        else if (kind == 2 && pre < 0)
            pre = variant;
        else if (kind == 3 && chorus < 0)
            chorus = variant;
    }
    const int span = style == 19 ? 16 : 24;
    // Variant 0 is the melody itself and is not transposed here, hence chorus > 0 in this test and
    // pre > 0 below.
    if (verse >= 0 && chorus > 0 && chorus != verse)
    {
        const auto& v = variants[(size_t) verse].notes;
        // Takes the smallest lift that puts both the top and the mean of the chorus 2 semitones
        // above the verse: a verse topping at 72 needs a chorus top of 74. Once the two together
        // span more than the limit, the chorus stays unlifted; 60 to 77 is 17 semitones, too wide
        // for 16 but not for 24.
        for (int steps = 0; steps <= 5; ++steps)
        {
            auto moved = transposeBySteps (variants[(size_t) chorus].notes, key, scale, steps);
            const int width =
                std::max (highestPitch (v), highestPitch (moved)) - std::min (lowestPitch (moved), lowestPitch (v));
            if (width > span)
                break;
            if (highestPitch (moved) >= highestPitch (v) + 2 && meanPitch (moved) >= meanPitch (v) + 2.0)
            {
                variants[(size_t) chorus].notes = std::move (moved);
                break;
            }
        }
    }
    if (pre > 0 && chorus >= 0 && pre != verse && pre != chorus)
    {
        // Each try starts from this copy, so -2 means two scale steps below the original, not a
        // further drop from -1. The chorus has its final height by now, which is why this block
        // comes second.
        const NoteList original = variants[(size_t) pre].notes;
        for (int steps = -1; steps >= -5; --steps)
        {
            if (highestOf (variants[(size_t) pre]) <= highestOf (variants[(size_t) chorus]))
                break;
            variants[(size_t) pre].notes = transposeBySteps (original, key, scale, steps);
        }
    }
}

int32_t variationKind (Style style, bool blues, const Section& section, int e, int repetitions, bool lastSection,
                       bool heardBefore, int treatment, int previous, std::mt19937& generator)
{
    const auto drawKind = [&]
    {
        if (previous == stepShift)
            return (int32_t) intervalVariation;
        // Draws 0 to 4 give an interval variation, 5 a displacement and 6 to 9 a step shift. After
        // a displacement, 5 falls through to an interval variation, and after a step shift nothing
        // is drawn, so neither is drawn twice running.
        const uint32_t x = (uint32_t) generator() % 10;
        if (x == 5 && previous != displacement)
            return (int32_t) displacement;
        return (int32_t) (x <= 5 ? intervalVariation : stepShift);
    };
    static constexpr int32_t cycle[] = { 0, 1, 2, 1 };
    const bool last = e == repetitions - 1;
    if (blues)
    {
        // With a four-bar pattern three phrases fill a twelve-bar chorus, so e % 3 is the phrase's
        // place in it and the third gets the tail turn.
        if (e % 3 == 2)
            return tailTurn;
        if (section.name.rfind ("Chorus", 0) != 0)
            return plainPhrase;
        return (e % 3 == 1 && (generator() & 1u) != 0) ? stepShift : intervalVariation;
    }
    if (style == 7)
        return plainPhrase;
    if (style == 19)
        return e % 2;
    if (style >= 15 && style <= 21)
        return (last && lastSection && repetitions >= 3) ? (int32_t) fragmentSequence : cycle[e % 4];
    // With march false, four repetitions of a variant not heard before run plain, tail turn, a
    // draw, then the fragment sequence; with only two, the second is the tail turn.
    if (last && repetitions >= 3)
        return fragmentSequence;
    const bool march = style == 9 || style == 22;
    if (e == 0)
        return (heardBefore && treatment != 0 && !march) ? (int32_t) intervalVariation : (int32_t) plainPhrase;
    if (e == 1)
        return (!heardBefore || march) ? (int32_t) tailTurn : drawKind();
    return march ? cycle[e % 4] : drawKind();
}

// Bars of a section played again from a list of source bars: the third bar
// of the penultimate group twice, the second-to-last bar left out.
void expandPhrases (NoteList& line, const FormPlan& plan, const BarMap& barMap, Style style)
{
    int32_t bar = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& section = plan.sections[i];
        const int32_t first = bar;
        bar += std::max (0, section.bars);
        const int32_t g = phraseExpansionGroups (plan, (int32_t) i, style);
        if (g < 0 || section.bars < 1)
            continue;
        const int64_t b = barLengthAt (barMap, first);
        // Notes are moved by whole multiples of b, which works only if all bars of the section are
        // equally long; otherwise the section stays as it is.
        bool even = b > 0;
        for (int32_t k = 1; k < section.bars && even; ++k)
            even = barLengthAt (barMap, first + k) == b;
        if (!even)
            continue;
        std::vector<int32_t> sources;
        for (int32_t k = 0; k < 4 * g; ++k)
            sources.push_back (k);
        // With g = 1 the twelve bars come from 0 to 3, then 4, 5, 6, 6, 7, 8, 9, 11: bar 6 sounds
        // twice, bar 10 is dropped and the section keeps its length.
        for (int32_t k : { 0, 1, 2, 2, 3, 4, 5, 7 })
            sources.push_back (4 * g + k);
        const int64_t start = barStartTick (barMap, first);
        const int64_t end = barStartTick (barMap, first + section.bars);
        NoteList outside, inside;
        for (const auto& n : line)
            (n.start >= start && n.start < end ? inside : outside).push_back (n);
        NoteList rebuilt;
        for (size_t k = 0; k < sources.size() && (int32_t) k < section.bars; ++k)
            for (const auto& n : inside)
            {
                const int64_t x = n.start - start;
                if (x < sources[k] * b || x >= (sources[k] + 1) * b)
                    continue;
                Note moved = n;
                // Swaps the source bar's offset for the target's and keeps the place within the
                // bar. With g = 1, source bar 7 stands at k = 8, so its notes move one bar later.
                moved.start = toInt (start + x - sources[k] * b + (int64_t) k * b);
                rebuilt.push_back (moved);
            }
        outside.insert (outside.end(), rebuilt.begin(), rebuilt.end());
        sortByStart (outside);
        cutAtNextStart (outside);
        line = std::move (outside);
    }
}

// The penultimate bar broadened: its first half played at half speed.
void broadenBeforeFinalBar (NoteList& line, const FormPlan& plan, const BarMap& barMap, Style style, int32_t division,
                            int32_t denominator)
{
    if (plan.sections.empty())
        return;
    const auto last = (int32_t) plan.sections.size() - 1;
    const auto bars = (int32_t) barMap.barStarts.size();
    if (plan.sections.back().bars <= 2 || bars < 3 || !isClosingSection (plan, last, style))
        return;
    const int64_t f = barStartTick (barMap, bars - 2);
    const int64_t g = barStartTick (barMap, bars - 1);
    const int64_t beat = std::max (1, division * 4 / std::max (1, denominator));
    // Half the bar, rounded down to a whole beat. At 480 ticks a quarter, 4/4 gives 960 of 1920,
    // but 3/4 gives 480, since 720 is one and a half beats.
    const int64_t half = ((g - f) / 2) / beat * beat;
    const int64_t split = f + std::max (beat, half);
    NoteList out;
    for (auto n : line)
    {
        if (n.start < f || n.start >= g)
            out.push_back (n);
        else if (n.start < split)
        {
            // Distances from the bar line double too: a note 480 ticks in and 480 long ends up 960
            // in and 960 long. Notes from split on match neither branch and are dropped to make
            // room.
            n.start = toInt (f + 2 * (n.start - f));
            n.length = toInt (2LL * n.length);
            out.push_back (n);
        }
    }
    sortByStart (out);
    for (size_t i = 0; i < out.size(); ++i)
    {
        auto& n = out[i];
        if (n.start < f || n.start >= g)
            continue;
        // The bar's last note is held to the final bar line, which fills the gap when the doubled
        // notes stop short, as in 3/4, where they cover 960 of 1440 ticks.
        const bool followed = i + 1 < out.size() && out[i + 1].start < g;
        const int64_t next = i + 1 < out.size() ? out[i + 1].start : endOf (n);
        if (!followed)
            n.length = toInt (std::max<int64_t> (1, g - n.start));
        else
            n.length = toInt (std::max<int64_t> (1, std::min ({ (int64_t) n.length, next - n.start, g - n.start })));
    }
    line = std::move (out);
}

bool isMinorScaleType (ScaleType t)
{
    return t == 1 || t == 2 || t == 4 || t == 8 || t == 9 || t == 10;
}

void bluesEnding (NoteList& line, const FormPlan& plan, const BarMap& barMap, int32_t key, ScaleType scaleType)
{
    const auto scale = scaleIntervals (scaleType);
    const bool blueNotes = std::find (scale.begin(), scale.end(), 4) != scale.end() &&
                           std::find (scale.begin(), scale.end(), 11) != scale.end();
    const auto sections = (int32_t) plan.sections.size();
    if (blueNotes)
    {
        int32_t chorus = -1, g = 0;
        for (int32_t s = 0; s < sections; ++s)
        {
            const auto& section = plan.sections[(size_t) s];
            const int32_t tonic = (int32_t) floorMod ((int64_t) key + section.keyOffset, 12);
            for (int32_t k = 0; k < section.bars; ++k, ++g)
            {
                if (k % 12 == 0)
                    ++chorus;
                // The first chorus states the tune as written; the blue notes
                // colour its later choruses.
                if (chorus < 1)
                    continue;
                const bool lastBar = s == sections - 1 && k == section.bars - 1;
                const auto specs = bluesBarChord (chorus, k, plan.seed, false, lastBar);
                if (specs.empty())
                    continue;
                const int64_t barStart = barMap.barStarts.empty() ? 0 : barStartTick (barMap, g);
                const int64_t barLength = barMap.barStarts.empty() ? 1920 : barLengthAt (barMap, g);
                const auto n = (int64_t) specs.size();
                for (int64_t j = 0; j < n; ++j)
                {
                    const auto& spec = specs[(size_t) j];
                    if ((spec.rootOffset != 0 && spec.rootOffset != 5) || spec.minor || spec.diminished)
                        continue;
                    const int64_t from = barStart + barLength * j / n;
                    const int64_t to = barStart + barLength * (j + 1) / n;
                    for (auto& note : line)
                    {
                        if (note.start < from || note.start >= to)
                            continue;
                        const auto pc = floorMod ((int64_t) note.pitch - tonic, 12);
                        // In C, B turns to B flat over the major chords on C and F, and E to E
                        // flat over F alone, where it is the chord's seventh.
                        if (pc == 11 || (pc == 4 && spec.rootOffset == 5))
                            note.pitch -= 1;
                    }
                }
            }
        }
    }

    const int32_t third = isMinorScaleType (scaleType) ? 3 : 4;
    int32_t bar = 0;
    for (const auto& section : plan.sections)
    {
        const int64_t start = barStartTick (barMap, bar);
        bar += std::max (0, section.bars);
        const int64_t end = barStartTick (barMap, bar);
        Note* last = nullptr;
        for (auto& n : line)
            if (n.start >= start && n.start < end)
                last = &n;
        if (last == nullptr)
            continue;
        const int32_t tonic = (int32_t) floorMod ((int64_t) key + section.keyOffset, 12);
        int32_t best = last->pitch, bestCost = INT32_MAX;
        for (int32_t p = last->pitch - 2; p <= last->pitch + 2; ++p)
        {
            const auto pc = floorMod ((int64_t) p - tonic, 12);
            if (pc != 0 && pc != 7 && pc != third)
                continue;
            // The tonic gets a head start of one semitone. In C major D moves to C at cost 1
            // rather than to E at cost 2, while F moves to E. Equal costs keep the lower pitch,
            // which is tried first.
            const int32_t cost = std::abs (p - last->pitch) - (pc == 0 ? 1 : 0);
            if (cost < bestCost)
            {
                best = p;
                bestCost = cost;
            }
        }
        last->pitch = best;
    }
}
NoteList asGuideLine (NoteList line)
{
    for (auto& n : line)
    {
        n.part = melodyGuidePart;
        // A stored 0 would be a note-off.
        n.velocity = std::clamp (n.velocity, 1, 127);
    }
    return line;
}

// The melody and, outside the blues, each theme, with the bars each spans.
std::vector<Variant> collectVariants (const Melody& melody, bool blues, int32_t barLength)
{
    std::vector<Variant> variants;
    // The melody must stay at index 0: shapeSongSections spares it there, and developMelody counts
    // the themes as the variants less one. Its length comes from its bar count, not its last note.
    variants.push_back ({ melody.notes, std::max<int64_t> (1, (int64_t) barLength * melody.bars) });
    // Empty themes are left out, so a variant's index need not match its place in melody.themes. A
    // theme ending at tick 5000 in bars of 1920 is given 3 bars, 5760 ticks.
    if (!blues)
        for (const auto& theme : melody.themes)
            if (!theme.empty())
                variants.push_back (
                    { theme, (int64_t) barLength * std::max<int64_t> (1, ceilDiv (notesEnd (theme), barLength)) });
    return variants;
}

// The scale degree a section's inversions and sequences turn on.
int32_t sectionPivot (const Variant& variant, int32_t key, const std::vector<int32_t>& melodyScale, int i, int32_t seed)
{
    if (variant.notes.empty())
        return 0;
    const auto first = scaleDegreeOf (key, melodyScale, variant.notes.front().pitch);
    const auto degreeClass = floorMod (first.degree, 7);
    if (melodyScale.size() != 7 || first.chromatic != 0 || degreeClass == 0 || degreeClass == 2)
        return first.degree;
    double mean = 0.0;
    for (const auto& n : variant.notes)
        mean += scaleDegreeOf (key, melodyScale, n.pitch).degree;
    mean /= (double) variant.notes.size();
    int32_t c = 0;
    // Class 4 takes class 2; the remaining classes take class 2 in 7 draws of 10, else class 0.
    // The draw hashes section index and seed, so it uses up nothing of the section's generator.
    if (degreeClass == 4)
        c = 2;
    else
        c = ((sectionSeed (i, seed, 7919u) >> 11) % 10) >= 3 ? 2 : 0;
    return nearestDegreeOfClass (mean, c);
}

// What every section's development shares, and what it remembers of the
// sections before.
struct Development
{
    const FormPlan& plan;
    const BarMap& barMap;
    Style style;
    bool blues;
    int32_t key, division, barLength, minimumLength;
    int32_t melodyScaleType;
    const std::vector<int32_t>& melodyScale;
    const std::vector<Variant>& variants;
    const SectionRoles& roles;
    // Phrases by section index and repetition, kept before the section's key offset is added so
    // that a restatement can take its own.
    std::map<int, std::vector<NoteList>> phraseStore;
    std::set<std::vector<int32_t>> heard;
};

// The phrase of repetition e: the one a reused section played there, else
// the treatment's, varied until it is one not heard before where repeats
// are avoided. kind turns plain for a reused phrase.
NoteList nextPhrase (Development& d, PhraseTreatmentContext& context, int reuse, int64_t e, bool avoidRepeats,
                     int32_t& kind)
{
    const auto stored = d.phraseStore.find (reuse);
    // A section with more repetitions than its source runs out of stored phrases, and the rest are
    // made fresh. The source must lie earlier in the plan, or nothing is stored yet.
    if (reuse >= 0 && stored != d.phraseStore.end() && e < (int64_t) stored->second.size())
    {
        kind = plainPhrase;
        return stored->second[(size_t) e];
    }
    context.repetition = (int32_t) e;
    NoteList phrase = applyPhraseTreatment (context, kind);
    if (avoidRepeats)
    {
        // At most four retries, interval variation and step shift in turn. The last is taken
        // unchecked, so a phrase can still repeat. kind goes back by reference and tells the next
        // draw what was really played.
        for (int a = 0; a < 4 && kind != plainPhrase; ++a)
        {
            if (d.heard.count (phraseFingerprint (phrase)) == 0)
                break;
            kind = a % 2 == 0 ? intervalVariation : stepShift;
            phrase = applyPhraseTreatment (context, kind);
        }
        if (kind != plainPhrase)
            d.heard.insert (phraseFingerprint (phrase));
    }
    return phrase;
}

// Set-up and repetitions of section i over bars [firstBar, endBar).
void developSection (Development& d, int i, int32_t firstBar, int32_t endBar, NoteList& result)
{
    static constexpr double factors[] = { 1.0, 2.0, 0.5, 1.5 };
    const auto& plan = d.plan;
    const auto& roles = d.roles;
    const Style style = d.style;
    const bool blues = d.blues;
    const int32_t barLength = d.barLength;
    const auto& section = plan.sections[(size_t) i];
    const int sectionCount = (int) plan.sections.size();

    const int64_t start = barStartTick (d.barMap, firstBar);
    const int64_t end = barStartTick (d.barMap, endBar);
    const int32_t actualBar = barLengthAt (d.barMap, firstBar);
    const int treatment = blues ? 0 : std::clamp (developmentTreatment (roles, i), 0, 3);
    // The treatment sets the time scale: a two-bar variant of 3840 ticks fills 3840, 7680, 1920 or
    // 5760.
    const double factor = factors[treatment];
    const int variantIndex = sectionVariant (roles, i);
    const Variant& variant = d.variants[(size_t) variantIndex];
    const int64_t length = variant.length;

    const int32_t pivot = sectionPivot (variant, d.key, d.melodyScale, i, plan.seed);
    // Treatment 2 halves its slot once more only if the result still fills a bar. Four bars of
    // 1920 give 7680 * 0.5 * 0.5 = 1920 and qualify; two bars would give 960, so their slot stays
    // at 1920.
    const bool half = treatment == 2 && (double) length * factor * 0.5 >= barLength;
    const auto sectionScale = scaleIntervals (sectionMode (plan, i, d.melodyScaleType));
    const bool modeChanged = sectionScale.size() == d.melodyScale.size() && sectionScale != d.melodyScale;
    int64_t slot = std::max<int64_t> (d.minimumLength, nearestInteger ((double) length * factor * (half ? 0.5 : 1.0)));
    const int64_t slotBars = std::max<int64_t> (1, ceilDiv (slot, barLength));
    // Where the section's bars differ from the melody's, the slot keeps its number of bars, not
    // its ticks: 3840 ticks at 1920 a bar are 2 bars, so 2880 where a bar is 1440.
    if (actualBar != barLength)
        slot = slotBars * std::max (1, actualBar);
    // Rounded up to match the loop below, so that repetitions - 1 is the last pass even when the
    // section end cuts it: 8 bars in slots of 3 make 3 passes, the last 2 bars long.
    const int64_t repetitions = std::max<int64_t> (1, ceilDiv (end - start, slot));
    const int reuse = reusedSectionFor (roles, i);
    // A fresh generator per section, so the number of draws in one does not shift the draws in the
    // next.
    std::mt19937 generator (sectionSeed (i, plan.seed, 17u));
    const bool leadsBack = leadsBackToReturn (roles, i);
    bool heardBefore = false;
    for (int j = 0; j < i && !heardBefore; ++j)
        heardBefore = developmentTreatment (roles, j) == treatment && roles.themes[(size_t) j] == variantIndex;
    const bool avoidRepeats = blues ? section.name.rfind ("Chorus", 0) == 0 : !(style >= 15 && style <= 21);

    PhraseTreatmentContext context;
    context.source = &variant.notes;
    context.half = half;
    context.sourceLength = length;
    context.treatment = treatment;
    context.minimumLength = d.minimumLength;
    context.barLength = barLength;
    context.generator = &generator;
    context.leadsBack = leadsBack;
    context.division = d.division;
    context.key = d.key;
    context.melodyScale = d.melodyScale;
    context.pivot = pivot;
    context.factor = factor;
    context.modeChanged = modeChanged;
    context.sectionScale = sectionScale;

    // 6. Repetitions.
    int32_t previous = 0;
    for (int64_t e = 0; start + e * slot < end; ++e)
    {
        int32_t kind = variationKind (style, blues, section, (int) e, (int) repetitions, i == sectionCount - 1,
                                      heardBefore, treatment, previous, generator);
        // The last pass before a return becomes a fragment sequence however few the passes, except
        // for a lone pass of treatment 2. A stored phrase still wins, since nextPhrase looks there
        // first.
        if (!blues && leadsBack && e == repetitions - 1 && !(repetitions == 1 && treatment == 2))
            kind = fragmentSequence;
        const NoteList phrase = nextPhrase (d, context, reuse, e, avoidRepeats, kind);
        // Reused phrases are stored again under this section, so a later one can take them from
        // here without following the chain back.
        d.phraseStore[i].push_back (phrase);
        previous = kind;
        for (auto n : placePhraseInBars (phrase, d.division, barLength, start + e * slot,
                                         std::min (start + (e + 1) * slot, end), actualBar))
        {
            // The offset is added before folding, so the key change cannot push the note back out
            // of the range.
            n.pitch = foldIntoRange (n.pitch + section.keyOffset, 36, 96);
            result.push_back (n);
        }
    }
}
} // namespace

NoteList developMelody (const Melody& input, const FormPlan& plan, const BarMap& barMap, int32_t keyIn, int32_t styleIn)
{
    NoteList result;
    if (input.notes.empty())
        return result;
    const Style style = styleIn;
    // 1. A form taken whole from the melody keeps it as it is.
    if (plan.literal)
    {
        NoteList line = input.notes;
        sortByStart (line);
        return asGuideLine (std::move (line));
    }

    // 2. Blues forms work on a four-bar pattern, literally.
    const bool blues = isBluesForm (plan);
    Melody melody = input;
    if (blues)
    {
        Melody tiled = tilePatternToFourBars (input);
        if (!tiled.notes.empty())
            melody = std::move (tiled);
    }
    const int32_t key = (int32_t) floorMod (keyIn, 12);
    const int32_t division = std::max (1, melody.ppq);
    const Metre metre = pieceMetre (melody.timeNum, melody.timeDen);
    const int32_t barLength = std::max (1, division * metre.numerator * 4 / metre.denominator);
    // A twelfth of a quarter note, 40 ticks at 480, is the shortest slot. The floor of 1 keeps the
    // slot above zero, without which the loop in developSection would not end.
    const int32_t minimumLength = std::max (1, division / 12);
    const auto melodyScale = scaleIntervals (melody.scale);

    // 3. Variants and themes.
    std::vector<Variant> variants = collectVariants (melody, blues, barLength);
    const int variantCount = (int) variants.size();
    const auto roles = sectionRolesFor (plan, style, variantCount, themeCountForForm (plan, style, variantCount - 1));

    // 4. Song sections: a chorus above its verse.
    if (style >= 15 && style <= 21 && !blues && variantCount >= 2 && melodyScale.size() == 7)
        shapeSongSections (variants, plan, style, key, melodyScale, roles.themes);

    Development d{ plan,          barMap,       style,       blues,    key,   division, barLength,
                   minimumLength, melody.scale, melodyScale, variants, roles, {},       {} };
    int32_t bar = 0;
    for (int i = 0; i < (int) plan.sections.size(); ++i)
    {
        const auto& section = plan.sections[(size_t) i];
        const int32_t firstBar = bar;
        // Advanced before the introduction test, so a skipped introduction still pushes later
        // sections to their right bars.
        bar += std::max (0, section.bars);
        // 5. Set-up; an introduction only takes its bars.
        if (!isIntroSection (section))
            developSection (d, i, firstBar, bar, result);
    }

    // 7. One note per start, none over the next.
    keepOnePerStartAndCut (result);
    // 8. Phrase expansion.
    expandPhrases (result, plan, barMap, style);
    // 9. Broadening before the final bar.
    broadenBeforeFinalBar (result, plan, barMap, style, division, metre.denominator);
    // 10. Ending.
    result = asGuideLine (std::move (result));
    if (!blues)
    {
        alignMelodyToHarmony (result, plan, barMap, key, melody, style);
        buildThemeVariations (result, plan, barMap, key, melody, false);
    }
    else
        bluesEnding (result, plan, barMap, key, melody.scale);
    return asGuideLine (std::move (result));
}

NoteList developedGuideLine (const Melody& melody, const FormPlan& liftedPlan, int32_t key, int32_t style)
{
    // The plan must already be lifted, as nothing here lifts it. The bar map uses the same ppq
    // floor of 1 as harmonizeMelody, so chords and line agree on the bar lines.
    const BarMap barMap = buildBarMap (liftedPlan, std::max (1, melody.ppq), melody.timeNum, melody.timeDen);
    return developMelody (melody, liftedPlan, barMap, key, style);
}
