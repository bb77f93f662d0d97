/*
 * Checks how section names steer a form: names are normalised, sorted into kinds such as intro or
 * chorus, and turned into a treatment number per section. Later tests find the repeats of the
 * opening section and decide whether the last chorus moves up in key. The last one follows the
 * intensity curve bar by bar. named() builds the plans, with 8 bars, level 1 and no key offset in
 * each section, and a test then changes single fields.
 */
#include "form/SectionRoles.h"
#include "form/FormFromMelody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
FormPlan named (const std::string& planName, const std::vector<std::string>& names)
{
    FormPlan plan;
    plan.name = planName;
    for (const auto& n : names)
        plan.sections.push_back (makeSection (n, 8, 1, 0));
    return plan;
}

std::vector<int32_t> treatments (const FormPlan& plan)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < (int32_t) plan.sections.size(); ++i)
        out.push_back (sectionTreatment (plan, i));
    return out;
}
} // namespace

TEST (SectionRoles, NormalisedNamesAndNameTests)
{
    // Letters A to Z go to lower case, spaces and apostrophes are dropped, and hyphens and digits
    // stay.
    EXPECT_EQ (normalizedSectionName ("Recap A"), "recapa");
    EXPECT_EQ (normalizedSectionName ("Transicion 2"), "transicion2");
    EXPECT_EQ (normalizedSectionName ("Pre-estribillo"), "pre-estribillo");
    EXPECT_EQ (normalizedSectionName ("A' B'"), "ab");
    EXPECT_EQ (normalizedSectionName ("ÁRIA Ñ"), "ÁriaÑ"); // bytes outside ASCII stay

    EXPECT_TRUE (startsWithAnyOf ("recapa", { "x", "rec" }));
    // An empty prefix matches any text, but an empty list of prefixes matches none.
    EXPECT_TRUE (startsWithAnyOf ("abc", { "" }));
    EXPECT_FALSE (startsWithAnyOf ("abc", {}));
    // The word may stand later in the name, but the search is case-sensitive, so the name has to
    // be normalised first.
    EXPECT_TRUE (isDevelopmentName ("eldesarrollo"));
    EXPECT_TRUE (isDevelopmentName ("development"));
    EXPECT_FALSE (isDevelopmentName ("Desarrollo"));

    // The chorus word has to open the name, in upper or lower case, so "Pre-estribillo" and "Gran
    // estribillo" do not count.
    for (const auto& [name, chorus] : std::vector<std::pair<std::string, bool>>{ { "Estribillo", true },
                                                                                 { "ESTRIBILLO final", true },
                                                                                 { "Chorus 2", true },
                                                                                 { "chorus", true },
                                                                                 { "Pre-estribillo", false },
                                                                                 { "Gran estribillo", false },
                                                                                 { "Coro", false } })
        EXPECT_EQ (isChorusName (makeSection (name, 8, 1, 0)), chorus) << name;
    EXPECT_TRUE (isIntroSection (makeSection ("Introduccion", 4, 0, 0)));
    EXPECT_TRUE (isIntroSection (makeSection ("INTRO", 4, 0, 0)));
    EXPECT_FALSE (isIntroSection (makeSection ("La intro", 4, 0, 0)));
}

