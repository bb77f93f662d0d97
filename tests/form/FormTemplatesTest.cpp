/*
 * Pins the catalogue of form templates: which ones the classic list and each style offer, in what
 * order, with which sections and durations. The helpers merge the lists by name and turn a plan
 * into a short string, so that whole forms can be compared at once. Later tests cover looking a
 * template up by index or name, and the trip through the plan text that drops the name. The order
 * of the lists matters, because indexes into them are resolved to templates. The last test checks
 * the small functions that build sections and plans.
 */
#include "form/FormTemplates.h"
#include "form/FormPlanText.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>

namespace
{
int totalBars (const FormPlan& plan)
{
    return std::accumulate (plan.sections.begin(), plan.sections.end(), 0,
                            [] (int sum, const Section& s) { return sum + s.bars; });
}

// Reads the number after the last space, so "Sonata tipo 2 56" gives 56 and not 2. A name whose
// last word is not a number makes std::stoi throw, which fails the test.
int numberInName (const std::string& name)
{
    return std::stoi (name.substr (name.rfind (' ') + 1));
}

// Every template any list offers, by name.
std::map<std::string, FormPlan> everyTemplate()
{
    // emplace keeps the first plan stored under a name. The classic list goes in first, so a
    // template that is also in a style list stays here with the classic copy's nominalSeconds of
    // 0. Durations must therefore be checked on the style lists, not on this map.
    std::map<std::string, FormPlan> all;
    for (const auto& t : classicFormTemplates())
        all.emplace (t.name, t);
    for (Style s = 0; s < styleCount; ++s)
        for (const auto& t : templatesForStyle (s))
            all.emplace (t.name, t);
    return all;
}

// Writes each section as name, bars/key/level/mode change, so "B 8/2/1/0; " is eight bars, key
// offset 2, level 1 and no mode change. Solo part, dynamics, tempo, meter and phrase lengths are
// left out; the test of all thirty templates holds those at their defaults.
std::string signature (const FormPlan& plan)
{
    std::string out;
    for (const auto& s : plan.sections)
        out += s.name + " " + std::to_string (s.bars) + "/" + std::to_string (s.keyOffset) + "/" +
               std::to_string (s.level) + "/" + std::to_string (s.modeChange) + "; ";
    return out;
}
} // namespace

TEST (FormTemplates, ThirtyTemplatesWhoseBarsMatchTheirNames)
{
    const auto all = everyTemplate();
    // Counts distinct names, since a template offered by several styles takes one place in the
    // map. Adding or renaming a template changes this number.
    EXPECT_EQ (all.size(), 30u);
    for (const auto& [name, plan] : all)
    {
        SCOPED_TRACE (name);
        // One template is expected to have a bar count that differs from the number in its name:
        // "Cancion pop 80" has 72 bars.
        EXPECT_EQ (totalBars (plan), name == "Cancion pop 80" ? 72 : numberInName (name));
        EXPECT_EQ (plan.seed, 0);
        EXPECT_FALSE (plan.fixedTempo);
        EXPECT_EQ (plan.endingKind, 0);
        EXPECT_FALSE (plan.literal);
        // Two templates state where their climax falls; the others keep -1.0, the value an empty
        // plan also has.
        const auto climax = name == "Sonata clasica 80" ? 0.57 : name == "Concierto 80" ? 0.6 : -1.0;
        EXPECT_DOUBLE_EQ (plan.climaxPosition, climax);
        for (const auto& s : plan.sections)
        {
            EXPECT_EQ (s.soloPart, -1);
            EXPECT_EQ (s.dynamics, 0);
            EXPECT_EQ (s.tempo, 0);
            EXPECT_EQ (s.meterNum, 0);
            EXPECT_EQ (s.meterDen, 0);
            EXPECT_TRUE (s.phraseLengths.empty());
            EXPECT_GE (s.level, 0);
            EXPECT_LE (s.level, 2);
        }
    }
}

