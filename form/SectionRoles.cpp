/*
 * Derives musical decisions from a form's section names, levels and dynamics. Names, in Spanish or
 * English, are reduced to keys, and treatmentOf runs these through ordered rules to pick how a
 * section varies its theme. Other functions find repeats of the opening section, raise the key of
 * a final chorus, and compute one intensity value per bar. Nothing is stored between calls, and
 * the given plan is left unchanged.
 */
#include "form/SectionRoles.h"

#include <algorithm>
#include <cmath>

namespace
{
// Changes just A to Z, so the bytes of accented letters pass through as they are.
std::string lowerAscii (const std::string& text)
{
    std::string out = text;
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return out;
}

bool contains (const std::string& text, const char* word)
{
    return text.find (word) != std::string::npos;
}

bool isVariationKey (const std::string& k)
{
    return k.size() >= 2 && k[0] == 'v' && k[1] >= '0' && k[1] <= '9';
}

bool isEpisodeKey (const std::string& k)
{
    return isDevelopmentName (k) || contains (k, "episod") || contains (k, "stretto");
}

// Returns 0 for a literal theme and 1 to 3 for the techniques named by treatmentPitchTechnique.
// The first matching rule wins, so moving a rule can change the result for names that fit several.
int32_t treatmentOf (const FormPlan& plan, const std::vector<std::string>& keys, int32_t i)
{
    if (i < 1)
        return 0;
    const auto& k = keys[(size_t) i];
    const auto earlier = [&] (const std::string& key)
    {
        for (int32_t j = 0; j < i; ++j)
            if (keys[(size_t) j] == key)
                return j;
        return -1;
    };

    // A section heard before returns literally. Keys carry no apostrophes, so "A'" after "A"
    // counts as a return too.
    if (earlier (k) >= 0)
        return 0;
    // A recapitulation takes the treatment of its exposition: "Recap B" looks for "expob" and, if
    // that stands earlier, gets its result, normally 1. The recursion ends because j is smaller
    // than i.
    if (k.size() > 5 && k.starts_with ("recap"))
        if (const auto j = earlier ("expo" + k.substr (5)); j >= 0)
            return treatmentOf (plan, keys, j);
    if (contains (k, "recap") || contains (k, "reexpos") || contains (k, "coda") || contains (k, "apoteosis"))
        return 0;
    if (startsWithAnyOf (k, { "transic", "retransic", "transit", "retransit" }))
        return 2;
    if (startsWithAnyOf (k, { "cierre", "closing" }))
        return 0;
    // Must precede the list below, whose prefix "scherzo" would match this key and return 0.
    if (k == "scherzob")
        return 2;
    if (startsWithAnyOf (k, { "intro", "outro", "estrofa", "estribillo", "pre-estribillo", "verse", "chorus",
                              "pre-chorus", "minuet", "scherzo", "stollen", "groove", "montuno", "primeramelodia",
                              "segundamelodia", "firststrain", "secondstrain", "final", "ritornel" }))
        return 0;
    if (startsWithAnyOf (k, { "trio", "puente", "bridge", "abgesang", "mambo", "break", "interlud" }))
        return 1;
    if (startsWithAnyOf (k, { "solos", "construccion", "build", "cadenz" }))
        return 2;
    if (plan.name.starts_with ("Tema y variaciones") && isVariationKey (k))
        return 0;
    if (isEpisodeKey (k))
    {
        if (isDevelopmentName (k))
        {
            // Looks ahead: a development followed by another gets 1, and the last one gets 2.
            for (size_t j = (size_t) i + 1; j < keys.size(); ++j)
                if (isDevelopmentName (keys[j]))
                    return 1;
            return 2;
        }
        // Episodes alternate, starting with 2. Earlier developments count as well, so an episode
        // after one development gets 1.
        int32_t count = 0;
        for (int32_t j = 0; j < i; ++j)
            if (isEpisodeKey (keys[(size_t) j]))
                ++count;
        return count % 2 == 0 ? 2 : 1;
    }
    if (isVariationKey (k))
    {
        // Only the number modulo 3 matters, so any count of digits is exact.
        int32_t n = 0;
        for (size_t p = 1; p < k.size() && k[p] >= '0' && k[p] <= '9'; ++p)
            n = (n * 10 + (k[p] - '0')) % 3;
        // v1, v2 and v3 give 1, 2 and 3, and v4 starts again at 1.
        return (n + 2) % 3 + 1;
    }
    if (k.size() == 1 && k[0] >= 'b' && k[0] <= 'z')
        return 1;
    if (contains (k, "expob"))
        return 1;
    // Names no rule knows vary by position: index 5 gives 1, index 8 gives 0.
    return i % 4;
}

// Marked dynamics take precedence over the level. They run from 0.08 for 1 to 0.93 for 6, and
// higher marks count as 6.
double sectionBase (const Section& s)
{
    if (s.dynamics >= 1)
        return 0.08 + 0.17 * (double) (std::min (s.dynamics, 6) - 1);
    if (s.level <= 0)
        return 0.22;
    return s.level == 1 ? 0.5 : 0.82;
}
} // namespace

