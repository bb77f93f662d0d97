/*
 * Shows the processor's recipes and turns button presses into calls on the processor, which holds
 * the list. Everything hangs on selectedRecipe, an index into that list with -1 for none; the
 * combo box ids are the index plus one. Saving, renaming and deleting call the processor and then
 * refreshRecipes, which rebuilds the box if it is stale and lets showRecipeDetails rewrite the
 * name field and the details label. Status messages share that label, so the actions write them
 * last.
 */
#include "editor/RecipesView.h"

#include "editor/CantabelLookAndFeel.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

RecipesView::RecipesView (CantabelProcessor& p) : processor (p)
{
    recipeList.setTextWhenNothingSelected (trString ("Ninguna receta guardada"));
    recipeList.setTextWhenNoChoicesAvailable (trString ("Ninguna receta guardada"));
    // Ids start at 1 because the combo box reports 0 when nothing is selected; 0 thus becomes -1,
    // the index for no recipe. The third entry has id 3 and gives index 2.
    recipeList.onChange = [this]
    {
        selectedRecipe = recipeList.getSelectedId() - 1;
        if (const auto* r = selected())
            nameField.setText (r->name, false);
        showRecipeDetails();
    };

    saveButton.setButtonText (trString ("Guardar la actual"));
    CantabelLookAndFeel::markPrincipal (saveButton);
    saveButton.onClick = [this] { saveAction(); };
    loadButton.setButtonText (trString ("Cargar"));
    loadButton.onClick = [this] { loadAction(); };
    renameButton.setButtonText (trString ("Renombrar"));
    renameButton.onClick = [this] { renameAction(); };
    deleteButton.setButtonText (trString ("Borrar"));
    deleteButton.onClick = [this] { deleteAction(); };

    recipesGroup.setText (trString ("Tus recetas"));
    contentsGroup.setText (trString ("Qué lleva dentro"));
    helpGroup.setText (trString ("Para qué sirve"));

    nameField.setMultiLine (false);
    nameField.setIndents (8, 5);
    nameField.setTextToShowWhenEmpty (trString ("Escribe un nombre para la receta"), juce::Colours::grey);
    nameLabel.setText (trString ("Nombre"), juce::dontSendNotification);
    detailsLabel.setJustificationType (juce::Justification::topLeft);

    helpEditor.setMultiLine (true, true);
    helpEditor.setReadOnly (true);
    helpEditor.setText (helpText(), false);

    for (auto* c : std::initializer_list<juce::Component*>{ &recipesGroup, &contentsGroup, &helpGroup, &recipeList,
                                                            &saveButton, &loadButton, &renameButton, &deleteButton,
                                                            &nameField, &nameLabel, &detailsLabel, &helpEditor })
        addAndMakeVisible (c);
    recipeList.setComponentID ("recipeList");
    nameField.setComponentID ("recipeName");
    saveButton.setComponentID ("saveRecipe");
    loadButton.setComponentID ("loadRecipe");
    deleteButton.setComponentID ("deleteRecipe");

    // The processor has one callback slot and the lambda holds this view, so the destructor must
    // empty it before the view goes.
    processor.onRecipesChanged = [this] { refreshRecipes(); };
    refreshRecipes();
}

RecipesView::~RecipesView()
{
    processor.onRecipesChanged = nullptr;
}

const Recipe* RecipesView::selected() const
{
    // Null means no recipe is chosen, and each caller tests for it. The actions that need the name
    // after changing the list copy it first.
    return processor.recipeAt (selectedRecipe);
}

// Compares the count before the names, so the index into the recipes stays in range. The order
// counts too: the same names in another order make the list stale.
bool RecipesView::listShowsRecipes() const
{
    if (recipeList.getNumItems() != (int) processor.recipes.size())
        return false;
    for (int i = 0; i < recipeList.getNumItems(); ++i)
        if (recipeList.getItemText (i) != processor.recipes[(size_t) i].name)
            return false;
    // The box must show id 0 when the index leads to no recipe, otherwise the index plus one:
    // index 2 needs id 3.
    return recipeList.getSelectedId() == (selected() != nullptr ? selectedRecipe + 1 : 0);
}

void RecipesView::refreshRecipes()
{
    ++refreshCount;
    // Nothing to show anew: a status line or a name being typed stays.
    if (listShowsRecipes() && detailsText() == shownDetails)
        return;

    const auto* before = selected();
    const juce::String remembered = before != nullptr ? before->name : juce::String();

    // Clearing and selecting stay silent, or onChange would run halfway through the rebuild and
    // overwrite selectedRecipe.
    recipeList.clear (juce::dontSendNotification);
    for (int i = 0; i < (int) processor.recipes.size(); ++i)
        recipeList.addItem (processor.recipes[(size_t) i].name, i + 1);

    // If no name matches below, this stays -1 and showRecipeDetails clears the name field and
    // shows a hint instead.
    selectedRecipe = -1;
    if (remembered.isNotEmpty())
        for (int i = 0; i < (int) processor.recipes.size(); ++i)
            if (processor.recipes[(size_t) i].name == remembered)
            {
                selectedRecipe = i;
                recipeList.setSelectedId (i + 1, juce::dontSendNotification);
                break;
            }
    showRecipeDetails();
}

