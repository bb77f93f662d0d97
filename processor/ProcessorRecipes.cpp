/*
 * Keeps the list of recipes, each a snapshot of style, form and sampler settings that can be
 * applied again. Saving, renaming and deleting change the list first and then go through
 * storeRecipes, which writes the file and tells the views. Names are trimmed and kept apart, since
 * saving finds its target by name. A failed write is reported in lastRecipeStatus but does not
 * undo the change in memory.
 */
#include "processor/CantabelProcessor.h"

#include "processor/EditedForm.h"
#include "form/Style.h"
#include "processor/RecipeSummary.h"
#include "processor/Recipes.h"
#include "model/libbase/Texts.h"

namespace
{
bool validIndex (const std::vector<Recipe>& recipes, int index)
{
    return index >= 0 && index < (int) recipes.size();
}

// Exact comparison, first match; -1 when there is none.
int findByName (const std::vector<Recipe>& recipes, const juce::String& name)
{
    for (size_t i = 0; i < recipes.size(); ++i)
        if (recipes[i].name == name)
            return (int) i;
    return -1;
}

// The file follows every change to the list, and the views with it. False
// when the file could not be written.
bool storeRecipes (CantabelProcessor& p)
{
    const bool written = p.saveRecipes();
    if (p.onRecipesChanged)
        p.onRecipesChanged();
    return written;
}
} // namespace

bool CantabelProcessor::saveRecipes()
{
    return writeRecipesFile (recipesFile(), recipes);
}

bool CantabelProcessor::saveRecipe (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;

    Recipe r;
    r.name = trimmed;
    r.style = style;
    r.structure = structure;
    r.texture = textureTarget;
    r.full = fullOrchestra;
    r.autoInstr = autoInstruments;
    // The user's edited form wins while it is active and has sections; otherwise the recipe stores
    // the form the style offers.
    r.form = formEditActive && !formEdit.sections.empty() ? formEdit : formForCurrentStyle (*this, structure);

    // Such a recipe would be dropped when the file is read at the next start.
    if (!formSurvivesRecipesFile (r.form))
    {
        lastRecipeStatus = trString ("Receta no guardada: la forma no tiene secciones");
        return false;
    }

    r.master = sampler.masterGain.load();
    r.reverb = sampler.reverbMix.load();
    r.artic = sampler.articulation.load();
    for (int i = 0; i < partCount; ++i)
    {
        const auto at = (size_t) i;
        // Numbers and names are stored side by side, as applyRecipe passes both to
        // resolveStoredPreset.
        r.preset[at] = sampler.partProgram (i);
        r.morphB[at] = sampler.partLayerProgram (i);
        r.presetName[at] = sampler.presetName (r.preset[at]);
        // A negative program means the part has no second layer, so there is no name to look up.
        r.morphName[at] = r.morphB[at] >= 0 ? sampler.presetName (r.morphB[at]) : juce::String();
        r.morphMix[at] = sampler.partLayerMix (i);
        r.articulation[at] = sampler.partArticulation (i);
        r.gain[at] = sampler.partGain (i);
    }
    r.fixedInstruments = countFixedInstruments (r);

    const int existing = findByName (recipes, trimmed);
    // Saving under an existing name replaces that recipe in place, keeping its position in the
    // list.
    if (existing >= 0)
        recipes[(size_t) existing] = std::move (r);
    else
        recipes.push_back (std::move (r));

    // The list holds it now; the file may still have refused it.
    lastRecipeStatus = {};
    if (!storeRecipes (*this))
        lastRecipeStatus = trString ("La receta no se pudo escribir en el archivo de recetas");
    // True means the recipe is in the list, even if the file could not be written.
    return true;
}

bool CantabelProcessor::applyRecipe (int index)
{
    if (!validIndex (recipes, index))
        return false;

    // Taken after the index check, so a refused call leaves no undo step, and before the first
    // change, so undo restores the earlier settings.
    pushUndoSnapshot (trString ("cargar receta"), false);
    const auto& r = recipes[(size_t) index];

    // Held like a project's style, so that the structure resolved for the
    // held style stays its own.
    style = juce::jlimit (0, styleCount - 1, r.style);
    structure = r.structure;
    textureTarget = r.texture;
    fullOrchestra = r.full;
    autoInstruments = r.autoInstr;
    // A recipe without sections leaves the current edited form as it is.
    if (!r.form.sections.empty())
    {
        formEdit = r.form;
        formEditActive = true;
    }

    // Stored gains are brought into range before they reach the sampler: a master of 3.0 becomes
    // 2.0.
    sampler.masterGain.store (juce::jlimit (0.0f, 2.0f, r.master));
    sampler.reverbMix.store (juce::jlimit (0.0f, 1.0f, r.reverb));
    sampler.articulation.store (juce::jlimit (0.2f, 2.0f, r.artic));

    for (int i = 0; i < partCount; ++i)
    {
        const auto at = (size_t) i;
        sampler.setPartProgram (i, resolveStoredPreset (i, r.preset[at], r.presetName[at]));
        sampler.setPartLayer (i, resolveStoredPreset (i, r.morphB[at], r.morphName[at]), r.morphMix[at]);
        sampler.setPartArticulation (i, r.articulation[at]);
        sampler.setPartGain (i, r.gain[at]);
    }
    return true;
}

bool CantabelProcessor::renameRecipe (int index, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (!validIndex (recipes, index) || trimmed.isEmpty())
        return false;

    // Taking another recipe's name would leave one of the two unreachable
    // (a save under that name replaces the first): both stay as they are.
    const int other = findByName (recipes, trimmed);
    // Finding the recipe itself is no clash, so saving its name unchanged goes through.
    if (other >= 0 && other != index)
    {
        lastRecipeStatus = trString ("Ya hay una receta llamada ") + trimmed + trString (": elige otro nombre");
        return false;
    }

    recipes[(size_t) index].name = trimmed;
    lastRecipeStatus = {};
    if (!storeRecipes (*this))
        lastRecipeStatus = trString ("La receta no se pudo escribir en el archivo de recetas");
    return true;
}

bool CantabelProcessor::deleteRecipe (int index)
{
    if (!validIndex (recipes, index))
        return false;
    recipes.erase (recipes.begin() + index);
    storeRecipes (*this);
    return true;
}

// The pointer goes into the list itself, so it holds only until a recipe is added or removed.
const Recipe* CantabelProcessor::recipeAt (int index) const
{
    return validIndex (recipes, index) ? &recipes[(size_t) index] : nullptr;
}

juce::String CantabelProcessor::recipeSummary (const Recipe& recipe) const
{
    // The :: picks the free function; without it the method would call itself without end.
    return ::recipeSummary (recipe);
}
