/*
 * Checks the steps that turn a form template into a plan for a given piece: fitting it to a bar
 * count, moving its key areas for a minor key, varying them by seed, and finding the contrasting
 * section and its mode. Templates are fetched by name as copies, so a case can alter one in place
 * and compare it with a freshly fetched one. Blues forms follow their own rule of whole 12-bar
 * choruses, while other forms keep their sections and stretch or shrink them in steps of four
 * bars.
 */
#include "form/FormFitting.h"
#include "form/FormTemplates.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
// Looks through the templates of each style first and the classic ones after. An unknown name
// records a failure but does not stop the test: the caller goes on with an empty plan.
FormPlan templateNamed (const std::string& name)
{
    for (Style s = 0; s < styleCount; ++s)
        for (const auto& t : templatesForStyle (s))
            if (t.name == name)
                return t;
    for (const auto& t : classicFormTemplates())
        if (t.name == name)
            return t;
    ADD_FAILURE() << "no template " << name;
    return {};
}

std::vector<int32_t> barsOf (const FormPlan& plan)
{
    std::vector<int32_t> out;
    for (const auto& s : plan.sections)
        out.push_back (s.bars);
    return out;
}

int32_t sumOf (const FormPlan& plan)
{
    int32_t sum = 0;
    for (const auto& s : plan.sections)
        sum += s.bars;
    return sum;
}

// Gives the first section with this name, or nullptr. The pointer leads into the plan passed in,
// so the plan must outlive it and its sections must not be added to or removed meanwhile.
const Section* sectionNamed (const FormPlan& plan, const std::string& name)
{
    for (const auto& s : plan.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}
} // namespace

TEST (FormFitting, BluesByWholeChoruses)
{
    const auto blues = templateNamed ("Blues de 12 compases 72");
    // A target of 0 means no fitting, and the template comes back unchanged.
    EXPECT_EQ (fitFormToBars (blues, 0), blues);

    struct Case
    {
        int target;
        std::vector<std::string> names;
        std::vector<int32_t> levels;
    };
    // The target is rounded to whole choruses with a minimum of four: 16 still gives 48 bars, 54 /
    // 12 = 4.5 rounds up to five choruses, and 100 / 12 = 8.33 rounds down to eight. Extra
    // choruses go in before the last Tema and the Coda.
    const Case cases[] = {
        { 16, { "Tema", "Tema", "Tema", "Coda" }, { 1, 1, 2, 1 } },
        { 47, { "Tema", "Tema", "Tema", "Coda" }, { 1, 1, 2, 1 } },
        { 48, { "Tema", "Tema", "Tema", "Coda" }, { 1, 1, 2, 1 } },
        { 54, { "Tema", "Tema", "Chorus 1", "Tema", "Coda" }, { 1, 1, 1, 2, 1 } },
        { 100,
          { "Tema", "Tema", "Chorus 1", "Chorus 2", "Chorus 3", "Chorus 4", "Tema", "Coda" },
          { 1, 1, 1, 1, 2, 2, 2, 1 } },
    };
    for (const auto& c : cases)
    {
        const auto plan = fitFormToBars (blues, c.target);
        std::vector<std::string> names;
        std::vector<int32_t> levels;
        for (const auto& s : plan.sections)
        {
            names.push_back (s.name);
            levels.push_back (s.level);
            EXPECT_EQ (s.bars, 12);
            EXPECT_EQ (s.modeChange, 1); // the prototype's
        }
        EXPECT_EQ (names, c.names) << c.target;
        EXPECT_EQ (levels, c.levels) << c.target;
        EXPECT_EQ (plan.name, blues.name);
    }
    // Thirteen choruses, 156 bars, are the maximum; 200 bars would otherwise round to seventeen.
    for (const int target : { 156, 160, 200 })
    {
        const auto plan = fitFormToBars (blues, target);
        EXPECT_EQ (plan.sections.size(), 13u) << target;
        EXPECT_EQ (sumOf (plan), 156) << target;
    }
}

