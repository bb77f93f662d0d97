/*
 * Checks how recipes travel to a file and back: recipesToText and writeRecipesFile turn records
 * into XML, parseRecipesText and readRecipesFile rebuild them. Some tests follow a complete record
 * through the round trip and pin the layout of the document. Others feed in hand-written XML with
 * absent, extreme or older attributes and check the values that come out. Input that cannot be
 * used must give an empty list, and a form that would not survive the trip must be recognised
 * beforehand.
 */
#include "processor/Recipes.h"

#include "form/FormPlanText.h"
#include "form/FormTemplates.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// One section in ten fields split by bars. Recipes without a readable form are dropped, so
// hand-written elements need this before another attribute can be checked.
const char* const oneSection = "A|8|0|1|-1|0|0|0|0|0";

// The elements are inserted as they stand, with no escaping, so callers pass finished XML,
// including the Tracks child where a test needs one.
juce::String fileWith (const juce::String& recipeElements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CantabelRecipes><Recipes>" + recipeElements +
           "</Recipes></CantabelRecipes>\r\n";
}

Recipe richRecipe()
{
    Recipe r;
    // Quotes, angle brackets and the ampersand need escaping in XML, and the accented letters need
    // UTF-8; a name that loses either step fails the comparison.
    r.name = juce::String::fromUTF8 ("Coral «ñ» <1> & \"2\" ;|");
    r.style = 0;
    r.structure = 2;
    r.texture = 1;
    r.full = false;
    r.autoInstr = false;
    // The first label holds the characters that separate sections (;) and fields (|) in the form
    // text, so the round trip fails unless those are escaped.
    r.form.sections = { makeSection ("Expo;sición|\\", 12, 2, 3), makeSection ("Coda", 4, 0, -2) };
    r.form.sections[1].tempo = 90;
    r.form.sections[1].meterNum = 3;
    r.form.sections[1].meterDen = 4;
    // Gives neighbouring parts different values so that a swapped index or attribute shows. Part 7
    // gets preset 2, morphB 8, articulation 7, gain 0.7 and mix 0.37; part 15 gets preset 0,
    // morphB -1 and two empty names.
    for (int i = 0; i < partCount; ++i)
    {
        const auto at = (size_t) i;
        r.preset[at] = i % 5;
        r.morphB[at] = i % 3 == 0 ? -1 : i + 1;
        r.articulation[at] = i % 8;
        r.presetName[at] = i % 5 == 0 ? juce::String() : juce::String::fromUTF8 ("Órgano ") + juce::String (i);
        r.morphName[at] = r.morphB[at] < 0 ? juce::String() : "Capa & " + juce::String (i);
        r.gain[at] = 0.1f * (float) (i % 20);
        r.morphMix[at] = 0.3f + 0.01f * (float) i;
    }
    r.master = 1.3f;
    r.reverb = 0.16f;
    r.artic = 0.7f;
    // The file has no attribute for this count, so the reader has to work it out. Of parts 0 to
    // 44, the nine multiples of five hold preset 0, which leaves 36.
    r.fixedInstruments = 36;
    return r;
}

// Compares field by field so that a failure names the field. Floats are compared exactly, so the
// written decimals must lead back to the same float. A field added to Recipe has to be added here
// too.
void expectSameRecipe (const Recipe& a, const Recipe& b)
{
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.style, b.style);
    EXPECT_EQ (a.structure, b.structure);
    EXPECT_EQ (a.texture, b.texture);
    EXPECT_EQ (a.full, b.full);
    EXPECT_EQ (a.autoInstr, b.autoInstr);
    EXPECT_EQ (a.form.sections, b.form.sections);
    EXPECT_EQ (a.preset, b.preset);
    EXPECT_EQ (a.morphB, b.morphB);
    EXPECT_EQ (a.articulation, b.articulation);
    EXPECT_EQ (a.presetName, b.presetName);
    EXPECT_EQ (a.morphName, b.morphName);
    EXPECT_EQ (a.gain, b.gain);
    EXPECT_EQ (a.morphMix, b.morphMix);
    EXPECT_EQ (a.master, b.master);
    EXPECT_EQ (a.reverb, b.reverb);
    EXPECT_EQ (a.artic, b.artic);
    EXPECT_EQ (a.fixedInstruments, b.fixedInstruments);
}
} // namespace

