/*
 * Decides from section names, order and style which theme each section plays, and answers
 * questions about a section's role from that. assignThemesToSections follows the names when they
 * reveal a form and otherwise falls back on a pattern by position. sectionRolesFor stores the
 * result with the climax and a pointer to the plan, so the plan must outlive the roles. Variant,
 * treatment, reuse and lead-back are then worked out on demand from those roles, each building on
 * the theme numbers.
 */
#include "orchestration/development/ThemeAssignment.h"

#include "form/SectionRoles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
bool contains (const std::string& s, const char* token)
{
    return s.find (token) != std::string::npos;
}

bool startsWith (const std::string& s, const char* token)
{
    // Searching backward from position 0 can match only at the very start, so the rest of the
    // string is not scanned.
    return s.rfind (token, 0) == 0;
}

bool containsAny (const std::string& s, std::initializer_list<const char*> tokens)
{
    for (const char* t : tokens)
        if (contains (s, t))
            return true;
    return false;
}

bool startsWithAny (const std::string& s, std::initializer_list<const char*> tokens)
{
    for (const char* t : tokens)
        if (startsWith (s, t))
            return true;
    return false;
}

std::string lowerCased (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

bool isVariationNumber (const std::string& key)
{
    // The digit keeps Roman numerals apart: "v1" is a variation, "v" and "vi" are not.
    return key.size() >= 2 && key[0] == 'v' && std::isdigit ((unsigned char) key[1]) != 0;
}

bool isDevelopmentKey (const std::string& key)
{
    return containsAny (key, { "desarrollo", "develop", "episod", "stretto" });
}

// The inner section nearest 60 % of the way through, the first on a tie,
// among those skip lets stand; -1 when none.
template <typename Skip> int sectionNearestSixtyPercent (int n, Skip skip)
{
    int best = -1;
    double bestDistance = 0.0;
    // First and last sections are never candidates, so fewer than three sections give -1. With six
    // sections the target is 5 * 0.6 = 3, with five it is 2.4 and index 2 wins.
    for (int i = 1; i <= n - 2; ++i)
    {
        if (skip (i))
            continue;
        const double d = std::abs (i - (n - 1) * 0.6);
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
} // namespace

bool isSongFormStyle (Style style)
{
    return style == 15 || style == 16 || style == 17 || style == 18 || style == 20 || style == 21;
}

bool isRomanNumeralName (const std::string& text)
{
    if (text.empty())
        return false;
    // Checks letters, not numeral grammar, so "iiii" passes; capitals do not.
    return std::all_of (text.begin(), text.end(), [] (char c) { return c == 'i' || c == 'v' || c == 'x'; });
}

bool isRepriseName (const std::string& key)
{
    // The tokens match anywhere in the key, not just at its start.
    return containsAny (key,
                        { "recap", "reexpos", "coda", "apoteosis", "tema", "final", "expoa", "ritornel", "cadenz" });
}

int songSectionKind (const std::string& name)
{
    const auto lower = lowerCased (name);
    if (startsWith (lower, "pre"))
        return 2;
    if (startsWithAny (lower, { "estribillo", "chorus" }))
        return 3;
    if (startsWithAny (lower, { "estrofa", "verse" }))
        return 1;
    return 0;
}

int climaxSectionIndex (const FormPlan& plan)
{
    return sectionNearestSixtyPercent ((int) plan.sections.size(),
                                       [&plan] (int i)
                                       {
                                           // Codas and names heard before cannot be the climax.
                                           // For A B A B C D the target is index 3, but 2 and 3
                                           // are repeats, so C at 4 beats B at 1.
                                           const auto key = normalizedSectionName (plan.sections[(size_t) i].name);
                                           if (contains (key, "coda"))
                                               return true;
                                           for (int j = 0; j < i; ++j)
                                               if (normalizedSectionName (plan.sections[(size_t) j].name) == key)
                                                   return true;
                                           return false;
                                       });
}

std::vector<int> assignThemesToSections (const FormPlan& plan, Style style, int themeCount)
{
    const int n = (int) plan.sections.size();
    std::vector<int> themes ((size_t) n, 0);
    // Everything stays on theme 0 here. The divisions and remainders by theme count further down
    // rely on at least two themes.
    if (themeCount < 2 || n < 2)
        return themes;

    std::vector<std::string> keys;
    for (const auto& s : plan.sections)
        keys.push_back (normalizedSectionName (s.name));

    // One telling name is enough: a repeat, a development, a reprise, "expob", a numbered
    // variation or a single letter. The letters i, v and x do not count, since they may just
    // number the movements.
    bool named = false;
    for (int i = 1; i < n && !named; ++i)
    {
        const auto& k = keys[(size_t) i];
        for (int j = 0; j < i && !named; ++j)
            named = keys[(size_t) j] == k;
        named = named || isDevelopmentKey (k) || isRepriseName (k) || contains (k, "expob") || isVariationNumber (k) ||
                (k.size() == 1 && k != "i" && k != "v" && k != "x");
    }

    if (named)
    {
        // Leading intros and the first section after them keep theme 0; naming rules start with
        // the section that follows.
        int first = 0;
        while (first < n - 1 && isIntroSection (plan.sections[(size_t) first]))
            ++first;
        const bool closing = std::any_of (keys.begin(), keys.end(),
                                          [] (const std::string& k) {
                                              return startsWithAny (k, { "cierre", "closing" });
                                          });
        const int closingTheme = themeCount > 2 ? 2 : 0;
        // New themes rotate through 1 up to themeCount - 1 and never return to 0. With three
        // themes and no intro, a b a c a becomes 0 1 0 2 0.
        int next = 1;
        int developments = 0;
        for (int k = first + 1; k < n; ++k)
        {
            const auto& key = keys[(size_t) k];
            int earlier = -1;
            // The first section of the same name wins, so a returning section brings back its
            // theme.
            for (int j = 0; j < k && earlier < 0; ++j)
                if (keys[(size_t) j] == key)
                    earlier = j;
            // A suffix ties a recapitulation to its exposition: "recapb" looks for the nearest
            // earlier "expob". This has to be tried before the reprise test below, which would
            // also match "recap" and send it to theme 0.
            int recapSource = -1;
            if (startsWith (key, "recap") && key.size() > 5)
                for (int j = k - 1; j >= 0 && recapSource < 0; --j)
                    if (keys[(size_t) j] == "expo" + key.substr (5))
                        recapSource = j;

            int& theme = themes[(size_t) k];
            // The order of these tests matters because a key can satisfy several. An outro
            // continues the section before it even when its name has already occurred.
            if (contains (key, "outro"))
                theme = themes[(size_t) k - 1];
            else if (earlier >= 0)
                theme = themes[(size_t) earlier];
            else if (startsWithAny (key, { "transic", "retransic", "transit", "retransit" }))
                theme = 0;
            else if (startsWithAny (key, { "cierre", "closing" }))
                theme = closingTheme;
            else if (recapSource >= 0)
                theme = themes[(size_t) recapSource];
            else if (isRepriseName (key) || isVariationNumber (key))
                theme = 0;
            else if (isDevelopmentKey (key))
            {
                int highest = 0;
                for (int j = 0; j < k; ++j)
                    highest = std::max (highest, themes[(size_t) j]);
                // w is the first theme number not yet heard. The first development works on theme
                // 0. A later one introduces w if that theme exists and no closing section is
                // present; otherwise it cycles through the heard themes, so with two of them the
                // second development takes 1 and the third 0.
                const int w = std::max (1, highest + 1);
                if (developments >= 1 && w < themeCount && !closing)
                {
                    theme = w;
                    next = w + 1 >= themeCount ? 1 : w + 1;
                }
                else
                {
                    theme = developments % w;
                }
                ++developments;
            }
            else
            {
                theme = next;
                next = next + 1 >= themeCount ? 1 : next + 1;
            }
        }
        // A retransition prepares what comes next, so it takes the following section's theme,
        // replacing the one set above. Going backward lets a run of them all receive the theme of
        // the section after the run.
        for (int k = n - 2; k >= 1; --k)
            if (startsWithAny (keys[(size_t) k], { "retransic", "retransit" }))
                themes[(size_t) k] = themes[(size_t) k + 1];
        return themes;
    }

    if (!isSongFormStyle (style))
    {
        if (n > 2)
        {
            int taken = 0;
            // Every second inner section gets a contrasting theme, and both ends stay on 0. Seven
            // sections with three themes give 0 1 0 2 0 1 0.
            for (int k = 1; k <= n - 2; k += 2)
                themes[(size_t) k] = 1 + taken++ % (themeCount - 1);
        }
        return themes;
    }

    // Song forms alternate two themes and end on 1. With six sections and a third theme the result
    // is 0 1 0 2 0 1, the 2 marking the climax.
    for (int k = 0; k < n; ++k)
        themes[(size_t) k] = k % 2;
    if (n > 2)
        themes[(size_t) n - 1] = 1;
    if (themeCount > 2)
    {
        // The climax as above, without skipping names.
        const int climax = sectionNearestSixtyPercent (n, [] (int) { return false; });
        if (climax > 0)
            themes[(size_t) climax] = 2;
    }
    return themes;
}

SectionRoles sectionRolesFor (const FormPlan& plan, Style style, int variantCount, int themeCount)
{
    SectionRoles roles;
    roles.plan = &plan;
    roles.style = style;
    // At least one variant is kept so that the upper bound of the clamp in sectionVariant cannot
    // fall below 0.
    roles.variantCount = std::max (1, variantCount);
    roles.themes = assignThemesToSections (plan, style, themeCount);
    roles.climax = climaxSectionIndex (plan);
    return roles;
}

namespace
{
int sectionCount (const SectionRoles& roles)
{
    return roles.plan == nullptr ? 0 : (int) roles.plan->sections.size();
}

std::string keyOfSection (const SectionRoles& roles, int i)
{
    return normalizedSectionName (roles.plan->sections[(size_t) i].name);
}

int themeOf (const SectionRoles& roles, int i)
{
    return i >= 0 && i < (int) roles.themes.size() ? roles.themes[(size_t) i] : 0;
}

// The first earlier section with the name, the bars, the treatment and the
// variant of section i; -1 when none.
int restatedSection (const SectionRoles& roles, int i, const std::string& name)
{
    // Bars, treatment and variant must match as well as the name, or the earlier section would not
    // stand for the same material. Callers check the index first, which also rules out a null
    // plan.
    const auto& sections = roles.plan->sections;
    const int treatment = developmentTreatment (roles, i);
    const int variant = sectionVariant (roles, i);
    for (int j = 0; j < i; ++j)
        if (keyOfSection (roles, j) == name && sections[(size_t) j].bars == sections[(size_t) i].bars &&
            developmentTreatment (roles, j) == treatment && sectionVariant (roles, j) == variant)
            return j;
    return -1;
}
} // namespace

int sectionVariant (const SectionRoles& roles, int section)
{
    // Themes beyond the available variants share the last one: theme 2 with two variants gives
    // variant 1.
    return std::clamp (themeOf (roles, section), 0, roles.variantCount - 1);
}

int developmentTreatment (const SectionRoles& roles, int i)
{
    // The range test must come before the plan is dereferenced: a null plan counts as zero
    // sections, so any index returns here.
    if (i < 0 || i >= sectionCount (roles) || isBluesForm (*roles.plan))
        return 0;
    // A new theme is first heard as it is.
    const int theme = themeOf (roles, i);
    // Theme 0 skips this test, so even its first section can be treated.
    if (theme != 0)
    {
        bool heard = false;
        for (int j = 0; j < i && !heard; ++j)
            heard = themeOf (roles, j) == theme;
        if (!heard)
            return 0;
    }
    // In song forms the climax alone is treated; other styles take the treatment from the plan.
    if (isSongFormStyle (roles.style))
        return i == roles.climax ? 1 : 0;
    return sectionTreatment (*roles.plan, i);
}

int reusedSectionFor (const SectionRoles& roles, int i)
{
    if (i < 0 || i >= sectionCount (roles))
        return -1;
    const auto key = keyOfSection (roles, i);
    // A numbered variation reuses the "tema" section if one matches. Failing that, and for a
    // recapitulation with a suffix, the matching "expo" section is tried; a bare "recap" is never
    // reused.
    if (startsWith (roles.plan->name, "Tema y variaciones") && isVariationNumber (key))
    {
        const int j = restatedSection (roles, i, "tema");
        if (j >= 0)
            return j;
    }
    if (startsWith (key, "recap") && key.size() > 5 && i > 0)
        return restatedSection (roles, i, "expo" + key.substr (5));
    return -1;
}

bool leadsBackToReturn (const SectionRoles& roles, int i)
{
    const int n = sectionCount (roles);
    if (i < 0 || i >= n)
        return false;
    const auto key = keyOfSection (roles, i);
    if (startsWithAny (key, { "retransic", "retransit" }))
        return true;
    // Unlike a retransition, a development counts only with treatment 2 and a section after it.
    if (developmentTreatment (roles, i) != 2 || i + 1 >= n || !containsAny (key, { "desarrollo", "develop" }))
        return false;
    const auto next = keyOfSection (roles, i + 1);
    if (containsAny (next, { "recap", "reexpos" }) || startsWithAny (next, { "retransic", "retransit" }))
        return true;
    // The next section also counts as a return if its name has been heard up to and including this
    // one.
    for (int j = 0; j <= i; ++j)
        if (keyOfSection (roles, j) == next)
            return true;
    return false;
}