// Dropping spaces and apostrophes lets spelling variants share one key; the rules compare against
// lower-case words without spaces.
std::string normalizedSectionName (const std::string& name)
{
    std::string out;
    for (const auto c : name)
        if (c != '\'' && c != ' ')
            out += c;
    return lowerAscii (out);
}

bool startsWithAnyOf (const std::string& key, const std::vector<std::string>& prefixes)
{
    return std::any_of (prefixes.begin(), prefixes.end(), [&] (const std::string& p) { return key.starts_with (p); });
}

bool isDevelopmentName (const std::string& key)
{
    return contains (key, "desarrollo") || contains (key, "develop");
}

// Works on the name with its spaces, unlike the treatment rules, so a leading space prevents a
// match.
bool isChorusName (const Section& section)
{
    const auto lower = lowerAscii (section.name);
    return lower.starts_with ("estribillo") || lower.starts_with ("chorus");
}

bool isIntroSection (const Section& section)
{
    return lowerAscii (section.name).starts_with ("intro");
}

int32_t sectionTreatment (const FormPlan& plan, int32_t index)
{
    if (index < 0 || index >= (int32_t) plan.sections.size())
        return 0;
    // Keys are built for the whole plan, because a development must also see the sections after
    // it.
    std::vector<std::string> keys;
    for (const auto& s : plan.sections)
        keys.push_back (normalizedSectionName (s.name));
    return treatmentOf (plan, keys, index);
}

const char* treatmentPitchTechnique (int32_t treatment)
{
    switch (treatment)
    {
    case 1:
        return "contour invertido";
    case 2:
        return "secuencia";
    case 3:
        return "retrogrado alterno";
    default:
        return "tema literal";
    }
}

// Shares its numbering with treatmentPitchTechnique: treatment 1 pairs the inverted contour with
// augmentation.
const char* treatmentRhythmTechnique (int32_t treatment)
{
    switch (treatment)
    {
    case 1:
        return "augmentation";
    case 2:
        return "fragmentacion";
    case 3:
        return "ritmo mixto";
    default:
        return "ritmo original";
    }
}

// The opening section is the first that is not an intro, and names must match exactly here: "A'"
// is no repeat of "A". Intro, A, B, A gives index 3. Solo sections are left out.
std::vector<int32_t> laterRepeatsOfOpeningSection (const FormPlan& plan)
{
    std::vector<int32_t> repeats;
    const auto& sections = plan.sections;
    const auto opening =
        std::find_if (sections.begin(), sections.end(), [] (const Section& s) { return !isIntroSection (s); });
    if (opening == sections.end())
        return repeats;
    for (auto i = (size_t) (opening - sections.begin()) + 1; i < sections.size(); ++i)
        if (sections[i].name == opening->name && sections[i].soloPart < 0)
            repeats.push_back ((int32_t) i);
    return repeats;
}