TEST (RecipesFile, EveryFieldSurvivesTheFile)
{
    const auto original = richRecipe();
    Recipe second;
    second.name = "Segunda";
    second.form.sections = { makeSection ("A", 8, 1, 0) };

    const auto file = juce::File::createTempFile (".cantabelrec");
    ASSERT_TRUE (writeRecipesFile (file, { original, second }));
    const auto back = readRecipesFile (file);
    // Deleted before the size is asserted, because a failing ASSERT leaves the test at once and
    // would leave the file behind.
    file.deleteFile();

    ASSERT_EQ (back.size(), 2u);
    expectSameRecipe (back[0], original);
    EXPECT_EQ (back[1].name, "Segunda");
    // A record written with a new record's 0.0 gains reads them as written.
    EXPECT_EQ (back[1].gain[5], 0.0f);
    EXPECT_EQ (back[1].morphB[5], 0);
}

TEST (RecipesFile, WritesTheDocumentInItsOrder)
{
    Recipe r = richRecipe();
    const auto text = recipesToText ({ r });

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With each CRLF pair removed, a remaining line feed would be one written without its carriage
    // return.
    EXPECT_EQ (text.replace ("\r\n", "").containsChar ('\n'), false);
    EXPECT_FALSE (text.containsIgnoreCase ("DOCTYPE"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CantabelRecipes");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* list = xml->getChildElement (0);
    EXPECT_EQ (list->getTagName(), "Recipes");
    ASSERT_EQ (list->getNumChildElements(), 1);
    const auto* element = list->getChildElement (0);
    EXPECT_EQ (element->getTagName(), "Recipe");

    // The order counts as well as the names, because the loop below compares by position.
    const juce::StringArray attributes{ "name", "partesVersion", "style",  "structure", "structureName", "texture",
                                        "full", "autoInstr",     "master", "reverb",    "artic",         "form" };
    ASSERT_EQ (element->getNumAttributes(), attributes.size());
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ (element->getAttributeName (i), attributes[i]);
    EXPECT_EQ (element->getStringAttribute ("partesVersion"), "6");
    EXPECT_EQ (element->getStringAttribute ("structureName"), "Binaria AB 32");
    EXPECT_EQ (element->getStringAttribute ("full"), "0");
    EXPECT_EQ (element->getStringAttribute ("autoInstr"), "0");
    EXPECT_EQ (element->getStringAttribute ("form").toStdString(), formPlanToText (r.form));

    ASSERT_EQ (element->getNumChildElements(), 1);
    const auto* tracks = element->getChildElement (0);
    EXPECT_EQ (tracks->getTagName(), "Tracks");
    ASSERT_EQ (tracks->getNumAttributes(), 7 * partCount);
    // Each part writes its seven attributes together, so suffix s of part i sits at 7 * i + s: t3m
    // is attribute 7 * 3 + 4 = 25.
    const char* suffixes[] = { "p", "pn", "bn", "b", "m", "a", "g" };
    for (int i = 0; i < partCount; ++i)
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ (tracks->getAttributeName (7 * i + s), "t" + juce::String (i) + suffixes[s]);
    // The mix is widened to double before it becomes text, so the expectation takes the same route
    // instead of spelling out 0.33.
    EXPECT_EQ (tracks->getStringAttribute ("t3m"), juce::var ((double) r.morphMix[3]).toString());
}

TEST (RecipesFile, MissingAttributesTakeTheirDefaults)
{
    const auto back = parseRecipesText (
        fileWith ("<Recipe name=\"Solo nombre\" partesVersion=\"6\" form=\"" + juce::String (oneSection) + "\"/>"));
    ASSERT_EQ (back.size(), 1u);
    const auto& r = back[0];
    EXPECT_EQ (r.style, 0);
    // Without a stored name the index counts among the classic templates.
    EXPECT_EQ (r.structure, resolveTemplateIndex (0, 0, ""));
    EXPECT_EQ (r.texture, -1);
    EXPECT_TRUE (r.full);
    EXPECT_TRUE (r.autoInstr);
    EXPECT_EQ (r.master, 1.0f);
    EXPECT_EQ (r.reverb, 0.16f);
    EXPECT_EQ (r.artic, 1.0f);
    EXPECT_EQ (r.fixedInstruments, 0);
    // These are the reader's defaults, not the values of a fresh Recipe: an absent gain reads 1.0
    // and an absent morphB -1, while the untouched record in the round trip above carries 0.0 and
    // 0.
    for (size_t i = 0; i < (size_t) partCount; ++i)
    {
        EXPECT_EQ (r.preset[i], 0);
        EXPECT_EQ (r.morphB[i], -1);
        EXPECT_EQ (r.morphMix[i], 0.0f);
        EXPECT_EQ (r.articulation[i], 0);
        EXPECT_EQ (r.gain[i], 1.0f);
        EXPECT_TRUE (r.presetName[i].isEmpty());
    }
}

// A real number that is not finite or too large to hold gives way to its attribute's default, one
// attribute at a time, so the valid t3g is still read beside the refused ones.
TEST (RecipesFile, NumbersThatAreNotFiniteReadAsDefaults)
{
    const auto back =
        parseRecipesText (fileWith ("<Recipe name=\"x\" partesVersion=\"6\" master=\"nan\" reverb=\"1e999\""
                                    " artic=\"-inf\" form=\"" +
                                    juce::String (oneSection) +
                                    "\"><Tracks t0g=\"nan\" t1g=\"1e999\" t2m=\"inf\" t3g=\"0.5\"/>"
                                    "</Recipe>"));
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0].master, 1.0f);
    EXPECT_EQ (back[0].reverb, 0.16f);
    EXPECT_EQ (back[0].artic, 1.0f);
    EXPECT_EQ (back[0].gain[0], 1.0f);
    EXPECT_EQ (back[0].gain[1], 1.0f);
    EXPECT_EQ (back[0].morphMix[2], 0.0f);
    EXPECT_EQ (back[0].gain[3], 0.5f);

    // Numbers the framework's own conversions overflow on: read held, the
    // exponents as out of range.
    const auto held =
        parseRecipesText (fileWith ("<Recipe name=\"x\" partesVersion=\"6\" style=\"-2147483648\""
                                    " texture=\"99999999999999\" master=\"1e99999999999\""
                                    " reverb=\"1e-99999999999\" form=\"" +
                                    juce::String (oneSection) + "\"><Tracks t0p=\"-2147483648\"/></Recipe>"));
    ASSERT_EQ (held.size(), 1u);
    EXPECT_EQ (held[0].style, std::numeric_limits<int>::min());
    EXPECT_EQ (held[0].texture, std::numeric_limits<int>::max());
    // The two exponents end differently: 1e99999999999 is too large and gives the default 1.0,
    // while 1e-99999999999 is too small to tell from zero and reads as 0.0, not as the default
    // 0.16.
    EXPECT_EQ (held[0].master, 1.0f);
    EXPECT_EQ (held[0].reverb, 0.0f);
    EXPECT_EQ (held[0].preset[0], std::numeric_limits<int>::min());
}