juce::String RecipesView::recipeDetails (const CantabelProcessor& processor, const Recipe& recipe)
{
    // Indexed by a section's dynamics value. Values below 1 mean automatic, so entry 0 is not
    // printed, and values past the end take the last name: with seven names, 9 reads entry 6.
    const auto dynamics = dynamicsNames();
    auto text = processor.recipeSummary (recipe) + trString ("\n\nSecciones:\n");
    int number = 1;
    for (const auto& s : recipe.form.sections)
    {
        // A section's values below 1 stand for automatic in its metre, tempo and dynamics, and are
        // written as words rather than as numbers.
        text << "  " << number++ << ". " << trString (s.name) << trString (" · ") << s.bars << trString (" c");
        if (s.meterNum < 1)
            text << trString (" · auto");
        else
            text << trString (" · ") << s.meterNum << "/" << s.meterDen;
        if (s.tempo < 1)
            text << trString (" · tempo automático");
        else
            text << trString (" · ") << s.tempo << trString (" bpm");
        if (s.dynamics < 1)
            text << trString (" · dinámica automática");
        else
            text << trString (" · ")
                 << juce::String (dynamics[(size_t) juce::jmin (s.dynamics, (int) dynamics.size() - 1)]);
        text << "\n";
    }
    // Adding 0.5 before the cast rounds to the nearest percent: 0.256 gives 26.1 and prints 26,
    // where the cast alone would print 25.
    text << trString ("\nMezcla: reverberación ") << (int) (100.0f * recipe.reverb + 0.5f) << "%"
         << trString (" · volumen ") << (int) (100.0f * recipe.master + 0.5f) << "%";
    return text;
}

juce::String RecipesView::detailsText() const
{
    if (const auto* r = selected())
        return recipeDetails (processor, *r);
    return trString (processor.recipes.empty() ? "Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."
                                               : "Elige una receta de la lista para ver qué lleva dentro.");
}

// Overwrites whatever is in the name field, which is why refreshRecipes avoids calling it when
// nothing has changed.
void RecipesView::showRecipeDetails()
{
    if (const auto* r = selected())
        nameField.setText (r->name, false);
    else
        nameField.clear();
    // Holds the text built from the selection, not the messages the actions put in the label
    // afterwards. refreshRecipes compares against this, so a message survives a refresh that finds
    // nothing new.
    shownDetails = detailsText();
    detailsLabel.setText (shownDetails, juce::dontSendNotification);
}

void RecipesView::saveAction()
{
    // Trimmed first, so a name made of spaces counts as empty. The fixed text compared below is
    // refused as well, as if nothing had been typed.
    const auto name = nameField.getText().trim();
    if (name.isEmpty() || name == trString ("Nombre de la receta"))
    {
        detailsLabel.setText (trString ("Escribe un nombre arriba antes de guardar"), juce::dontSendNotification);
        return;
    }
    // Read before saving, because saving can change what the index leads to.
    const bool hadSelection = selected() != nullptr;
    processor.saveRecipe (name);
    // A recipe saved with none chosen becomes the chosen one, so that
    // the closed list names it at once instead of "no saved recipes".
    if (!hadSelection)
        for (int i = 0; i < (int) processor.recipes.size(); ++i)
            if (processor.recipes[(size_t) i].name == name.trim())
                selectedRecipe = i;
    refreshRecipes();
    // A recipe refused, or kept only until the program ends, must not look saved.
    if (processor.lastRecipeStatus.isNotEmpty())
        detailsLabel.setText (processor.lastRecipeStatus, juce::dontSendNotification);
}

void RecipesView::loadAction()
{
    const auto* r = selected();
    if (r == nullptr)
        return;
    // Copied because the message below needs the name after applyRecipe and the callback have run.
    const auto name = r->name;
    if (!processor.applyRecipe (selectedRecipe))
        return;
    // The callback is optional, and calling an empty std::function throws. The message follows it
    // so that a refresh made by the callback cannot replace it.
    if (onRecipeLoaded)
        onRecipeLoaded();
    detailsLabel.setText (trString ("Cargada: ") + name + trString (". Pulsa Generar para oírla."),
                          juce::dontSendNotification);
}