TEST (SectionRoles, Treatments)
{
    struct Case
    {
        const char* plan;
        std::vector<std::string> names;
        std::vector<int32_t> expected;
    };
    // In the Rondo rows a variation number n gives 1 + (n - 1) mod 3: V3 gives 3, V4 is back at 1,
    // and v10 gives 1 + 9 mod 3 = 1. V0 lands on 3. In the sonata, Recap B gets 1 because Expo B
    // has 1.
    const Case cases[] = {
        { "Sonata", { "Expo A", "Expo B", "Desarrollo", "Recap A", "Recap B", "Coda" }, { 0, 1, 2, 0, 1, 0 } },
        { "X", { "A", "Desarrollo", "Desarrollo II" }, { 0, 1, 2 } },
        { "X", { "A", "Episodio I", "Episodio II" }, { 0, 2, 1 } },
        { "Rondo", { "Tema", "V1", "V2", "V3", "V4" }, { 0, 1, 2, 3, 1 } },
        // The whole number counts, however long: 12345678 - 1 leaves 2 over 3.
        { "Rondo", { "Tema", "V12345678", "V0", "v10 bis", "V3000000001" }, { 0, 3, 3, 1, 1 } },
        { "Tema y variaciones 40", { "Tema", "V1", "V2", "V3" }, { 0, 0, 0, 0 } },
        { "X", { "Scherzo", "Scherzo B", "Scherzo", "Transicion 2", "Retransicion del trio" }, { 0, 2, 0, 2, 2 } },
        { "X", { "Intro", "Interludio", "Cadenza", "B", "A", "Cierre", "Solos", "Mambo" }, { 0, 1, 2, 1, 0, 0, 2, 1 } },
        { "X", { "Expo A", "A", "Q1", "Zeta", "Algo", "Expo B" }, { 0, 1, 2, 3, 0, 1 } },
        { "X", { "Primera", "Recap", "Apoteosis", "Outro", "Groove 2" }, { 0, 0, 0, 0, 0 } },
        // A recapitulation takes the treatment of its exposition, whatever that is.
        { "X", { "Intro", "Expo B2", "Recap B2" }, { 0, 1, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (treatments (named (c.plan, c.names)), c.expected) << c.plan << " " << c.names[1];
    // "A" after "A" and an index outside the plan.
    const auto plan = named ("X", { "A", "B", "C", "D", "A" });
    EXPECT_EQ (sectionTreatment (plan, 4), 0);
    EXPECT_EQ (sectionTreatment (plan, 9), 0);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ (treatmentPitchTechnique (2), "secuencia");
    EXPECT_STREQ (treatmentRhythmTechnique (3), "ritmo mixto");
}

TEST (SectionRoles, LaterRepeatsOfOpeningSection)
{
    // The intro is skipped, so index 1 is the opening section. Indexes 3 and 6 repeat it; index 4
    // differs in case, and index 5 drops out because of its solo part.
    auto plan = named ("X", { "Intro", "A", "B", "A", "a", "A", "A" });
    plan.sections[5].soloPart = 3;
    EXPECT_EQ (laterRepeatsOfOpeningSection (plan), (std::vector<int32_t>{ 3, 6 }));
    EXPECT_TRUE (laterRepeatsOfOpeningSection (named ("X", { "Intro", "Introduccion" })).empty());
    EXPECT_TRUE (laterRepeatsOfOpeningSection (FormPlan{}).empty());
}

TEST (SectionRoles, FinalChorusLift)
{
    // Index 4 is the last chorus and index 5 the outro after it; when the key is lifted, both have
    // to move by the same step.
    const auto pop = named ("Cancion", { "Estrofa", "Estribillo", "Estrofa", "Estribillo", "Estribillo", "Outro" });
    // The decision follows a hash of the melody; find one melody of each kind.
    int lifted = 0, kept = 0;
    for (int seed = 0; seed < 60; ++seed)
    {
        Melody m;
        Note n;
        n.pitch = 60 + seed % 12;
        n.start = seed * 7;
        m.notes = { n };
        const auto out = liftFinalChorusKey (pop, m, 16);
        EXPECT_EQ (liftFinalChorusKey (pop, m, 16), out) << "same melody, same decision";
        // An unchanged plan means that this melody is one of those that do not lift.
        if (out == pop)
        {
            ++kept;
            continue;
        }
        ++lifted;
        const auto step = out.sections[4].keyOffset;
        EXPECT_TRUE (step == 1 || step == 2);
        EXPECT_EQ (out.sections[5].keyOffset, step);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (out.sections[(size_t) i].keyOffset, 0);
    }
    EXPECT_GT (lifted, 0);
    EXPECT_GT (kept, lifted); // about 30 % are lifted

    // Find a melody that lifts, then show what blocks it.
    Melody lifting;
    // Only the note's start varies here, and the search stops at the first melody that changes the
    // plan.
    for (int seed = 0; seed < 200 && lifting.notes.empty(); ++seed)
    {
        Melody m;
        Note n;
        n.start = seed;
        m.notes = { n };
        if (!(liftFinalChorusKey (pop, m, 16) == pop))
            lifting = m;
    }
    // Without a lifting melody the checks below would prove nothing, since they all expect an
    // unchanged plan.
    ASSERT_FALSE (lifting.notes.empty());
    // Each check from here on alters one condition of the lifted case: 15 instead of 16, a single
    // chorus, phrase lengths in a section, or a key offset already present.
    EXPECT_EQ (liftFinalChorusKey (pop, lifting, 15), pop);
    EXPECT_EQ (liftFinalChorusKey (named ("X", { "Estrofa", "Estribillo", "Outro" }), lifting, 16),
               named ("X", { "Estrofa", "Estribillo", "Outro" }));
    auto fromMelody = pop;
    fromMelody.sections[0].phraseLengths = { 4, 4 };
    EXPECT_EQ (liftFinalChorusKey (fromMelody, lifting, 16), fromMelody);
    auto transposed = pop;
    transposed.sections[2].keyOffset = 5;
    EXPECT_EQ (liftFinalChorusKey (transposed, lifting, 16), transposed);
}

TEST (SectionRoles, FinalChorusHashIsItsOwn)
{
    // The melody alone decides, not the plan's seed: over many one-note
    // melodies the chorus is kept or lifted by a semitone or a whole tone,
    // both steps turn up, and a lift moves the final chorus only.
    std::map<int, int> steps;
    for (int k = 0; k < 200; ++k)
    {
        Melody m;
        Note n;
        n.pitch = 60 + k % 12;
        n.start = k * 7;
        m.notes = { n };
        // Both names count as choruses, so index 1 is the final one and index 0 must stay as it
        // was.
        auto pop = named ("X", { "Estribillo", "Chorus" });
        const auto out = liftFinalChorusKey (pop, m, 16);
        EXPECT_EQ (out.sections[0], pop.sections[0]) << k;
        const int step = out.sections[1].keyOffset;
        ++steps[step];
        if (step == 0)
            EXPECT_EQ (out, pop) << k;
        // The seed changes only after out has been compared with pop, so that comparison still
        // sees the plan that was passed in.
        for (int32_t seed : { 1, 7, 1234 })
        {
            pop.seed = seed;
            EXPECT_EQ (liftFinalChorusKey (pop, m, 16).sections[1].keyOffset, step) << k << " seed " << seed;
        }
    }
    // The size is read first because steps[0] and the like would insert missing keys. Together
    // with the counts below, it leaves exactly the keys 0, 1 and 2.
    EXPECT_EQ (steps.size(), 3u) << "kept, a semitone, a whole tone";
    EXPECT_GT (steps[0], steps[1] + steps[2]); // about 30 % are lifted
    EXPECT_GT (steps[1], 0);
    EXPECT_GT (steps[2], 0);
}

TEST (SectionRoles, IntensityCurve)
{
    auto plan = named ("X", { "A" });
    const auto curve = formIntensityCurve (plan, 4);
    // One value per bar, rounded to two decimals; the tolerance of 0.006 covers a rounding of at
    // most 0.005.
    const std::vector<double> expected{ 0.29, 0.35, 0.43, 0.52, 0.62, 0.72, 0.62, 0.47 };
    ASSERT_EQ (curve.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (curve[i], expected[i], 0.006) << i;

    EXPECT_TRUE (formIntensityCurve (FormPlan{}, 4).empty());
    auto zero = named ("X", { "A" });
    zero.sections[0].bars = 0;
    EXPECT_TRUE (formIntensityCurve (zero, 4).empty());

    // A calm section easing into a tutti: its last two bars rise towards it.
    auto two = named ("X", { "A", "B" });
    two.sections[0].level = 0;
    two.sections[1].level = 2;
    two.sections[1].dynamics = 6;
    const auto c = formIntensityCurve (two, 0);
    ASSERT_EQ (c.size(), 16u);
    for (const auto v : c)
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LE (v, 1.0);
    }
    // Bars 6 and 7 are the last two of A. The rise between them has to exceed the one between bars
    // 4 and 5, where the approach to B has not begun.
    EXPECT_GT (c[7] - c[6], c[5] - c[4]);
    // The last bar, ff in Coral Bach: climax at the middle, arc weight 0.3.
    const auto g = 15.5 / 16.0;
    // g is the centre of bar 15, 0.96875, so the base of the power is 0.9375 and arc comes to
    // about 0.310.
    const auto arc = 1.0 - 0.75 * std::pow ((g - 0.5) / 0.5, 1.3);
    // 0.8 * 0.93 = 0.744, plus 0.2 * (0.6 - 0.290 * 0.3) = 0.1026, gives 0.8466. The literal on
    // the next line guards against a slip in this formula.
    EXPECT_NEAR (c[15], 0.8 * 0.93 + 0.2 * (0.6 + (arc - 0.6) * 0.3), 1e-12);
    EXPECT_NEAR (c[15], 0.8466, 1e-3);
}