// Raises the key from the last chorus to the end of the form, by one or two, in style 16. It
// applies when two choruses stand next to each other at that point, and about three in ten
// melodies get it. The choice comes from the notes, so the same melody and plan give the same
// answer each time.
FormPlan liftFinalChorusKey (const FormPlan& plan, const Melody& melody, Style style)
{
    const auto n = (int32_t) plan.sections.size();
    if (style != 16 || n < 2)
        return plan;
    // A plan that already has key offsets or phrase lengths of its own is returned as it came.
    for (const auto& s : plan.sections)
        if (s.keyOffset != 0 || !s.phraseLengths.empty())
            return plan;

    int32_t lastChorus = -1;
    for (int32_t i = n - 1; i >= 1 && lastChorus < 0; --i)
        if (isChorusName (plan.sections[(size_t) i]))
            lastChorus = i;
    if (lastChorus < 1 || !isChorusName (plan.sections[(size_t) lastChorus - 1]))
        return plan;

    // Its own hash of the notes, distinct from the melody hash of the themes.
    uint32_t h = 0x811C9DC5u;
    // Pitch, start and order of the notes enter the hash; unsigned arithmetic wraps, which the
    // mixing relies on.
    for (const auto& note : melody.notes)
        h = (h ^ ((uint32_t) note.pitch * 131u + (uint32_t) note.start)) * 16777619u;
    uint32_t x = h ^ (h >> 15);
    x *= 0x85EBCA77u;
    x ^= x >> 13;

    if (x % 100 >= 30)
        return plan;
    auto lifted = plan;
    // The step is taken from a single bit, apart from the remainder that decides whether to lift
    // at all.
    const int32_t step = (x & 0x100u) != 0 ? 2 : 1;
    // Sections after the chorus rise with it, so an outro stays in the new key.
    for (auto i = (size_t) lastChorus; i < lifted.sections.size(); ++i)
        lifted.sections[i].keyOffset += step;
    return lifted;
}

// Blends each section's own strength with an arc over the whole form that peaks at the climax. A
// plan without bars gives an empty curve.
std::vector<double> formIntensityCurve (const FormPlan& plan, Style style)
{
    std::vector<double> curve;
    int64_t total = 0;
    for (const auto& s : plan.sections)
        total += std::max (0, s.bars);
    if (plan.sections.empty() || total <= 0)
        return curve;

    double climax = 0.68;
    double weight = 1.0;
    // A weight of 0.3 flattens the arc towards 0.6: its peak of 1 becomes 0.72 and its low of 0
    // becomes 0.42.
    if (style == 0 || style == 5)
    {
        climax = 0.5;
        weight = 0.3;
    }
    else if (style == 1 || style == 6 || style == 12 || style == 13)
        climax = 0.74;
    else if (style == 2)
        climax = 0.85;
    // Positions outside these bounds are ignored, which also keeps both divisions by climax and 1
    // - climax away from zero.
    if (plan.climaxPosition > 0.05 && plan.climaxPosition < 0.98)
        climax = plan.climaxPosition;

    int64_t bar = 0;
    const auto count = plan.sections.size();
    for (size_t i = 0; i < count; ++i)
    {
        const auto& s = plan.sections[i];
        const auto base = sectionBase (s);
        // A section of at least 3 bars uses its last two to move towards its neighbour: from 0.5
        // to 0.82 they take about 0.61 and 0.71.
        const bool easesIntoNext = s.bars > 2 && i + 1 < count;
        const auto next = easesIntoNext ? sectionBase (plan.sections[i + 1]) : base;
        for (int32_t b = 0; b < s.bars; ++b, ++bar)
        {
            // Measures at the middle of the bar, so the position stays strictly between 0 and 1.
            // The arc climbs to 1 at the climax and then falls towards 0.25.
            const auto g = ((double) bar + 0.5) / (double) total;
            const auto arc =
                g <= climax ? std::pow (g / climax, 1.4) : 1.0 - 0.75 * std::pow ((g - climax) / (1.0 - climax), 1.3);
            auto m = base;
            if (easesIntoNext && b == s.bars - 2)
                m = base + 0.33 * (next - base);
            else if (easesIntoNext && b == s.bars - 1)
                m = base + 0.66 * (next - base);
            const auto shaped = 0.6 + (arc - 0.6) * weight;
            // Marked dynamics cut the arc's share from 0.45 to 0.2, so written marks are followed
            // more closely. An unmarked section of level 2 at the climax, with weight 1, gives
            // 0.55 * 0.82 + 0.45 = 0.90.
            const auto value = s.dynamics < 1 ? 0.55 * m + 0.45 * shaped : 0.8 * m + 0.2 * shaped;
            curve.push_back (std::clamp (value, 0.0, 1.0));
        }
    }
    return curve;
}
