/*
 * Turns the recipe list into XML text and back, and moves that text to and from the disk. Reading
 * goes from file to text to screened XML to a value tree, from which readRecipe builds each
 * recipe, with defaults for missing attributes; writing goes the other way through recipeTree.
 * Both directions share the identifiers and trackKey, so renaming a key makes existing files lose
 * that value. The layout number stored with each recipe decides whether its track keys count parts
 * or ensemble slots.
 */
#include "processor/Recipes.h"

#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "model/libbase/StoredValues.h"
#include "model/libbase/Utf8Text.h"

#include "model/ReplaceFile.h"
#include "form/FormPlanText.h"
#include "form/FormTemplates.h"
#include "form/Style.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Files up to this layout number their tracks by ensemble slot.
constexpr int lastSlotLayout = 3;
constexpr int legacySlotCount = 24;

const juce::Identifier rootId ("CantabelRecipes");
const juce::Identifier listId ("Recipes");
const juce::Identifier recipeId ("Recipe");
const juce::Identifier tracksId ("Tracks");
const juce::Identifier nameId ("name");
const juce::Identifier versionId ("partesVersion");
const juce::Identifier styleId ("style");
const juce::Identifier structureId ("structure");
const juce::Identifier structureNameId ("structureName");
const juce::Identifier textureId ("texture");
const juce::Identifier fullId ("full");
const juce::Identifier autoInstrId ("autoInstr");
const juce::Identifier masterId ("master");
const juce::Identifier reverbId ("reverb");
const juce::Identifier articId ("artic");
const juce::Identifier formId ("form");

// Index 3 with suffix "pn" gives "t3pn". Slots and parts use the same scheme, so the number alone
// does not tell which of the two it means.
juce::Identifier trackKey (int index, const char* suffix)
{
    return juce::Identifier ("t" + juce::String (index) + suffix);
}

// Bounds the style for template lookups only. The recipe keeps the style as it was read, so an
// out-of-range value is written back unchanged.
Style clampedStyle (int style)
{
    return juce::jlimit (0, styleCount - 1, style);
}

juce::String formText (const FormPlan& form)
{
    return utf8Text (formPlanToText (form));
}

FormPlan formFromStored (const juce::var& value)
{
    return formPlanFromText (value.toString().toStdString());
}

// Read as the project's values are: the framework's conversions overflow
// on long numbers ("-2147483648", "1e99999999999").
int readInt (const juce::ValueTree& t, const juce::Identifier& key, int fallback)
{
    // The fallback covers a missing attribute only; for text that is present, the result of the
    // conversion stands.
    return t.hasProperty (key) ? intFromStoredText (t.getProperty (key).toString()) : fallback;
}

bool readBool (const juce::ValueTree& t, const juce::Identifier& key, bool fallback)
{
    return t.hasProperty (key) ? boolFromStoredText (t.getProperty (key).toString()) : fallback;
}

// A text such as "nan" or "1e999" reads as the default, so that no
// non-finite value reaches the sampler's gains.
float readReal (const juce::ValueTree& t, const juce::Identifier& key, float fallback)
{
    if (!t.hasProperty (key))
        return fallback;
    const auto value = doubleFromStoredText (t.getProperty (key).toString());
    // Finiteness is tested after narrowing: 1e300 is a finite double but becomes infinity as a
    // float, so it gives the fallback too.
    return value && std::isfinite ((float) *value) ? (float) *value : fallback;
}

// Current layout, where the key number is the part number. A recipe without a tracks element
// arrives as an invalid tree with no properties, so each part gets preset 0, morphB -1 and gain 1.
void readPartTracks (const juce::ValueTree& tracks, Recipe& r)
{
    for (int i = 0; i < partCount; ++i)
    {
        const auto at = (size_t) i;
        r.preset[at] = readInt (tracks, trackKey (i, "p"), 0);
        r.presetName[at] = tracks.getProperty (trackKey (i, "pn")).toString();
        r.morphName[at] = tracks.getProperty (trackKey (i, "bn")).toString();
        r.morphB[at] = readInt (tracks, trackKey (i, "b"), -1);
        r.morphMix[at] = readReal (tracks, trackKey (i, "m"), 0.0f);
        r.articulation[at] = readInt (tracks, trackKey (i, "a"), 0);
        r.gain[at] = readReal (tracks, trackKey (i, "g"), 1.0f);
    }
}