TEST (FormTemplates, ClassicListOrderAndSections)
{
    const auto classic = classicFormTemplates();
    // The position in this list is used as an index by resolveTemplateIndex, where classic index 7
    // means the blues. Reordering the names would change what such an index selects.
    const std::vector<std::string> names{ "Miniatura ABA' 32",
                                          "Sonata 56",
                                          "Rondo 48",
                                          "Tema y variaciones 40",
                                          "Fuga 40",
                                          "Crescendo epico 48",
                                          "Aditiva minimalista 48",
                                          "Blues de 12 compases 72" };
    ASSERT_EQ (classic.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (classic[i].name, names[i]);
        // The classic list carries no durations; the same template taken from a style list does,
        // such as 75 seconds for the miniature.
        EXPECT_EQ (classic[i].nominalSeconds, 0.0);
    }
    // The bars of each signature add up to the number in the name: here 8 + 8 + 8 + 8 = 32, and
    // for the fugue below 16 + 8 + 4 + 8 + 4 = 40.
    EXPECT_EQ (signature (classic[0]), "A 8/0/1/0; B 8/2/1/0; A' 8/0/1/0; Coda 8/0/2/0; ");
    EXPECT_EQ (signature (classic[4]), "Exposicion 16/0/1/0; Episodio I 8/2/1/0; Episodio II 4/5/1/0; "
                                       "Stretto 8/0/2/0; Coda 4/0/2/0; ");
    EXPECT_EQ (signature (classic[7]), "Tema 12/0/1/1; Tema 12/0/1/1; Chorus 1 12/0/1/1; Chorus 2 12/0/2/1; "
                                       "Tema 12/0/2/1; Coda 12/0/1/1; ");
    // These two forms are not in the classic list, so they are fetched by name from the merged
    // map. at() throws if the name is gone, which fails the test instead of comparing an empty
    // plan.
    const auto all = everyTemplate();
    EXPECT_EQ (signature (all.at ("Sonata clasica 80")),
               "Expo A 8/0/1/1; Transicion 4/0/1/1; Expo B 12/7/0/1; Cierre 4/7/1/1; Desarrollo 8/7/1/1; "
               "Desarrollo II 8/9/2/2; Retransicion 4/0/1/1; Recap A 8/0/1/1; Transicion 2 4/0/1/1; "
               "Recap B 12/0/0/1; Cierre 4/0/1/1; Coda 4/0/2/1; ");
    EXPECT_EQ (signature (all.at ("Scherzo y trio 60")), "Scherzo 8/0/1/1; Scherzo B 8/7/1/1; Retransicion 4/0/1/1; "
                                                         "Scherzo 8/0/1/1; Trio 16/5/0/0; Scherzo 8/0/2/1; "
                                                         "Coda 8/0/2/1; ");
}

