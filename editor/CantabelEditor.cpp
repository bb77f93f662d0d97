/*
 * Builds the plugin's main window: a header with title and buttons above a set of tabs, one view
 * per task, with the processor holding the state the views show. Changes travel through callbacks:
 * a view or the processor reports one, and the editor refreshes the views that depend on it. The
 * selected tab is polled by a timer instead, which stores it in the processor and refreshes the
 * view that has just come up. Window size and tab live in the processor, so a new editor opens
 * where the last one was left. The constructor must read both before its own setup overwrites
 * them.
 */
#include "editor/CantabelEditor.h"

#include "model/ExtensionProducto.h"
#include "model/libbase/Texts.h"
#include "platform/SystemPaths.h"
#include "processor/CantabelProcessor.h"

namespace
{
const char* const productFolder = "Cantabel";
const juce::Colour tabBackground (0xA8101219);

// Runs before the base class and every member, so that all texts built
// during construction already follow the stored language.
CantabelProcessor& withStoredLanguage (CantabelProcessor& p)
{
    loadLanguageSetting (productFolder);
    return p;
}

// Judges by the file name alone, ignoring case, so "Song.MID" passes. Whether the content is
// readable is first known when importMidiFile returns.
bool isMidiPath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
}
} // namespace

CantabelEditor::CantabelEditor (CantabelProcessor& p) :
    juce::AudioProcessorEditor (withStoredLanguage (p)),
    processor (&p),
    tooltipWindow (this, 700),
    orchestrateView (p),
    baseGenView (p),
    structureView (p),
    recipesView (p),
    bounceView (p),
    equilibrioView (p)
{
    // Both pointers may be null independently: there may be no extension, or one whose createTab
    // gives nothing. Hence the separate checks on extension and extensionTab below.
    auto* extension = processor->productExtension.get();
    if (extension != nullptr)
        extensionTab = extension->createTab();

    setLookAndFeel (&lookAndFeel);

    languageBox.addItem (trString ("Idioma: automático"), 1);
    languageBox.addItem (juce::String::fromUTF8 ("Idioma: Español"), 2);
    languageBox.addItem ("Language: English", 3);
    const auto choice = readLanguageChoice (productFolder);
    // Any stored choice other than "es" or "en" selects item 1, automatic.
    languageBox.setSelectedId (choice == "es" ? 2 : choice == "en" ? 3 : 1, juce::dontSendNotification);
    languageBox.setTooltip (trString ("El idioma del plugin. Se aplica al volver a abrir la ventana."));
    languageBox.onChange = [this] { applyLanguageChoice(); };

    addAndMakeVisible (languageBox);
    // These two buttons are members of orchestrateView but become children of the editor, so they
    // stay visible on every tab. The editor also places them, in resized().
    addAndMakeVisible (orchestrateView.undoButton);
    addAndMakeVisible (orchestrateView.abButton);

    projectButton.setButtonText (trString ("Proyecto…"));
    projectButton.setTooltip (
        trString ("Guardar o cargar el proyecto: la obra, la base, la estructura y los ajustes."));
    projectButton.onClick = [this] { showProjectMenu(); };
    addAndMakeVisible (projectButton);
    projectButton.setComponentID ("projectMenu");
    orchestrateView.undoButton.setComponentID ("undo");
    orchestrateView.abButton.setComponentID ("ab");

    orchestrateView.onProjectLoaded = [this] { refreshAllViews(); };

    if (extensionTab != nullptr)
    {
        // Added first so that it has index 0, which filesDropped relies on. The final false, here
        // and below, leaves ownership outside the tab component.
        tabs.addTab (trString (extensionTab->tabTitle()), tabBackground, extensionTab.get(), false);
        extensionTab->onChanged = [this]
        {
            refreshAllViews();
            orchestrateView.refreshRoll();
        };
    }
    if (extension != nullptr)
        orchestrateView.extensionText = [this] (int tick)
        {
            // Looked up again on each call rather than captured, so an extension that has since
            // gone yields empty text.
            auto* ext = processor->productExtension.get();
            return ext != nullptr ? ext->textAt (tick) : juce::String();
        };
    tabs.addTab (trString (extension != nullptr ? extension->firstTabName() : "Orquestar"), tabBackground,
                 &orchestrateView, false);
    const bool grouping = extension != nullptr && extension->groupsAdvancedTabs();
    // The same three views are added either here, at the top level, or inside advancedTabs below,
    // never both.
    if (!grouping)
    {
        tabs.addTab (trString ("Melodía base"), tabBackground, &baseGenView, false);
        tabs.addTab (trString ("Estructura"), tabBackground, &structureView, false);
        tabs.addTab (trString ("Recetas"), tabBackground, &recipesView, false);
    }
    tabs.addTab (trString ("Exportación"), tabBackground, &bounceView, false);
    tabs.addTab (trString ("Equilibrio"), tabBackground, &equilibrioView, false);
    if (grouping)
    {
        advancedTabs.setOutline (0);
        advancedTabs.setTabBarDepth (28);
        advancedTabs.addTab (trString ("Melodía base"), juce::Colours::transparentBlack, &baseGenView, false);
        advancedTabs.addTab (trString ("Estructura"), juce::Colours::transparentBlack, &structureView, false);
        advancedTabs.addTab (trString ("Recetas"), juce::Colours::transparentBlack, &recipesView, false);
        advancedTabs.setName ("quenda.avanzado");
        // The group must stay the last tab: hasAdvancedGroup looks for it there, and the saved tab
        // number counts nested tabs onward from its index.
        tabs.addTab (trString ("Avanzado"), tabBackground, &advancedTabs, false);
    }
    addAndMakeVisible (tabs);
    tabs.setComponentID ("mainTabs");
    advancedTabs.setComponentID ("advancedTabs");

    baseGenView.onBaseChanged = [this] { orchestrateView.refreshRoll(); };
    orchestrateView.onMelodyChanged = [this] { baseGenView.refreshFromProcessor(); };
    baseGenView.generationRunning = [this] { return orchestrateView.generationRunning; };
    structureView.onFormChanged = [this] { orchestrateView.refreshRoll(); };
    structureView.onGenerate = [this]
    {
        // The action may be unset, and calling an empty function would throw.
        if (orchestrateView.generateAction)
            orchestrateView.generateAction();
    };
    // The processor can outlive this window, so the destructor has to clear this callback;
    // otherwise it would run on a deleted editor.
    processor->onStateChanged = [this] { refreshAllViews(); };
    recipesView.onRecipeLoaded = [this] { refreshAllViews(); };

    // Ticks arrive through the message loop, so none can store a tab index before selectSavedTab
    // below has read the saved one.
    tabWatcher.startTimer (400);

    // Setting the limits already resizes the empty editor, and resized()
    // writes the project's size, so the saved size is read first.
    const int savedWidth = juce::jlimit (560, 4096, processor->ancho);
    const int savedHeight = juce::jlimit (620, 4096, processor->alto);
    setResizable (true, false);
    setResizeLimits (560, 620, 4096, 4096);
    setSize (savedWidth, savedHeight);

    // Needs all tabs in place, since the saved number is clamped to the tabs that exist.
    selectSavedTab();
    refreshAllViews();
}