// A stored name wins over the stored index: the first element says index 0 but names another
// template. Without a name, the index goes through resolveTemplateIndex, as the second expectation
// does.
TEST (RecipesFile, TheTemplateIsFoundByItsStoredName)
{
    const auto& names = templatesForStyle (0);
    ASSERT_GE (names.size(), 3u);
    const auto back = parseRecipesText (fileWith (
        "<Recipe name=\"a\" partesVersion=\"6\" style=\"0\" structure=\"0\" structureName=\"Binaria AB 32\" form=\"" +
        juce::String (oneSection) + "\"/>" +
        "<Recipe name=\"b\" partesVersion=\"6\" style=\"0\" structure=\"1\" form=\"" + oneSection + "\"/>"));
    ASSERT_EQ (back.size(), 2u);
    EXPECT_EQ (back[0].structure, templateIndexByName (0, "Binaria AB 32"));
    EXPECT_EQ (back[1].structure, resolveTemplateIndex (0, 1, ""));
}

TEST (RecipesFile, OlderSlotsLandOnTheirParts)
{
    // Slot 8 is part 24; slots 9 and 20 both lead to part 9, the later wins;
    // slot 21 has no preset attribute, so part 21 keeps a new record's values.
    const auto back = parseRecipesText (fileWith (
        "<Recipe name=\"Vieja\" partesVersion=\"3\" form=\"" + juce::String (oneSection) +
        "\"><Tracks t8p=\"7\" t8pn=\"Bombo\" t8a=\"3\" t8g=\"0.5\" t9p=\"4\" t9g=\"0.25\" t9b=\"1\" t9m=\"0.9\""
        " t20p=\"6\" t20g=\"1.5\" t20b=\"2\" t20m=\"0.5\" t21b=\"9\" t21g=\"0.3\" t30p=\"5\" t30g=\"0.1\"/></Recipe>"));
    ASSERT_EQ (back.size(), 1u);
    const auto& r = back[0];

    EXPECT_EQ (r.preset[24], 7);
    EXPECT_EQ (r.articulation[24], 3);
    EXPECT_EQ (r.gain[24], 0.5f);
    EXPECT_EQ (r.morphB[24], -1);
    EXPECT_TRUE (r.presetName[24].isEmpty()) << "older files hold no names";

    // Slot 9 asks for preset 4, gain 0.25, morphB 1 and mix 0.9; the four values of slot 20 stand
    // here instead.
    EXPECT_EQ (r.preset[9], 6);
    EXPECT_EQ (r.gain[9], 1.5f);
    EXPECT_EQ (r.morphB[9], 2);
    EXPECT_EQ (r.morphMix[9], 0.5f);

    // Part 8, reached by no slot, and parts past the 24 slots sound as usual.
    for (const size_t part : { (size_t) 8, (size_t) 21, (size_t) 30, (size_t) 44 })
    {
        EXPECT_EQ (r.preset[part], 0) << part;
        EXPECT_EQ (r.gain[part], 1.0f) << part;
        EXPECT_EQ (r.morphB[part], -1) << part;
        EXPECT_EQ (r.morphMix[part], 0.0f) << part;
    }
    // Parts 9 and 24 are the ones with a preset other than 0, which makes two.
    EXPECT_EQ (r.fixedInstruments, 2);

    // Version 4 already numbers parts.
    const auto current = parseRecipesText (fileWith ("<Recipe name=\"Nueva\" partesVersion=\"4\" form=\"" +
                                                     juce::String (oneSection) + "\"><Tracks t8p=\"7\"/></Recipe>"));
    ASSERT_EQ (current.size(), 1u);
    EXPECT_EQ (current[0].preset[8], 7);
    EXPECT_EQ (current[0].preset[24], 0);
}

