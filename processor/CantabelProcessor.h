#pragma once

#include "form/FormPlan.h"
#include "form/SectionTimeline.h"
#include "harmony/Chord.h"
#include "model/BounceSettings.h"
#include "model/ImportedPart.h"
#include "model/Melody.h"
#include "model/PercussionMap.h"
#include "model/Recipe.h"
#include "model/StoredInstrument.h"
#include "orchestration/pipeline/GenerationRecords.h"
#include "processor/BlockEvent.h"
#include "processor/StateLock.h"
#include "form/BaseMelodySettings.h"
#include "processor/UndoSnapshot.h"
#include "sound/DescargaBancos.h"
#include "sound/MultiSampler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ExtensionProducto;
class WavRenderJob;
struct BankReadJob;

// The program's audio processor and the owner of the whole project.
class CantabelProcessor : public juce::AudioProcessor
{
public:
    // When the default sound bank is read: in the constructor, on a thread of
    // its own so that a window can show first (published on the message
    // thread), or never (a tool that loads the bank it was given).
    enum class DefaultBank
    {
        read,
        inBackground,
        none
    };
    explicit CantabelProcessor (DefaultBank defaultBank = DefaultBank::read);
    ~CantabelProcessor() override;

    // Message thread: true while the default bank is being read in the background.
    bool defaultBankLoading() const { return defaultBankRead != nullptr; }
    // Message thread: how many times the background read has ended (published or failed).
    int defaultBankReadsEnded() const { return defaultBankEnds; }
    // Set by a tool that renders a project through a bank of its own (the
    // path that bank was read from): an opened project keeps it instead of
    // reading its own, and one made with another bank plays this bank's
    // own presets, as when the bank is chosen after opening.
    juce::String bankToKeep;

