/*
 * Shows the instrument's window and turns clicks, chosen files and computer keys into calls on the
 * processor. A 200 ms timer follows what changes without the user: it passes on preset changes
 * made by MIDI, shows a download's progress and acts once on each new download state, loading the
 * bank when it is ready. Preset changes come back through changeListenerCallback(), which rebuilds
 * the preset list and the status line. infoMessage outranks the bank's own line in
 * updateInfoLine(), so methods set or clear it first and refresh afterwards.
 */
#include "plugins/instrument/TembrelAudioProcessorEditor.h"

#include "platform/SystemPaths.h"
#include "plugins/instrument/InstrumentStatus.h"
#include "plugins/instrument/InstrumentTexts.h"
#include "sound/libsound/BankLookup.h"

namespace mirelune
{
namespace
{
const juce::Colour gold (0xffd4af37);
const juce::Colour grey (0xff96969b);
const juce::Colour light (0xffdedede);
const juce::Colour red (0xffeb6e5a);
} // namespace

TembrelAudioProcessorEditor::TembrelAudioProcessorEditor (TembrelAudioProcessor& processor) :
    juce::AudioProcessorEditor (processor),
    keyboard (processor.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
    instrument (processor)
{
    // A language chosen in an earlier window applies from this one on.
    initEnglishFlag();

    title.setText ("Mirelune", juce::dontSendNotification);
    title.setFont (juce::Font (24.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, gold);
    addAndMakeVisible (title);

    loadButton.setButtonText (tr ("Cargar SoundFont..."));
    loadButton.onClick = [this] { openBankChooser(); };
    addAndMakeVisible (loadButton);

    downloadButton.setButtonText (tr ("Descargar sonidos"));
    downloadButton.onClick = [this] { downloadPressed(); };
    addAndMakeVisible (downloadButton);

    progressBar.setPercentageDisplay (false);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, gold);
    // Added hidden; timerCallback() shows it while a download runs.
    addChildComponent (progressBar);

    // The ids stand for the setting: 1 is "auto", 2 "es" and 3 "en". languageChosen() maps them
    // back, so the two must agree.
    languageBox.addItem (tr ("Idioma: automático"), 1);
    languageBox.addItem (juce::String::fromUTF8 ("Idioma: Español"), 2);
    languageBox.addItem ("Language: English", 3);
    const auto choice = loadLanguageSetting();
    languageBox.setSelectedId (choice == "es" ? 2 : choice == "en" ? 3 : 1, juce::dontSendNotification);
    languageBox.setTooltip (tr ("El idioma del plugin. Se aplica al volver a abrir la ventana."));
    languageBox.onChange = [this] { languageChosen(); };
    addAndMakeVisible (languageBox);

    statusLabel.setColour (juce::Label::textColourId, grey);
    addAndMakeVisible (statusLabel);

    instrumentLabel.setText (tr ("Instrumento:"), juce::dontSendNotification);
    instrumentLabel.setColour (juce::Label::textColourId, light);
    addAndMakeVisible (instrumentLabel);

    presetBox.setTextWhenNothingSelected (tr ("Sin SoundFont cargado"));
    presetBox.onChange = [this]
    {
        // Ids are the preset index plus one, because a ComboBox uses 0 for no selection: id 1 is
        // preset 0.
        if (presetBox.getSelectedId() > 0)
            instrument.selectPreset (presetBox.getSelectedId() - 1);
    };
    addAndMakeVisible (presetBox);

    // The 88 keys of a piano, with the view starting at the C of note 48.
    keyboard.setAvailableRange (21, 108);
    keyboard.setLowestVisibleKey (48);
    // The computer keys are the editor's: the keyboard's own mapping would play them twice.
    keyboard.setWantsKeyboardFocus (false);
    addAndMakeVisible (keyboard);

    // The ids must match those in createParameterLayout(); a knob with an unknown id would be
    // shown but move nothing.
    addParameterKnob (knobs[0], tr ("Volumen"), " dB", "gain", processor.parameters);
    addParameterKnob (knobs[1], tr ("Ataque"), juce::String::fromUTF8 (" ×"), "attack", processor.parameters);
    addParameterKnob (knobs[2], tr ("Liberación"), juce::String::fromUTF8 (" ×"), "release", processor.parameters);
    addParameterKnob (knobs[3], tr ("Reverberación"), {}, "reverbMix", processor.parameters);
    addParameterKnob (knobs[4], tr ("Sala"), {}, "reverbSize", processor.parameters);
    addParameterKnob (knobs[5], tr ("Transposición"), " st", "transpose", processor.parameters);

    hintLabel.setText (tr ("Teclado del ordenador: A..L = notas, Z/X = octava"), juce::dontSendNotification);
    hintLabel.setJustificationType (juce::Justification::centredRight);
    hintLabel.setColour (juce::Label::textColourId, grey);
    addAndMakeVisible (hintLabel);

    // Starts from the present state, so a download that ended before this window opened isn't
    // handled again by the first tick.
    lastDownloadState = processor.downloader.downloadState.load();
    // Host and MIDI program changes then show in the preset box.
    processor.addChangeListener (this);
    startTimer (200);
    setWantsKeyboardFocus (true);
    // Triggers resized(), so it comes after the children are set up.
    setSize (760, 440);
    refreshPresetMenu();
    updateInfoLine();
    // A first tick at once, so that the button's text and a running download show without a 200 ms
    // wait.
    timerCallback();
}

TembrelAudioProcessorEditor::~TembrelAudioProcessorEditor()
{
    instrument.removeChangeListener (this);
    // A key still held when the window closes would have no one left to send its note-off, and the
    // note would go on sounding.
    for (const auto& held : heldComputerKeys)
        instrument.keyboardState.noteOff (1, held.second, 0.0f);
}

void TembrelAudioProcessorEditor::addParameterKnob (ParameterKnob& knob, const juce::String& labelText,
                                                    const juce::String& suffix, const juce::String& parameterId,
                                                    juce::AudioProcessorValueTreeState& tree)
{
    // The attachment gives the slider the parameter's range and keeps the two in step both ways,
    // without an undo manager.
    if (auto* parameter = tree.getParameter (parameterId))
        knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, knob.slider, nullptr);
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 18);
    knob.slider.setTextValueSuffix (suffix);
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, gold);
    knob.slider.setColour (juce::Slider::thumbColourId, gold);
    knob.slider.setColour (juce::Slider::textBoxTextColourId, light);
    knob.slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.label.setText (labelText, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setColour (juce::Label::textColourId, grey);
    addAndMakeVisible (knob.slider);
    addAndMakeVisible (knob.label);
}

void TembrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff181a1e));
    g.setColour (gold.withAlpha (0.5f));
    g.drawLine (16.0f, 84.0f, (float) (getWidth() - 16), 84.0f, 1.0f);
}

void TembrelAudioProcessorEditor::resized()
{
    // Strips are cut from the top of area in screen order. Each is capped at what remains, so in a
    // small window the later ones shrink to nothing instead of overlapping.
    auto area = getLocalBounds().reduced (16);
    const int w = area.getWidth();

    auto header = area.removeFromTop (juce::jmin (area.getHeight(), 34));
    loadButton.setBounds (header.removeFromRight (juce::jmin (160, header.getWidth())));
    header.removeFromRight (juce::jmin (8, header.getWidth()));
    // The button takes up room just while it is visible, as the progress bar does below; a change
    // of either needs a new layout, which timerCallback() asks for.
    if (downloadButton.isVisible())
    {
        downloadButton.setBounds (header.removeFromRight (juce::jmin (190, header.getWidth())));
        header.removeFromRight (juce::jmin (8, header.getWidth()));
    }
    languageBox.setBounds (
        header.removeFromRight (juce::jmin (160, header.getWidth())).withSizeKeepingCentre (160, 26));
    title.setBounds (header);

    area.removeFromTop (juce::jmin (6, area.getHeight()));
    auto status = area.removeFromTop (juce::jmin (18, area.getHeight()));
    if (progressBar.isVisible())
    {
        progressBar.setBounds (
            status.removeFromRight (juce::jmin (240, status.getWidth())).withSizeKeepingCentre (240, 8));
        // Leaves the bar's 240 pixels and a gap of 12: at the default width 728 - 252 = 476 remain
        // for the text.
        statusLabel.setBounds (status.getX(), status.getY(), juce::jmax (0, w - 252), status.getHeight());
    }
    else
    {
        statusLabel.setBounds (status.getX(), status.getY(), w, status.getHeight());
    }

    area.removeFromTop (juce::jmin (8, area.getHeight()));
    auto row = area.removeFromTop (juce::jmin (30, area.getHeight()));
    instrumentLabel.setBounds (row.removeFromLeft (juce::jmin (90, row.getWidth())));
    presetBox.setBounds (row.removeFromLeft (juce::jmin (430, row.getWidth())));

    area.removeFromTop (juce::jmin (20, area.getHeight()));
    const auto knobRow = area.removeFromTop (juce::jmin (176, area.getHeight()));
    // At the default width 728 / 6 gives columns of 121 pixels, and knobs of 109 with 6 free on
    // each side.
    const int column = w / 6;
    for (int i = 0; i < 6; ++i)
    {
        juce::Rectangle<int> cell (knobRow.getX() + i * column + 6, knobRow.getY(), juce::jmax (0, column - 12),
                                   knobRow.getHeight());
        knobs[i].label.setBounds (cell.removeFromTop (juce::jmin (20, cell.getHeight())));
        knobs[i].slider.setBounds (cell);
    }

    area.removeFromTop (juce::jmin (8, area.getHeight()));
    hintLabel.setBounds (area.removeFromTop (juce::jmin (16, area.getHeight())));
    area.removeFromTop (juce::jmin (4, area.getHeight()));
    // Up to 96 pixels of what is left: at the default height the strips above use 320 of the 408
    // inside the margins, so the keyboard gets 88.
    keyboard.setBounds (area.removeFromBottom (juce::jmin (96, area.getHeight())));
}