TEST (FormFitting, OtherFormsByMultiplesOfFour)
{
    const auto sonata = templateNamed ("Sonata clasica 80");
    EXPECT_EQ (fitFormToBars (sonata, 80), sonata);
    // The twelve lengths add up to exactly 100, each a multiple of four.
    EXPECT_EQ (barsOf (fitFormToBars (sonata, 100)),
               (std::vector<int32_t>{ 12, 4, 12, 4, 12, 12, 4, 12, 4, 16, 4, 4 }));
    // 123 is not a multiple of four, so the plan lands on the nearest one, 124.
    EXPECT_EQ (barsOf (fitFormToBars (sonata, 123)),
               (std::vector<int32_t>{ 12, 8, 12, 8, 12, 12, 8, 12, 8, 16, 8, 8 }));
    // Twelve sections of at least four bars need 48, so targets of 16 and 40 both end at that
    // floor.
    EXPECT_EQ (barsOf (fitFormToBars (sonata, 16)), std::vector<int32_t> (12, 4));
    EXPECT_EQ (barsOf (fitFormToBars (sonata, 40)), std::vector<int32_t> (12, 4));
    EXPECT_EQ (barsOf (fitFormToBars (templateNamed ("Cancion estrofa-estribillo 72"), 160)),
               (std::vector<int32_t>{ 8, 44, 16, 36, 16, 16, 16, 8 }));

    const auto fitted = fitFormToBars (sonata, 100);
    // Fitting changes the bar counts only: the climax position and the key offsets come through as
    // the template has them.
    EXPECT_DOUBLE_EQ (fitted.climaxPosition, 0.57);
    EXPECT_EQ (fitted.sections[2].keyOffset, 7);
}

TEST (FormFitting, EveryTemplateFitsEveryBarCountFromEightTo160)
{
    // Keyed by name, so a template that several styles share is tested once.
    std::map<std::string, FormPlan> all;
    for (Style s = 0; s < styleCount; ++s)
        for (const auto& t : templatesForStyle (s))
            all.emplace (t.name, t);
    for (const auto& [name, t] : all)
        for (int target = 8; target <= 160; ++target)
        {
            const auto plan = fitFormToBars (t, target);
            const auto total = sumOf (plan);
            // A blues adds or drops whole choruses, so its section count may differ from the
            // template's and the checks further down do not apply to it.
            if (isBluesForm (t))
            {
                EXPECT_EQ (total % 12, 0);
                EXPECT_GE (total, 48);
                EXPECT_LE (total, 156);
                continue;
            }
            ASSERT_EQ (plan.sections.size(), t.sections.size());
            for (const auto& s : plan.sections)
                ASSERT_TRUE (s.bars >= 4 && s.bars % 4 == 0) << name << " " << target;
            // With room for four bars in every section, the total may miss the target by at most
            // three bars. Below that the floor decides: a form of twelve sections stays at 48 bars
            // for any target from 8 to 47.
            if (target >= 4 * (int) t.sections.size())
                EXPECT_LE (std::abs (total - target), 3) << name << " " << target;
            else
                EXPECT_EQ (total, 4 * (int) t.sections.size()) << name << " " << target;
        }
}

TEST (FormFitting, KeyAreasMoveToMinor)
{
    auto sonata = templateNamed ("Sonata clasica 80");
    // Works on the plan in place. For type 1 the second key area goes to offset 3, where the
    // template has 7 for "Expo B", and the development goes there with it.
    adaptKeyAreasToMinor (sonata, 1);
    for (const auto* name : { "Expo B", "Desarrollo" })
    {
        EXPECT_EQ (sectionNamed (sonata, name)->keyOffset, 3) << name;
        EXPECT_EQ (sectionNamed (sonata, name)->modeChange, 2) << name;
    }
    EXPECT_EQ (sonata.sections[3].keyOffset, 3); // the first "Cierre"
    EXPECT_EQ (sonata.sections[3].modeChange, 2);
    // The second part of the development does not join the move to offset 3.
    EXPECT_EQ (sectionNamed (sonata, "Desarrollo II")->keyOffset, 5);
    EXPECT_EQ (sectionNamed (sonata, "Desarrollo II")->modeChange, 1);

    // These types leave every key area alone, so the plan must equal a freshly fetched template.
    for (const int type : { 0, 4, 8, 10 })
    {
        auto plan = templateNamed ("Sonata clasica 80");
        adaptKeyAreasToMinor (plan, type);
        EXPECT_EQ (plan, templateNamed ("Sonata clasica 80")) << type;
    }
    auto binary = templateNamed ("Binaria AB 32");
    adaptKeyAreasToMinor (binary, 2);
    EXPECT_EQ (binary, templateNamed ("Binaria AB 32"));
}