TEST (FormTemplates, StyleListsWithTheirDurations)
{
    struct Entry
    {
        const char* name;
        double seconds;
    };
    // The row number is the style number, and the order within a row is the order in which the
    // style offers its templates. A new style needs its row at the same position.
    const std::vector<std::vector<Entry>> lists{
        { { "Coral en Barform 24", 90 }, { "Miniatura ABA' 32", 75 }, { "Binaria AB 32", 100 } },
        { { "Sonata clasica 80", 260 },
          { "Minueto y trio 48", 150 },
          { "Rondo clasico 52", 170 },
          { "Tema y variaciones 40", 240 },
          { "Sonata lenta 52", 230 },
          { "Miniatura ABA' 32", 75 },
          { "Sonata 56", 480 },
          { "Rondo 48", 300 },
          { "Rondo-sonata 80", 250 },
          { "Concierto 80", 270 },
          { "Sonata tipo 2 56", 190 } },
        { { "Sonata clasica 80", 260 },
          { "Poema sinfonico 72", 380 },
          { "Tema y variaciones 40", 240 },
          { "Sonata lenta 52", 230 },
          { "Arco ABCBA 40", 210 },
          { "Miniatura ABA' 32", 75 },
          { "Sonata 56", 480 } },
        { { "Tema y variaciones 40", 240 },
          { "Arco ABCBA 40", 210 },
          { "Poema sinfonico 72", 380 },
          { "Miniatura ABA' 32", 75 } },
        { { "Crescendo epico 48", 180 },
          { "Cue de cine 48", 150 },
          { "Arco ABCBA 40", 210 },
          { "Miniatura ABA' 32", 75 } },
        { { "Fuga 40", 210 }, { "Binaria AB 32", 100 }, { "Tema y variaciones 40", 240 } },
        { { "Sonata clasica 80", 260 },
          { "Rondo clasico 52", 170 },
          { "Minueto y trio 48", 150 },
          { "Binaria AB 32", 100 },
          { "Sonata lenta 52", 230 },
          { "Miniatura ABA' 32", 75 },
          { "Sonata 56", 480 },
          { "Rondo 48", 300 },
          { "Rondo-sonata 80", 250 },
          { "Concierto 80", 270 },
          { "Sonata tipo 2 56", 190 } },
        { { "Aditiva minimalista 48", 300 }, { "Arco ABCBA 40", 210 }, { "Crescendo epico 48", 180 } },
        { { "Crescendo epico 48", 180 }, { "Trailer en tres actos 48", 120 }, { "Cue de cine 48", 150 } },
        { { "Marcha de concierto 76", 160 }, { "Miniatura ABA' 32", 75 } },
        { { "Miniatura ABA' 32", 75 }, { "Arco ABCBA 40", 210 }, { "Binaria AB 32", 100 } },
        { { "Scherzo y trio 60", 140 }, { "Rondo clasico 52", 170 }, { "Miniatura ABA' 32", 75 }, { "Rondo 48", 300 } },
        { { "Sonata clasica 80", 260 },
          { "Rondo clasico 52", 170 },
          { "Minueto y trio 48", 150 },
          { "Tema y variaciones 40", 240 },
          { "Sonata lenta 52", 230 },
          { "Miniatura ABA' 32", 75 },
          { "Sonata 56", 480 },
          { "Rondo 48", 300 },
          { "Rondo-sonata 80", 250 },
          { "Concierto 80", 270 },
          { "Sonata tipo 2 56", 190 } },
        { { "Sonata clasica 80", 260 },
          { "Minueto y trio 48", 150 },
          { "Tema y variaciones 40", 240 },
          { "Rondo clasico 52", 170 },
          { "Sonata lenta 52", 230 },
          { "Miniatura ABA' 32", 75 },
          { "Sonata 56", 480 },
          { "Rondo 48", 300 },
          { "Rondo-sonata 80", 250 },
          { "Sonata tipo 2 56", 190 } },
        { { "Miniatura ABA' 32", 75 }, { "Binaria AB 32", 100 }, { "Tema y variaciones 40", 240 } },
        { { "Cancion estrofa-estribillo 72", 200 }, { "Cancion AABA 40", 130 }, { "Crescendo epico 48", 180 } },
        { { "Cancion pop 80", 200 }, { "Cancion estrofa-estribillo 72", 200 }, { "Cancion AABA 40", 130 } },
        { { "Standard AABA 80", 210 }, { "Blues de 12 compases 72", 180 }, { "Cancion AABA 40", 130 } },
        { { "Blues de 12 compases 72", 180 }, { "Cancion estrofa-estribillo 72", 200 } },
        { { "Cancion estrofica 56", 170 }, { "Cancion estrofa-estribillo 72", 200 }, { "Miniatura ABA' 32", 75 } },
        { { "Groove funk 64", 170 }, { "Cancion estrofa-estribillo 72", 200 }, { "Crescendo epico 48", 180 } },
        { { "Son montuno 60", 180 }, { "Cancion estrofa-estribillo 72", 200 }, { "Crescendo epico 48", 180 } },
        { { "Marcha de concierto 76", 160 }, { "Crescendo epico 48", 180 } },
    };
    // Must hold before the loop, which uses the style as an index into lists.
    ASSERT_EQ ((int) lists.size(), styleCount);
    // Runs one step past both ends, so that -1 and styleCount are tried as unknown styles. Both
    // must give the miniature alone, never an empty list.
    for (Style s = -1; s <= styleCount; ++s)
    {
        SCOPED_TRACE (s);
        const auto expected =
            s >= 0 && s < styleCount ? lists[(size_t) s] : std::vector<Entry>{ { "Miniatura ABA' 32", 75 } };
        const auto list = templatesForStyle (s);
        ASSERT_EQ (list.size(), expected.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list[i].name, expected[i].name) << i;
            EXPECT_DOUBLE_EQ (list[i].nominalSeconds, expected[i].seconds) << i;
        }
    }
}

TEST (FormTemplates, CopiesAreIndependent)
{
    // Changing a returned list must not reach the catalogue: after 99 is written into the first
    // section, a new call still gives its 8 bars.
    auto list = templatesForStyle (1);
    list[0].sections[0].bars = 99;
    EXPECT_EQ (templatesForStyle (1)[0].sections[0].bars, 8);
}