// Four of the five elements drop out, each for the reason beside it. The last one stays: its tag
// name does not matter at this level, and the blanks around its name are trimmed.
TEST (RecipesFile, ElementsWithoutNameOrSectionsAreLeftOut)
{
    const auto back =
        parseRecipesText (fileWith ("<Recipe form=\"" + juce::String (oneSection) + "\"/>" // no name
                                    + "<Recipe name=\"   \" form=\"" + oneSection + "\"/>" // blank name
                                    + "<Recipe name=\"sin forma\"/>"                       // no form
                                    + "<Recipe name=\"forma rota\" form=\"A|8|0;B|4\"/>"   // no record of five fields
                                    + "<Otra name=\" buena \" partesVersion=\"6\" form=\"" + oneSection + "\"/>"));
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0].name, "buena");
}

TEST (RecipesFile, BrokenTextHoldsNoRecipes)
{
    // Parsed first, so that an empty result in the loop cannot be blamed on the shared wrapper or
    // form string. The cases then cover empty, non-XML, truncated and DOCTYPE-bearing text, and a
    // recipe whose parent is not Recipes.
    const auto good = fileWith ("<Recipe name=\"x\" partesVersion=\"6\" form=\"" + juce::String (oneSection) + "\"/>");
    ASSERT_EQ (parseRecipesText (good).size(), 1u);

    const juce::String cases[] = {
        {},
        "not XML at all",
        good.substring (0, good.length() / 2),
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"x\">]><CantabelRecipes><Recipes><Recipe name=\"&a;\" "
        "form=\"" +
            juce::String (oneSection) + "\"/></Recipes></CantabelRecipes>",
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"/etc/passwd\"><CantabelRecipes><Recipes/></CantabelRecipes>",
        "<CantabelRecipes><Otra><Recipe name=\"x\" form=\"" + juce::String (oneSection) +
            "\"/></Otra></CantabelRecipes>",
        juce::String::fromUTF8 ("\xef\xbb\xbf\x01\x02<<<>>>&&&"),
    };
    for (const auto& text : cases)
        EXPECT_TRUE (parseRecipesText (text).empty()) << text;

    EXPECT_TRUE (
        readRecipesFile (juce::File::getCurrentWorkingDirectory().getChildFile ("no-such.cantabelrec")).empty());
}