void TembrelAudioProcessorEditor::refreshPresetMenu()
{
    // No notification here or at the selection below: rebuilding the list must not run
    // presetBox.onChange and select a preset.
    presetBox.clear (juce::dontSendNotification);
    const int count = instrument.getNumPrograms();
    for (int i = 0; i < count; ++i)
    {
        const auto name = instrument.getProgramName (i);
        // A ComboBox takes no empty item text, so a preset without a name shows its index, such as
        // "Preset 7".
        presetBox.addItem (name.isNotEmpty() ? name : "Preset " + juce::String (i), i + 1);
    }
    presetBox.setSelectedId (instrument.presetIndex.load() + 1, juce::dontSendNotification);
    presetBox.setEnabled (instrument.hasBank());
}

void TembrelAudioProcessorEditor::updateInfoLine()
{
    // A message stays in front until some method clears infoMessage. Each branch sets the colour
    // as well, because a download leaves the label gold.
    if (infoMessage.isNotEmpty())
    {
        statusLabel.setText (infoMessage, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, red);
    }
    else if (instrument.hasBank())
    {
        statusLabel.setText (instrument.currentBankName() + juce::String::fromUTF8 ("  •  ") +
                                 juce::String (instrument.getNumPrograms()) + tr (" instrumentos"),
                             juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, grey);
    }
    else
    {
        statusLabel.setText (tr ("Sin sonidos: pulsa \"Descargar sonidos\" (o carga un .sf2 o .sfz tuyo)"),
                             juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, red);
    }
}

void TembrelAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Also reached through the change message that timerCallback() sends for MIDI, so the box
    // follows presets chosen outside this window.
    refreshPresetMenu();
    updateInfoLine();
}

void TembrelAudioProcessorEditor::languageChosen()
{
    // This changes the file and not the active language; the texts on screen stay until a new
    // window reads the setting.
    const int id = languageBox.getSelectedId();
    const juce::String code = id == 2 ? "es" : id == 3 ? "en" : "auto";
    writeLanguageSetting (code);
    // Written in the language just chosen, not the active one, and so without tr(). For "auto",
    // wantsEnglish() asks the system.
    infoMessage = wantsEnglish (code)
                      ? juce::String ("Close and reopen the window (or restart the app) to apply the language.")
                      : juce::String::fromUTF8 (
                            "Cierra y vuelve a abrir la ventana (o reinicia la aplicación) para aplicar el idioma.");
    updateInfoLine();
    // The label already holds the text, so the notice stays visible until the next refresh
    // replaces it.
    infoMessage.clear();
}

void TembrelAudioProcessorEditor::openBankChooser()
{
    const auto documents = platform::documentsFolder();
    const auto heading = tr ("Selecciona un banco de sonido (.sf2 o .sfz)");
    // When set, this callback takes the place of the file dialog and gets its heading and start
    // folder.
    if (chooserOpened)
    {
        chooserOpened (heading, documents);
        return;
    }
    // Held in a member because the dialog runs on after this method returns and needs its
    // FileChooser alive.
    bankChooser = std::make_unique<juce::FileChooser> (heading, documents, "*.sf2;*.sfz");
    // The window may close while the dialog is open; the pointer then becomes null and the result
    // is dropped.
    juce::Component::SafePointer<TembrelAudioProcessorEditor> safe (this);
    bankChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr)
                                      safe->bankFileChosen (chooser.getResult());
                              });
}

void TembrelAudioProcessorEditor::bankFileChosen (const juce::File& file)
{
    // A cancelled dialog gives an empty File, which leaves the bank and the message as they are.
    if (file == juce::File() || !file.existsAsFile())
        return;
    // The error text serves as a key for tr(), so it appears in English if the table has it. An
    // empty one gets the general message.
    juce::String error;
    if (instrument.loadUserBankFile (file.getFullPathName(), error))
        infoMessage.clear();
    else
        infoMessage = error.isNotEmpty() ? tr (error.toRawUTF8()) : tr ("Error al cargar el SoundFont.");
    updateInfoLine();
    refreshPresetMenu();
}