// Old layout, where the key number is an ensemble slot that must be mapped to a part. If two slots
// map to one part, the later slot overwrites the earlier. No preset or morph names are read here,
// so they stay empty.
void readSlotTracks (const juce::ValueTree& tracks, Recipe& r)
{
    // Parts no slot reaches must still sound when the recipe is applied.
    r.gain.fill (1.0f);
    r.morphB.fill (-1);
    for (int slot = 0; slot < legacySlotCount; ++slot)
    {
        const auto presetKey = trackKey (slot, "p");
        const int part = ensembleSlotPart (slot);
        // The preset key marks a slot as present: without it the slot's other keys are ignored.
        // The range test must come before the part is used as an array index.
        if (!tracks.hasProperty (presetKey) || part < 0 || part >= partCount)
            continue;
        const auto at = (size_t) part;
        r.preset[at] = readInt (tracks, presetKey, 0);
        r.morphB[at] = readInt (tracks, trackKey (slot, "b"), -1);
        r.morphMix[at] = readReal (tracks, trackKey (slot, "m"), 0.0f);
        r.articulation[at] = readInt (tracks, trackKey (slot, "a"), 0);
        r.gain[at] = readReal (tracks, trackKey (slot, "g"), 1.0f);
    }
}

// False for an element the list leaves out.
bool readRecipe (const juce::ValueTree& t, Recipe& r)
{
    // The reset matters because readSlotTracks writes presets only for the parts it reaches; the
    // others would keep values from an earlier use of r.
    r = Recipe{};
    // Trimmed before the test, so a name made of spaces alone also drops the recipe.
    r.name = t.getProperty (nameId).toString().trim();
    if (r.name.isEmpty())
        return false;

    r.style = readInt (t, styleId, 0);
    r.structure = resolveTemplateIndex (clampedStyle (r.style), readInt (t, structureId, 0),
                                        t.getProperty (structureNameId).toString().toStdString());
    r.texture = readInt (t, textureId, -1);
    r.full = readBool (t, fullId, true);
    r.autoInstr = readBool (t, autoInstrId, true);
    r.master = readReal (t, masterId, 1.0f);
    r.reverb = readReal (t, reverbId, 0.16f);
    r.artic = readReal (t, articId, 1.0f);

    r.form = formFromStored (t.getProperty (formId));
    if (r.form.sections.empty())
        return false;

    const auto tracks = t.getChildWithName (tracksId);
    // A recipe with no version reads as 0 and takes the slot path. Version 3 is the last one read
    // by slot, 4 the first read by part.
    if (readInt (t, versionId, 0) > lastSlotLayout)
        readPartTracks (tracks, r);
    else
        readSlotTracks (tracks, r);
    // Has to follow the track reading, since it counts the presets just filled in.
    r.fixedInstruments = countFixedInstruments (r);
    return true;
}