TEST (RecipesFile, AFormTheFileCannotHoldIsNotStorable)
{
    // The reader drops a recipe without sections, so an empty plan could not come back.
    EXPECT_FALSE (formSurvivesRecipesFile (FormPlan{}));
    FormPlan plan;
    // The explicit length 2 keeps the leading zero character, which XML cannot represent. A plain
    // literal would end at it and give an empty label, the case accepted below.
    plan.sections = { makeSection (std::string ("\0A", 2), 8, 1, 0) };
    EXPECT_FALSE (formSurvivesRecipesFile (plan));
    plan.sections = { makeSection ("", 8, 1, 0) };
    EXPECT_TRUE (formSurvivesRecipesFile (plan));
}

TEST (RecipesFile, AnOversizedFileIsNotRead)
{
    const auto file = juce::File::createTempFile (".cantabelrec");
    const auto good = fileWith ("<Recipe name=\"x\" partesVersion=\"6\" form=\"" + juce::String (oneSection) + "\"/>");
    ASSERT_TRUE (file.replaceWithText (good));
    // Shows that the file is readable before it grows, so the empty result later comes from the
    // added padding.
    EXPECT_EQ (readRecipesFile (file).size(), 1u);
    {
        // Valid text padded past 16 MiB with a trailing comment.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (out.getPosition());
        juce::String pad = "<!--";
        pad += juce::String::repeatedString ("x", 17 * 1024 * 1024);
        pad += "-->";
        out.writeText (pad, false, false, nullptr);
    }
    EXPECT_GT (file.getSize(), 16 * 1024 * 1024);
    EXPECT_TRUE (readRecipesFile (file).empty());
    file.deleteFile();
}

TEST (RecipesFile, DeepNestingIsRefusedBeforeParsing)
{
    juce::String deep = "<CantabelRecipes><Recipes>";
    // Running out of stack would end the whole test program, so getting an answer for 100000 open
    // levels matters as much as the empty list itself.
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    EXPECT_TRUE (parseRecipesText (deep).empty()); // the framework's parser would recurse per level
}