void TembrelAudioProcessorEditor::downloadPressed()
{
    auto& downloader = instrument.downloader;
    if (downloader.isDownloadBusy())
    {
        downloader.cancelBankDownload();
    }
    else
    {
        // An earlier error would otherwise come back once the download stops writing the status
        // line.
        infoMessage.clear();
        if (!downloader.isThreadRunning())
            downloader.startBankDownload();
    }
    // Refreshes the button now instead of at the next tick.
    timerCallback();
}

juce::String TembrelAudioProcessorEditor::statusText() const
{
    // Each value is loaded by itself, so one line may mix two moments of the download; the next
    // tick replaces it.
    const auto& d = instrument.downloader;
    return instrumentBankStatusText (d.downloadState.load(), d.downloadError.load(), d.bytesDone.load(),
                                     d.bytesTotal.load(), d.downloadProgress.load());
}

void TembrelAudioProcessorEditor::timerCallback()
{
    // Asking clears the flag, so a change is passed on once. The message comes back to this window
    // through changeListenerCallback().
    if (instrument.takeAudioPresetChange())
        instrument.sendChangeMessage();

    auto& downloader = instrument.downloader;
    const int state = downloader.downloadState.load();
    // As handled here, 1 to 4 are a download under way, 5 a bank ready to load, 6 a failure to
    // show and 7 a return to the normal line.
    const bool busy = state >= 1 && state <= 4;
    if (busy)
        downloadButton.setButtonText (tr ("Cancelar descarga"));
    else if (findInstalledBank().isDirectory())
        downloadButton.setButtonText (tr ("Volver a descargar sonidos"));
    else
        downloadButton.setButtonText (tr ("Descargar sonidos"));
    // Worked out before the setVisible() calls below, which would erase the difference. Without a
    // change no new layout is needed.
    const bool relayout = !downloadButton.isVisible() || progressBar.isVisible() != busy;
    downloadButton.setVisible (true);
    progressBar.setVisible (busy);
    if (relayout)
        resized();

    if (busy)
    {
        // A negative value makes the ProgressBar show an animation without a length, for the two
        // states that use no measured progress.
        progress = state == 1 || state == 3 ? -1.0 : downloader.downloadProgress.load();
        statusLabel.setText (statusText(), juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, gold);
    }

    // What follows belongs to the tick on which the state changed; without this test a finished
    // bank would be loaded again every 200 ms.
    if (state == lastDownloadState)
        return;
    lastDownloadState = state;
    if (state == 5)
    {
        juce::String error;
        // Success leaves the message empty, so that updateInfoLine() shows the new bank's name.
        infoMessage = instrument.loadInstrumentBank (downloader.installedBankFolder(), error) ? juce::String()
                                                                                              : tr (error.toRawUTF8());
        updateInfoLine();
        refreshPresetMenu();
    }
    else if (state == 6)
    {
        infoMessage = statusText();
        updateInfoLine();
    }
    else if (state == 7)
    {
        infoMessage.clear();
        updateInfoLine();
    }
}

bool TembrelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    if (c == 'z' || c == 'Z')
    {
        // Affects later keys alone: a held key keeps its own note number in heldComputerKeys, so
        // its note-off still matches after a change of octave.
        keyboardOctave = juce::jmax (1, keyboardOctave - 1);
        return true;
    }
    if (c == 'x' || c == 'X')
    {
        keyboardOctave = juce::jmin (7, keyboardOctave + 1);
        return true;
    }
    const int note = computerKeyNote (c, keyboardOctave);
    // Returning false lets a key that plays nothing travel on to the parent component or the host.
    if (note < 0)
        return false;
    // JUCE's key codes for letters are the capitals, which keyStateChanged() needs for its query.
    // It also makes "a" and "A" the same key.
    const auto upper = juce::CharacterFunctions::toUpperCase (c);
    // The system repeats a key while it is down; the repeats are consumed without a second
    // note-on.
    for (const auto& held : heldComputerKeys)
        if (held.first == upper)
            return true;
    heldComputerKeys.emplace_back (upper, note);
    // Channel 1 at velocity 90 of 127. processBlock() picks the note up from keyboardState in its
    // next block.
    instrument.keyboardState.noteOn (1, note, 90.0f / 127.0f);
    return true;
}

bool TembrelAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    // The call doesn't say which key went up, so each held one is checked. The loop runs backwards
    // because erasing an entry shifts those after it.
    if (!isKeyDown)
        for (int i = (int) heldComputerKeys.size() - 1; i >= 0; --i)
        {
            const auto held = heldComputerKeys[(size_t) i];
            // Linux hosts give no key-up polling: ask the window system.
            if (!juce::KeyPress::isKeyCurrentlyDown ((int) held.first))
            {
                instrument.keyboardState.noteOff (1, held.second, 0.0f);
                heldComputerKeys.erase (heldComputerKeys.begin() + i);
            }
        }
    return false;
}
} // namespace mirelune