CantabelEditor::~CantabelEditor()
{
    processor->onStateChanged = nullptr;
    processor->onStyleLearned = nullptr;
    processor->onRecipesChanged = nullptr;
    // A component must let go of its look and feel before that object is destroyed, and
    // lookAndFeel is a member of this editor.
    setLookAndFeel (nullptr);
    tabWatcher.stopTimer();
    // Destroyed while the views that its onChanged callback reaches still exist.
    extensionTab.reset();
}

bool CantabelEditor::hasAdvancedGroup() const
{
    const int n = tabs.getNumTabs();
    return n > 0 && tabs.getTabContentComponent (n - 1) == &advancedTabs;
}

// Reverses combinedTabIndex. With the extension tab and the group present, the group has index 4,
// so a saved 6 opens the group and its nested tab 2. Numbers past the end fall back to the last
// nested tab.
void CantabelEditor::selectSavedTab()
{
    const int n = tabs.getNumTabs();
    const int last = n - 1;
    const int saved = processor->pestana;
    if (n >= 1 && saved >= last && hasAdvancedGroup())
    {
        tabs.setCurrentTabIndex (last, true);
        const int nested = juce::jmax (0, juce::jmin (saved - last, advancedTabs.getNumTabs() - 1));
        advancedTabs.setCurrentTabIndex (nested, true);
        return;
    }
    // Without the group the number is a plain index. With six tabs, a saved 9 selects tab 5 and a
    // negative value selects tab 0.
    tabs.setCurrentTabIndex (juce::jlimit (0, juce::jmax (n - 1, 0), saved), true);
}

// Folds the outer and nested selection into one number: group index 4 with nested tab 2 gives 6.
// Nested tab 0 shares the group's own index, and -1 means that no tab is selected.
int CantabelEditor::combinedTabIndex() const
{
    int index = tabs.getCurrentTabIndex();
    if (index >= 0 && tabs.getTabContentComponent (index) == &advancedTabs)
    {
        const int nested = advancedTabs.getCurrentTabIndex();
        if (nested > 0)
            index += nested;
    }
    return index;
}