    // --- framework overrides
    const juce::String getName() const override { return "Cantabel"; }
    void prepareToPlay (double rate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 30.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    const juce::String getInputChannelName (int) const override { return {}; }
    const juce::String getOutputChannelName (int channel) const override
    {
        return channel == 0 ? juce::String ("Orquesta") : juce::String();
    }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // --- per-part instrument settings (forwarded to the sampler)
    void setPartPreset (int part, int preset) { sampler.setPartProgram (part, preset); }
    void setPartMorph (int part, int layerPreset, float mix) { sampler.setPartLayer (part, layerPreset, mix); }
    void setPartArticulationCode (int part, int code) { sampler.setPartArticulation (part, code); }
    void setPartGainFactor (int part, float gain) { sampler.setPartGain (part, gain); }
    int resolveStoredPreset (int part, int number, const juce::String& name) const;

    // --- percussion map (under the state lock)
    // Repairs a map holding out-of-range notes (counted in percussionRepairs)
    // and moves the percussion notes of the parts and variations to it.
    void setPercussionMap (const PercussionMap& newMap);
    PercussionMap copyPercussionMap();
    // The notes the loaded bank plays each percussion stroke on.
    PercussionMap percussionSounds() const;
    // An audio device (or a host) has prepared the processor and not let go.
    bool audioDeviceRunning() const { return deviceAttached.load(); }
    // The buffers prepareToPlay sizes, for a render that no device drives.
    void prepareBuffers (double rate, int blockSize);

    // --- project files, as the editor's project menu calls them
    bool saveProjectFile (const juce::File& file);
    bool loadProjectFile (const juce::File& file);

    // Calls onStateChanged on the message thread: directly when already
    // there, else coalesced through aviso.
    void notifyStateChanged();

    // --- undo history (message thread)
    static constexpr int maxUndoSnapshots = 16;
    static constexpr int64_t maxUndoBytes = 25165824;
    static constexpr uint32_t undoCoalesceMs = 900;
    // False when the push was coalesced into the previous one.
    bool pushUndoSnapshot (const juce::String& label, bool coalesce);
    // False when the history is empty.
    bool undoLastSnapshot();
    bool undo() { return undoLastSnapshot(); }
    juce::String lastUndoDescription() const;

    // --- MIDI file import (message thread)
    bool importMidiFile (const juce::File& file);
    // Replaces the melody's contrasting themes.
    void buildContrastingThemes (int seed);

    // --- recipes (message thread; none takes the state lock)
    // Writes the whole list to the recipes file; false when it could not.
    bool saveRecipes();
    // Saves the current settings under the trimmed name, replacing the recipe
    // of exactly that name in its place or appending. False, with the list
    // unchanged, for an empty name or for a form without sections (then
    // lastRecipeStatus says why). True with lastRecipeStatus set when the
    // list took the recipe but the file could not be written.
    bool saveRecipe (const juce::String& name);
    // Pushes the undo snapshot "cargar receta" and applies the recipe.
    bool applyRecipe (int index);
    // False, with both recipes kept and lastRecipeStatus naming the clash,
    // for the name of another recipe.
    bool renameRecipe (int index, const juce::String& name);
    bool deleteRecipe (int index);
    const Recipe* recipeAt (int index) const;
    juce::String recipeSummary (const Recipe& recipe) const;
    juce::String lastRecipeStatus;

    // --- generation (message thread)
    enum class GenerationOutcome
    {
        none,
        written,      // parts written and "orquesta.mid" saved
        tooFewNotes,  // fewer than 4 melody notes: nothing changed
        noNotes,      // the run left every part empty
        exportFailed, // the piece is there but the MIDI file could not be written
        declined,     // the generation hook ended the run
        tooLong       // the melody taken whole or the form is over maxPieceBars: nothing changed
    };
    // True when the melody taken whole, or the form in force, holds more
    // bars than a piece may (maxPieceBars).
    bool pieceTooLong() const;
    bool generatePiece();
    bool generateOrchestration (int seed);
    // Variations and the A/B comparison. generateVariations makes the best
    // of its runs current and is false for fewer than 4 melody notes;
    // indices outside the set are ignored, and score 0.
    bool generateVariations (int count);
    void selectVariation (int index);
    double variationScore (int index) const;
    bool toggleAB();
    void forgetLearnedStyle();
    Melody prepareMelodyForForm() const;
    int themesInUse() const;
    bool createBaseMelody (const BaseMelodySettings& settings);
    std::vector<std::pair<int32_t, int32_t>> copyPartRanges();
    // Hands a new tempo map to playback under the playback lock.
    void setPlaybackTimeline (SectionTimeline newTimeline);
    GenerationOutcome lastGenerationOutcome = GenerationOutcome::none;
    // Milliseconds since 1970; the seed of a generation asked with seed 0.
    std::function<int64_t()> generationClock { [] { return juce::Time::currentTimeMillis(); } };

    // --- transport (message thread; PlaybackLock held only to swap lists in)
    // controllerLists, when given, is indexed by part.
    void startPlayback (const NoteList& notes, int ppq, int tempo, double startPosition,
                        const std::vector<ControllerList>* controllerLists = nullptr);
    void stopPlayback();
    // The stop taken before a WAV export: leaves audition and sampler alone.
    void stopTransport();
    void pausePlayback();
    void resumePlayback();
    void seekPlayback (double tick);
    void applyGenerationSnapshot (const GenerationSnapshot& snapshot);

    // --- audio block helpers (audio thread)
    // Refuses the event once the reserved room is full rather than allocate.
    void addBlockEvent (const juce::MidiMessage& message, int samplePosition, int part, float noteSeconds = 0.0f);
    void buildBlockMidi();

    // --- audition (message thread)
    void auditionNote (int note, int velocity, int part);

    // --- melody capture (message thread)
    void startMelodyCapture (int ppq, int beats);
    void finishMelodyCapture();
    void recomputeMelodyBars();
    void captureEventsToNotes (int firstSlot, int count);
    // Drained notes to melody: sorted, host metre and bar alignment, key,
    // bars. False when nothing was captured.
    bool buildCapturedMelody();

    // Sees each block's MIDI and part list just before the sampler renders
    // (and empties) them; runs on the audio thread, so it must not block.
    struct BlockListener
    {
        virtual ~BlockListener() = default;
        virtual void blockBuilt (const juce::MidiBuffer& midi, const std::vector<int>& parts, int numSamples) = 0;
    };
    std::atomic<BlockListener*> blockListener { nullptr };

    // --- WAV export job hand-over (takes ExportLock)
    // Keeps wavJobLive in step with wavJob, so the audio thread can test for
    // a job without the lock.
    void setWavRenderJob (std::unique_ptr<WavRenderJob> job);
    std::unique_ptr<WavRenderJob> takeWavRenderJob();

    struct AvisoEstado : public juce::AsyncUpdater
    {
        explicit AvisoEstado (std::function<void()> f) : fn (std::move (f)) {}
        ~AvisoEstado() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override
        {
            if (fn)
                fn();
        }
        std::function<void()> fn;
    };

    // --- owned engines (construction order matters: see the constructor)
    MultiSampler sampler;
    tembrel::DescargaBancos bankDownloader;

    // --- project settings
    int style = 4;
    int structure = 0;
    bool melodiaCompleta = false;
    int duracionFija = 0;
    int key = 0;
    int tempo = 112;
    bool fullOrchestra = true;
    int textureTarget = -1;
    bool autoInstruments = true;
    // Read by the audio thread once per block.
    std::atomic<int> midiInputTrack { 0 };
    bool learn = true;
    bool useImported = true;
    int generationSeed = 0;

    // --- window and view state
    int pestana = 0;
    int ancho = 680;
    int alto = 800;
    int pista = 10;
    int parteBounce = 10;
    int tonica = 0;
    int escala = 0;
    int frase = 4;
    int densidad = 2;
    double aleatoriedad = 0.5;
    double pasosSaltos = 0.7;

    // --- musical content
    Melody melody;
    std::vector<NoteList> parts;
    std::vector<ControllerList> partControllers;
    ChordList chords;
    FormPlan formPlan;
    SectionTimeline timeline;
    std::string report;
    std::vector<int> escalasObra;
    OrchestrationScore score;
    FormPlan formEdit;
    bool formEditActive = false;
    std::vector<ImportedPart> importedParts;
    int importedLayerCount = 0;
    std::vector<int> importedLayerParts;
    PercussionMap percussionMap;
    int percussionRepairs = 0;
    bool percussionMapUnreadable = false;
    BounceSettings bounce;
    std::vector<Recipe> recipes;
    VariationSet variations;
    // The project key's name for the set's own active index: one value.
    int& activeVariation = variations.active;
    GenerationSlot abPrevious;
    GenerationSlot abDisplaced;
    bool abAvailable = false;
    bool abShowingPrevious = false;
    juce::String lastOrchestraMidiFile;
    // The last orchestra export wrote "orquesta.mid" but not "orquesta_sin_melodia.mid".
    bool withoutMelodyMidiFailed = false;
    juce::String lastPartMidiFile;
    juce::String lastCalibrationMidiFile;
    // What an opened project named while no bank could be loaded, written
    // back on saving so that a machine without the bank loses nothing.
    juce::String unloadedBankPath;
    std::array<StoredInstrument, partCount> unloadedInstruments;

    // --- WAV export state
    std::unique_ptr<WavRenderJob> wavJob;
    // What the audio thread tests instead of wavJob; set with it.
    std::atomic<WavRenderJob*> wavJobLive { nullptr };
    std::thread wavCloser;
    // Renders in place of the audio callbacks while no device runs.
    std::unique_ptr<juce::Thread> wavWorker;
    std::atomic<bool> wavWorkerRunning { false };
    // Between prepareToPlay and releaseResources: a device or host drives
    // the processor.
    std::atomic<bool> deviceAttached { false };
    std::atomic<bool> wavBusy { false };
    std::atomic<bool> wavFinished { false };
    juce::String wavStatus;

    // --- runtime
    double sampleRate = 44100.0;
    juce::ValueTree lastState;
    std::vector<BlockEvent> blockEvents;
    juce::MidiBuffer blockMidi;
    std::vector<int> blockEventParts;
    std::vector<float> blockEventSeconds;

    // --- melody capture
    static constexpr int captureSlots = 8192;
    std::atomic<bool> capturing { false };
    std::vector<CaptureEvent> captureBuffer;
    juce::AbstractFifo captureFifo { captureSlots };
    std::atomic<bool> captureClockReset { false };
    std::atomic<bool> hostTimingTaken { false };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<int> hostTimeNum { 0 };
    std::atomic<int> hostTimeDen { 0 };
    std::atomic<int> capturePpq { 480 };
    double captureClock = 0.0;

    // --- undo
    std::vector<UndoSnapshot> undoHistory;
    int64_t undoBytes = 0;
    juce::String lastUndoLabel;
    uint32_t lastUndoTime = 0;
    // The millisecond counter that coalescing reads; tests drive their own.
    std::function<uint32_t()> undoClock { [] { return juce::Time::getMillisecondCounter(); } };

    // --- MIDI import
    // "Importados N notas" or "Import fallido", for the editor's status line.
    juce::String lastImportStatus;

    // --- transport
    std::atomic<bool> playing { false };
    std::atomic<bool> paused { false };
    std::atomic<double> playPosition { 0.0 };
    NoteList playbackNotes;
    ControllerList playbackControllers;
    int playbackPpq = 480;
    int playbackTempo = 112;
    bool notesOffPending = false;
    std::array<bool, partCount> notesOffParts {};
    bool chasePending = false;
    std::atomic<bool> resetPending { false };

    // --- audition
    std::atomic<bool> auditionPending { false };
    std::atomic<int> auditionNoteNumber { 60 };
    std::atomic<int> auditionVelocity { 95 };
    std::atomic<int> auditionPart { 0 };
    std::atomic<bool> auditionSounding { false };
    int auditionSoundingNote = 60;
    // The part the sounding audition note was started on, so a re-trigger
    // on another part still releases it.
    int auditionSoundingPart = 0;
    int auditionSamplesLeft = 0;

    // --- locks
    StateLock stateLock;
    juce::CriticalSection playbackLock;
    juce::CriticalSection exportLock;

    // --- notifications
    std::function<void()> onStateChanged;
    std::function<void()> onStyleLearned;
    std::function<void()> onRecipesChanged;
    std::function<int (int)> generationHook;
    AvisoEstado aviso;

    // The default bank's background read and the timer that publishes it.
    std::shared_ptr<BankReadJob> defaultBankRead;
    std::unique_ptr<juce::Timer> defaultBankPoll;
    int defaultBankEnds = 0;
    void publishDefaultBank();

    std::unique_ptr<ExtensionProducto> productExtension;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantabelProcessor)
};