juce::ValueTree recipeTree (const Recipe& r)
{
    juce::ValueTree t (recipeId);
    const auto& templ = templateForStyleAt (clampedStyle (r.style), r.structure);
    t.setProperty (nameId, r.name, nullptr);
    // The tracks below are keyed by part, so this number must stay above lastSlotLayout; otherwise
    // readRecipe would take the part keys for slot keys.
    t.setProperty (versionId, currentPartsLayout, nullptr);
    t.setProperty (styleId, r.style, nullptr);
    t.setProperty (structureId, r.structure, nullptr);
    // Stored beside the index because readRecipe hands both to resolveTemplateIndex.
    t.setProperty (structureNameId, utf8Text (templ.name), nullptr);
    t.setProperty (textureId, r.texture, nullptr);
    t.setProperty (fullId, r.full, nullptr);
    t.setProperty (autoInstrId, r.autoInstr, nullptr);
    t.setProperty (masterId, (double) r.master, nullptr);
    t.setProperty (reverbId, (double) r.reverb, nullptr);
    t.setProperty (articId, (double) r.artic, nullptr);
    t.setProperty (formId, formText (r.form), nullptr);

    juce::ValueTree tracks (tracksId);
    for (int i = 0; i < partCount; ++i)
    {
        const auto at = (size_t) i;
        tracks.setProperty (trackKey (i, "p"), r.preset[at], nullptr);
        tracks.setProperty (trackKey (i, "pn"), r.presetName[at], nullptr);
        tracks.setProperty (trackKey (i, "bn"), r.morphName[at], nullptr);
        tracks.setProperty (trackKey (i, "b"), r.morphB[at], nullptr);
        tracks.setProperty (trackKey (i, "m"), (double) r.morphMix[at], nullptr);
        tracks.setProperty (trackKey (i, "a"), r.articulation[at], nullptr);
        tracks.setProperty (trackKey (i, "g"), (double) r.gain[at], nullptr);
    }
    t.appendChild (tracks, nullptr);
    return t;
}
} // namespace

juce::File recipesFile()
{
    return platform::productDataFolder ("Cantabel").getChildFile ("recipes.cantabelrec");
}

std::vector<Recipe> parseRecipesText (const juce::String& xmlText)
{
    // The same screening as a project file: no document type, no runaway
    // nesting, no binary attribute larger than its text.
    const auto xml = parseProjectXml (xmlText);
    if (xml == nullptr)
        return {};

    std::vector<Recipe> recipes;
    // A missing list element gives an invalid tree without children, so the loop does not run and
    // the result is empty. Element tags of the children are not compared; readRecipe accepts or
    // drops each one by its content.
    const auto list = juce::ValueTree::fromXml (*xml).getChildWithName (listId);
    for (const auto& child : list)
    {
        Recipe r;
        if (readRecipe (child, r))
            recipes.push_back (std::move (r));
    }
    return recipes;
}

std::vector<Recipe> readRecipesFile (const juce::File& file)
{
    // A recipe is a few kilobytes; a file far beyond that is not ours, and
    // reading it whole would take the memory with it.
    constexpr size_t largestRecipesFile = 16 * 1024 * 1024;
    juce::String text;
    if (!readUtf8File (file, largestRecipesFile, text))
        return {};
    return parseRecipesText (text);
}

juce::String recipesToText (const std::vector<Recipe>& recipes)
{
    juce::ValueTree list (listId);
    for (const auto& r : recipes)
        list.appendChild (recipeTree (r), nullptr);
    // parseRecipesText looks for the list as a child of the root element, so the list cannot be
    // the root itself.
    juce::ValueTree root (rootId);
    root.appendChild (list, nullptr);

    return projectXmlText (root);
}

bool writeRecipesFile (const juce::File& file, const std::vector<Recipe>& recipes)
{
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    // Kept in a named local because toRawUTF8 points into the string, which must outlive the
    // write. The byte count leaves out the terminating null, so none ends up in the file.
    const auto text = recipesToText (recipes);
    return writeFileReplacing (file, reinterpret_cast<const uint8_t*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
}

// Presets of 0 or below count as not fixed: 0, 5, -1, 12 gives 2.
int countFixedInstruments (const Recipe& r)
{
    return (int) std::count_if (r.preset.begin(), r.preset.end(), [] (int p) { return p > 0; });
}

// Runs the same two conversions that saving and loading use, so the answer follows any change to
// the form's text format.
bool formSurvivesRecipesFile (const FormPlan& form)
{
    return !formFromStored (formText (form)).sections.empty();
}

void loadRecipes (CantabelProcessor& p)
{
    p.recipes = readRecipesFile (recipesFile());
}