void CantabelEditor::refreshAllViews()
{
    orchestrateView.refreshFromProcessor();
    baseGenView.refreshFromProcessor();
    structureView.refresh();
    recipesView.refreshRecipes();
    bounceView.refreshFromProcessor();
    equilibrioView.refreshFromProcessor();
    if (extensionTab != nullptr)
        extensionTab->refresh();
    updateUndoButton();
}

// Also run on every timer tick, so the button follows history changes that no callback announces.
// The description is asked for only when there is history.
void CantabelEditor::updateUndoButton()
{
    const bool hasHistory = !processor->undoHistory.empty();
    const auto description = hasHistory ? processor->lastUndoDescription() : juce::String();
    auto& button = orchestrateView.undoButton;
    button.setEnabled (hasHistory);
    button.setButtonText (description.isNotEmpty() ? trString ("Deshacer: ") + description : trString ("Deshacer"));
}

// Looks through the group to the nested view, then refreshes that one alone. orchestrateView and
// baseGenView have no branch here; they are brought up to date by the callbacks and
// refreshAllViews.
void CantabelEditor::refreshVisibleView()
{
    auto* visible = tabs.getCurrentContentComponent();
    if (visible == &advancedTabs)
        visible = advancedTabs.getCurrentContentComponent();

    if (visible == &structureView)
        structureView.refresh();
    else if (visible == &recipesView)
        recipesView.refreshRecipes();
    else if (visible == &bounceView)
        bounceView.refreshFromProcessor();
    else if (visible == &equilibrioView)
        equilibrioView.refreshFromProcessor();
    else if (extensionTab != nullptr && visible == extensionTab.get())
        extensionTab->refresh();
}

void CantabelEditor::TabWatcher::timerCallback()
{
    const int tab = editor->combinedTabIndex();
    if (tab != lastTab)
    {
        lastTab = tab;
        // An index of -1 is not stored, so the last real tab stays saved.
        if (tab >= 0)
            editor->processor->pestana = tab;
        editor->refreshVisibleView();
    }
    editor->updateUndoButton();
}

// Stores the choice and shows a hint; texts already on screen keep their language until the window
// is built again.
void CantabelEditor::applyLanguageChoice()
{
    const int id = languageBox.getSelectedId();
    const juce::String code = id == 2 ? "es" : id == 3 ? "en" : "auto";

    const auto folder = platform::productDataFolder (productFolder);
    folder.createDirectory();
    // The result is not reported: the hint below is shown all the same.
    folder.getChildFile ("idioma.txt").replaceWithText (code, false, false, "\r\n");

    // Worded in the newly chosen language, without trString, which still follows the language
    // loaded when the window opened.
    const auto hint =
        languageIndex (code) == 1
            ? juce::String ("Close and reopen the window (or restart the app) to apply the language.")
            : juce::String::fromUTF8 (
                  "Cierra y vuelve a abrir la ventana (o reinicia la aplicación) para aplicar el idioma.");
    languageBox.setTooltip (hint);
    orchestrateView.statusLabel.setText (hint, juce::dontSendNotification);
}

void CantabelEditor::showProjectMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, trString ("Guardar proyecto…"));
    menu.addItem (2, trString ("Cargar proyecto…"));
    // The menu returns at once and answers later, by which time the window may be closed; the safe
    // pointer is then null and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&projectButton),
                        [safe = juce::Component::SafePointer<CantabelEditor> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->runProjectMenuResult (result);
                        });
}

void CantabelEditor::runProjectMenuResult (int result)
{
    // Dismissing the menu gives 0, which matches neither branch.
    if (result == 1)
        orchestrateView.saveProjectAction();
    else if (result == 2)
        orchestrateView.loadProjectAction();
}

// One usable file among those dragged is enough to accept the drag.
bool CantabelEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isMidiPath (path))
            return true;
    if (extensionTab != nullptr)
        for (const auto& path : files)
            if (extensionTab->wantsFile (path))
                return true;
    return false;
}

void CantabelEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The extension has first claim, even on a MIDI file, but is offered only the first path.
    if (!files.isEmpty() && extensionTab != nullptr && extensionTab->wantsFile (files[0]))
    {
        tabs.setCurrentTabIndex (0, true);
        extensionTab->openFile (juce::File (files[0]));
        return;
    }

    // Only the first MIDI file is imported; further ones are ignored.
    juce::String midiPath;
    for (const auto& path : files)
        if (isMidiPath (path))
        {
            midiPath = path;
            break;
        }
    if (midiPath.isEmpty())
        return;

    const juce::File file (midiPath);
    if (processor->importMidiFile (file))
    {
        orchestrateView.statusLabel.setText ("Drop OK: " + juce::String ((int) processor->melody.notes.size()) +
                                                 trString (" notas"),
                                             juce::dontSendNotification);
        orchestrateView.refreshRoll();
        baseGenView.refreshFromProcessor();
        return;
    }
    orchestrateView.statusLabel.setText (trString ("No se pudo leer ") + file.getFileName(),
                                         juce::dontSendNotification);
}

void CantabelEditor::resized()
{
    // Runs on every size change, including those during construction, so the processor always
    // holds the current size.
    processor->ancho = getWidth();
    processor->alto = getHeight();

    auto bounds = getLocalBounds();
    headerArea = bounds.removeFromTop (juce::jmin (44, bounds.getHeight()));

    // The header is laid out from right to left, starting with the language box. At width 560 a
    // fifth is 112, raised to 120; at 1000 it is 200, cut to 158.
    const int boxWidth = juce::jlimit (120, 158, getWidth() / 5);
    const int right = headerArea.getRight() - boxWidth;
    const int y = headerArea.getY() + 10;
    languageBox.setBounds (right - 10, y, boxWidth, 24);
    projectButton.setBounds (right - 104, y, 86, 24);
    orchestrateView.abButton.setBounds (right - 160, y, 52, 24);
    // The undo button takes what is left after reserving 210 pixels on the left. At width 560,
    // right is 440 and 70 remain, raised to 84; at 1000, 472 remain, cut to 210.
    const int undoWidth = juce::jlimit (84, 210, (right - 160) - headerArea.getX() - 210);
    orchestrateView.undoButton.setBounds (right - 160 - undoWidth - 4, y, undoWidth, 24);
    // Leaves 8 pixels before the undo button. titleFont, subtitleShown and paint all measure
    // against this limit, which is 184 at width 560.
    titleRight = right - 160 - undoWidth - 12;

    tabs.setBounds (bounds);
}

// Shrinks the title from 19 towards 15 in half-point steps until it fits. If it is still too wide
// at 15, drawText shortens it with an ellipsis.
juce::Font CantabelEditor::titleFont() const
{
    const auto title = trString ("Cantabel Sinfónico");
    const float room = (float) juce::jmax (0, titleRight - headerArea.getX() - 56);
    juce::Font font (19.0f, juce::Font::bold);
    while (font.getHeight() > 15.0f && font.getStringWidthFloat (title) > room)
        font.setHeight (font.getHeight() - 0.5f);
    return font;
}

juce::String CantabelEditor::subtitle() const
{
    return trString ("Cantabel + Mirelune · ") + "45" + trString (" instrumentos · exportación multitrack para DAW");
}

// The subtitle is shown whole or not at all, measured with the same font size and left offset of
// 56 that paint uses.
bool CantabelEditor::subtitleShown() const
{
    return juce::Font (10.5f).getStringWidthFloat (subtitle()) <= (float) (titleRight - headerArea.getX() - 56);
}

void CantabelEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.setColour (juce::Colours::white);
    const auto& background = lookAndFeel.backgroundImage();
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (0xB00B0D12));
    g.fillRect (headerArea);

    const int hx = headerArea.getX();
    const int hy = headerArea.getY();
    // Images are drawn with the opacity of the current colour, so without this reset the logo
    // would take on the translucency of the header fill.
    g.setColour (juce::Colours::white);
    const auto& logo = lookAndFeel.logoImage();
    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> ((float) hx + 12.0f, (float) hy + 5.0f, 34.0f, 34.0f),
                     juce::RectanglePlacement::centred);

    const int textWidth = juce::jmax (0, titleRight - hx - 56);
    g.setColour (juce::Colour (0xFFF0D67A));
    g.setFont (titleFont());
    g.drawText (trString ("Cantabel Sinfónico"), hx + 56, hy + 4, textWidth, 22, juce::Justification::centredLeft,
                true);

    if (subtitleShown())
    {
        g.setColour (juce::Colour (0xFFB9AE95));
        g.setFont (juce::Font (10.5f));
        g.drawText (subtitle(), hx + 56, hy + 25, textWidth, 14, juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colour (0x90C9A227));
    g.fillRect (hx, headerArea.getBottom() - 1, headerArea.getWidth(), 1);
}

juce::AudioProcessorEditor* CantabelProcessor::createEditor()
{
    // The caller takes ownership of the editor, as JUCE expects from createEditor.
    return new CantabelEditor (*this);
}