namespace
{
// The key areas (key offset, mode change) varyClassicalKeyAreas gives the
// sections named `names` of `plan` over 200 seeds; fails when the seed
// changes any other section or two runs of one seed differ.
std::map<std::pair<int, int>, int> keyAreasOverSeeds (const FormPlan& plan, const std::set<std::string>& names)
{
    // Counts for each key area how many seeds chose it, so that a caller can compare both the
    // choices and their frequency.
    std::map<std::pair<int, int>, int> seen;
    for (int32_t seed = 0; seed < 200; ++seed)
    {
        auto p = plan;
        p.seed = seed;
        auto varied = p;
        varyClassicalKeyAreas (varied);
        // Starts from p again and not from the varied plan, because a second pass over changed
        // sections would not show that the seed alone decides.
        auto again = p;
        varyClassicalKeyAreas (again);
        EXPECT_EQ (again, varied) << seed;
        std::set<std::pair<int, int>> areas;
        for (size_t i = 0; i < p.sections.size(); ++i)
        {
            const auto& s = varied.sections[i];
            if (names.count (s.name) == 0)
            {
                EXPECT_EQ (s, p.sections[i]) << plan.name << " seed " << seed;
                continue;
            }
            // Puts the two key fields back to their old values. If the copy then equals the old
            // section, nothing but those fields was changed.
            auto plain = s;
            plain.keyOffset = p.sections[i].keyOffset;
            plain.modeChange = p.sections[i].modeChange;
            EXPECT_EQ (plain, p.sections[i]) << s.name << " seed " << seed;
            areas.insert ({ s.keyOffset, s.modeChange });
        }
        // The set merges equal areas, so a size of 1 means that all named sections got the same
        // one. A size of 0 means that no section had one of the names.
        EXPECT_EQ (areas.size(), 1u) << plan.name << " seed " << seed << ": the sections move together";
        // Guards the dereference: with no matching section the check above has failed without
        // stopping the test, and begin() would point at nothing.
        if (!areas.empty())
            ++seen[*areas.begin()];
    }
    return seen;
}

using Areas = std::set<std::pair<int, int>>;
// Drops the counts, for cases that care only about which areas occur.
Areas keysOf (const std::map<std::pair<int, int>, int>& seen)
{
    Areas keys;
    for (const auto& [area, count] : seen)
        keys.insert (area);
    return keys;
}
} // namespace

TEST (FormFitting, ClassicalKeyAreasVaryWithTheSeed)
{
    // Each classical form takes one of its own key areas for its contrasting
    // sections, every one of them over many seeds.
    const auto minuet = templateNamed ("Minueto y trio 48");
    const auto* trio = sectionNamed (minuet, "Trio");
    ASSERT_NE (trio, nullptr);
    const auto trios = keyAreasOverSeeds (minuet, { "Trio", "Retransicion del trio" });
    // The template's own area is read from the plan, not written out. Should it equal one of the
    // other two, the set simply merges them.
    EXPECT_EQ (keysOf (trios), (Areas{ { 0, 1 }, { 0, 2 }, { trio->keyOffset, trio->modeChange } }));
    EXPECT_GT (trios.at ({ 0, 1 }), trios.at ({ 0, 2 })); // the minor trio is the first choice

    EXPECT_EQ (keysOf (keyAreasOverSeeds (templateNamed ("Sonata clasica 80"), { "Desarrollo II" })),
               (Areas{ { 5, 1 }, { 2, 2 }, { 8, 1 } }));

    // After a minor exposition: the section as adapted, or the flat sixth in minor.
    auto minor = templateNamed ("Sonata clasica 80");
    adaptKeyAreasToMinor (minor, 1);
    // Adapting comes before varying, and it changes the choice: the major sonata above draws from
    // three areas, this one from two.
    EXPECT_EQ (keysOf (keyAreasOverSeeds (minor, { "Desarrollo II" })), (Areas{ { 5, 1 }, { 8, 2 } }));

    EXPECT_EQ (keysOf (keyAreasOverSeeds (templateNamed ("Rondo clasico 52"), { "C" })), (Areas{ { 5, 1 }, { 0, 2 } }));

    // A form outside the classical ones must ignore its seed, so the plan is compared with a copy
    // taken after the seed was set.
    auto other = templateNamed ("Cue de cine 48");
    other.seed = 77;
    const auto before = other;
    varyClassicalKeyAreas (other);
    EXPECT_EQ (other, before);
}