TEST (FormTemplates, IndexLookups)
{
    // An index outside the list is moved to the nearest end: style 1 has eleven entries, so 99
    // gives the last and -3 the first.
    EXPECT_EQ (templateForStyleAt (1, 99).name, "Sonata tipo 2 56");
    EXPECT_EQ (templateForStyleAt (1, -3).name, "Sonata clasica 80");
    // Style 23 is one past the last, so its list is the miniature alone and index 5 comes down to
    // 0.
    const auto unknown = templateForStyleAt (23, 5);
    EXPECT_EQ (unknown.name, "Miniatura ABA' 32");
    EXPECT_DOUBLE_EQ (unknown.nominalSeconds, 75.0);

    // Lookup by name stays within the style's own list, which is why style 0 answers -1 for a
    // sonata that style 1 offers. Case must match as well.
    EXPECT_EQ (templateIndexByName (0, "Sonata clasica 80"), -1);
    EXPECT_EQ (templateIndexByName (1, "Concierto 80"), 9);
    EXPECT_EQ (templateIndexByName (1, "concierto 80"), -1);

    struct Case
    {
        Style style;
        int32_t index;
        const char* name;
        int32_t expected;
    };
    // A given name decides alone, and one the style lacks gives 0. The first case shows this:
    // classic index 0 is the miniature, at position 1 in style 0, yet the answer is 0. With an
    // empty name the index counts in the classic list, and that template is then sought in the
    // style: classic 5, the crescendo, is at position 1 in style 22. Anything not found gives 0.
    const Case cases[] = {
        { 0, 0, "Sonata clasica 80", 0 }, // named but not in the list
        { 0, 5, "Binaria AB 32", 2 },     // the name wins over the index
        { 17, 7, "", 1 },                 // classic index 7 is the blues
        { 17, 8, "", 0 },                 // no classic index 8
        { 17, -1, "", 0 },
        { 1, 3, "", 3 },  // "Tema y variaciones 40"
        { 22, 5, "", 1 }, // "Crescendo epico 48"
        { 22, 0, "", 0 }, // Miniatura is not offered by style 22
        { 99, 0, "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (resolveTemplateIndex (c.style, c.index, c.name), c.expected) << c.style << " " << c.index;
}

TEST (FormTemplates, EveryTemplateSurvivesItsText)
{
    for (const auto& [name, plan] : everyTemplate())
    {
        // Comparing whole sections works here because no template has phrase lengths, which the
        // text would lose.
        const auto back = formPlanFromText (formPlanToText (plan));
        EXPECT_EQ (back.sections, plan.sections) << name;
        EXPECT_TRUE (back.name.empty());
    }
}

TEST (FormPlan, BluesFormAndSectionHelpers)
{
    FormPlan plan;
    // The test is on the start of the name and heeds case: "Blues" alone is enough, while "Blue"
    // and "blues largo" are not.
    for (const auto& [name, blues] : std::vector<std::pair<std::string, bool>>{ { "Blues", true },
                                                                                { "Blues de 12 compases 72", true },
                                                                                { "Blue", false },
                                                                                { "blues largo", false },
                                                                                { "", false },
                                                                                { "Rondo 48", false } })
    {
        plan.name = name;
        EXPECT_EQ (isBluesForm (plan), blues) << name;
    }
    // Style 18 offers the blues first, but the text drops its name, so the plan read back no
    // longer counts as a blues. Code that needs this answer must put the name back first.
    EXPECT_FALSE (isBluesForm (formPlanFromText (formPlanToText (templatesForStyle (18)[0]))));

    const auto s = makeSection ("Puente", 12, 2, -3);
    EXPECT_EQ (s.bars, 12);
    EXPECT_EQ (s.level, 2);
    EXPECT_EQ (s.keyOffset, -3);
    EXPECT_EQ (s.soloPart, -1);

    auto proto = s;
    proto.phraseLengths = { 4, 8 };
    proto.tempo = 90;
    FormPlan target;
    // The new section takes its name and level from the arguments and the rest from the model,
    // including phrase lengths and tempo. Bars stay at 12, matching the copied phrases of 4 + 8.
    appendSectionLike (proto, target, "Coda", 0);
    ASSERT_EQ (target.sections.size(), 1u);
    EXPECT_EQ (target.sections[0].name, "Coda");
    EXPECT_EQ (target.sections[0].level, 0);
    EXPECT_EQ (target.sections[0].phraseLengths, proto.phraseLengths);
    EXPECT_EQ (target.sections[0].tempo, 90);
    EXPECT_EQ (target.sections[0].bars, 12);

    const auto t = makeFormTemplate ("X 12", { s }, 33);
    EXPECT_EQ (t.climaxPosition, -1.0);
    EXPECT_EQ (t.nominalSeconds, 33.0);
    EXPECT_EQ (t.sections.size(), 1u);
}