void RecipesView::renameAction()
{
    const auto* r = selected();
    if (r == nullptr)
        return;
    const auto name = nameField.getText().trim();
    // An empty or unchanged name ends here without a message and without touching the processor.
    if (name.isEmpty() || name == r->name)
        return;
    // A refused name stays in the field for the user to change.
    if (!processor.renameRecipe (selectedRecipe, name))
    {
        detailsLabel.setText (processor.lastRecipeStatus, juce::dontSendNotification);
        return;
    }
    refreshRecipes();
    if (processor.lastRecipeStatus.isNotEmpty())
        detailsLabel.setText (processor.lastRecipeStatus, juce::dontSendNotification);
}

void RecipesView::deleteAction()
{
    const auto* r = selected();
    if (r == nullptr)
        return;
    const auto name = r->name;
    processor.deleteRecipe (selectedRecipe);
    // Without this the index would lead to the recipe that moved into the gap: after deleting
    // index 1 of three, the old third one sits at index 1 and would become selected.
    selectedRecipe = -1;
    refreshRecipes();
    detailsLabel.setText (trString ("Borrada: ") + name, juce::dontSendNotification);
}

juce::String RecipesView::helpText()
{
    // Each line's key holds its own line break, so that it goes to tr whole.
    static const char* const lines[] = {
        "QUÉ ES UNA RECETA\n",
        "\n",
        "El plugin sabe hacer muchas cosas, pero no recordaba cómo te gusta\n",
        "hacerlas. Una receta guarda esas decisiones para repetirlas.\n",
        "\n",
        "QUÉ GUARDA\n",
        "  · El género y la estructura.\n",
        "  · La estructura con sus secciones: compases, compás, tempo,\n",
        "    dinámica, transporte y solista, tal como los dejaste.\n",
        "  · La textura (auto, aire, equilibrada, tutti).\n",
        "  · Si usas la orquesta completa o el conjunto del género.\n",
        "  · Los instrumentos, morph, articulación y volumen de cada parte.\n",
        "  · La reverberación, el volumen general y la articulación global.\n",
        "\n",
        "QUÉ NO GUARDA\n",
        "  Ni tus notas ni tu melodía base: eso es lo que cambia de una obra\n",
        "  a otra. La receta es el cómo, no el resultado.\n",
        "\n",
        "CÓMO SE USA\n",
        "  1. Pon la obra como te gusta y pulsa «Guardar la actual».\n",
        "  2. Si el nombre ya existe, se sobrescribe: «swing» sigue siendo\n",
        "     «swing» en vez de aparecer dos veces.\n",
        "  3. En otra obra, elige la receta y pulsa «Cargar».\n",
        "  4. Cargar es un cambio más: se puede deshacer.\n",
        "\n",
        "Las recetas viven en tu equipo, en la carpeta de datos de la\n",
        "aplicación, y no en el proyecto. Abrir una sesión no cambia tu\n",
        "lista, y guardar la sesión no la crea ni la borra.",
    };
    juce::String text;
    // A blank line has no words to translate, so it is added directly and needs no key.
    for (const auto* line : lines)
        text << (line[0] == '\n' ? juce::String ("\n") : trString (line));
    return text;
}

void RecipesView::resized()
{
    auto area = getLocalBounds().reduced (10);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    const auto inside = [] (juce::Rectangle<int> group)
    { return group.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (24).withTrimmedBottom (8); };

    // The help and the list take their fixed heights first, and the contents get what is left, so
    // a low window squeezes the middle. At a height of 500 the margins leave 480, help takes 170,
    // the list 66 and the gap 6, which gives the contents 238.
    const auto help = area.removeFromBottom (juce::jmin (area.getHeight(), 170));
    helpGroup.setBounds (help);
    helpEditor.setBounds (inside (help));

    const auto list = area.removeFromTop (juce::jmin (area.getHeight(), 66));
    recipesGroup.setBounds (list);
    recipeList.setBounds (inside (list));

    area.removeFromTop (6);
    contentsGroup.setBounds (area);
    auto content = inside (area);
    const int m = content.getWidth();
    auto row = content.removeFromTop (juce::jmin (content.getHeight(), 26));
    nameLabel.setBounds (row.removeFromLeft (juce::jmin (m, 70)));
    nameField.setBounds (row);
    content.removeFromTop (6);
    row = content.removeFromTop (juce::jmin (content.getHeight(), 28));
    // Three buttons take a quarter of the width each plus a gap of 4, and the delete button takes
    // the rest. With 400 pixels that is 100 for each of the three and 88 for the last, so the gaps
    // come out of its width.
    juce::Button* buttons[] = { &saveButton, &loadButton, &renameButton };
    for (auto* b : buttons)
    {
        b->setBounds (row.removeFromLeft (m / 4));
        row.removeFromLeft (4);
    }
    deleteButton.setBounds (row);
    content.removeFromTop (8);
    // Gets the height the rows leave: of the 238 above, the frame takes 32 and the rows with their
    // gaps 68, so 138 remain.
    detailsLabel.setBounds (content);
}