TEST (FormFitting, ContrastingSectionOfEveryTemplate)
{
    // Template name to the name of its contrasting section; an empty string means that the form
    // has none.
    const std::map<std::string, std::string> expected{
        { "Arco ABCBA 40", "C" },
        { "Binaria AB 32", "B" },
        { "Cancion AABA 40", "B" },
        { "Cancion pop 80", "Puente" },
        { "Concierto 80", "Transicion" },
        { "Cue de cine 48", "A" },
        { "Groove funk 64", "Break" },
        { "Marcha de concierto 76", "Segunda melodia" },
        { "Poema sinfonico 72", "B" },
        { "Rondo clasico 52", "B" },
        { "Rondo-sonata 80", "Desarrollo" },
        { "Scherzo y trio 60", "Trio" },
        { "Son montuno 60", "Mambo" },
        { "Sonata clasica 80", "Expo B" },
        { "Sonata lenta 52", "Transicion" },
        { "Sonata tipo 2 56", "Expo B" },
        { "Standard AABA 80", "Solos" },
        { "Trailer en tres actos 48", "Acto II" },
        { "Miniatura ABA' 32", "B" },
        { "Sonata 56", "Desarrollo" },
        { "Rondo 48", "B" },
        { "Tema y variaciones 40", "V1" },
        { "Fuga 40", "Episodio I" },
        { "Crescendo epico 48", "II" },
        { "Aditiva minimalista 48", "Celula 2" },
        { "Blues de 12 compases 72", "Chorus 1" },
        { "Coral en Barform 24", "" },
        { "Cancion estrofa-estribillo 72", "" },
        { "Cancion estrofica 56", "" },
        { "Minueto y trio 48", "" },
    };
    // A map keeps only one of two equal keys, so this catches a name entered twice.
    ASSERT_EQ (expected.size(), 30u);
    for (const auto& [name, section] : expected)
    {
        const auto plan = templateNamed (name);
        const auto index = contrastingSectionIndex (plan);
        if (section.empty())
            EXPECT_EQ (index, -1) << name;
        else
            ASSERT_GE (index, 0) << name;
        // A failed check for -1 does not end the test, so the index is tested again before it is
        // used as a subscript.
        if (index >= 0)
            EXPECT_EQ (plan.sections[(size_t) index].name, section) << name;
    }
    // The name alone would not tell which section was meant if it occurred twice, so the position
    // is checked as well.
    EXPECT_EQ (contrastingSectionIndex (templateNamed ("Sonata clasica 80")), 2);

    FormPlan two;
    two.sections = { makeSection ("A", 8, 1, 0), makeSection ("B", 8, 1, 0) };
    EXPECT_EQ (contrastingSectionIndex (two), -1);
    // Without a contrasting section, B keeps the type of the plan.
    EXPECT_EQ (sectionMode (two, 1, 0), 0);
    EXPECT_EQ (sectionMode (two, -1, 0), 0); // not a section
}

TEST (FormFitting, SectionMode)
{
    auto plan = templateNamed ("Miniatura ABA' 32"); // contrasting: "B", index 1
    // Types 10 to 12 have no counterpart to switch to, and -1 and 40 lie outside the types; all
    // come back unchanged, even for the contrasting section.
    for (const int type : { 10, 11, 12, -1, 40 })
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (sectionMode (plan, i, type), type);
    EXPECT_EQ (sectionMode (plan, 1, 0), 1);
    EXPECT_EQ (sectionMode (plan, 0, 0), 0);
    EXPECT_EQ (sectionMode (plan, 1, 5), 6);
    // An explicit 2 switches a section that is not the contrasting one.
    plan.sections[0].modeChange = 2;
    EXPECT_EQ (sectionMode (plan, 0, 7), 1);
    // An explicit 1 wins over the contrast: B would switch by its position but now keeps type 3.
    plan.sections[1].modeChange = 1;
    EXPECT_EQ (sectionMode (plan, 1, 3), 3);
    EXPECT_EQ (sectionMode (plan, 9, 3), 3);
}
