#pragma once

#include "form/FormPlan.h"
#include "form/SectionTimeline.h"
#include "harmony/Chord.h"
#include "model/BounceSettings.h"
#include "model/ImportedPart.h"
#include "model/Melody.h"
#include "model/PercussionMap.h"
#include "processor/Recipe.h"
#include "model/StoredInstrument.h"
#include "orchestration/pipeline/GenerationRecords.h"
#include "processor/BlockEvent.h"
#include "processor/StateLock.h"
#include "form/BaseMelodySettings.h"
#include "processor/UndoSnapshot.h"
#include "sound/libsound/DescargaBancos.h"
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
    // Each group below names the thread that calls it or touches it, the lock
    // that guards it, and the file(s) that define it. "message" is the
    // message thread; "host" is whatever thread a plug-in host saves or
    // restores state on. Lock order: stateLock, then exportLock, then
    // playbackLock (a WAV render starts under all three, and its copy of the
    // percussion map re-enters stateLock inside exportLock).

    // --- construction [message] CantabelProcessor.cpp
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

    // --- framework overrides
    // [message] inline; createEditor in editor/CantabelEditor.cpp
    const juce::String getName() const override { return "Cantabel"; }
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
    const juce::String getInputChannelName (int) const override { return {}; }
    const juce::String getOutputChannelName (int channel) const override
    {
        return channel == 0 ? juce::String ("Orquesta") : juce::String();
    }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // [audio set-up; prepareToPlay takes exportLock, a render without a
    // device may be using the block buffers] CantabelProcessor.cpp
    void prepareToPlay (double rate, int blockSize) override;
    void releaseResources() override;
    // [audio; playbackLock for the playback steps, exportLock inside the WAV
    // export step, never stateLock] ProcessorAudio.cpp
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // [host or message + stateLock: held for the whole save, and for the read
    // only while the tree is applied] ProcessorState.cpp
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The tree the last getStateInformation wrote.
    juce::ValueTree lastState;

    // --- sampler, per-part instrument settings and the bank downloader
    // [message; the sampler's own atomics and locks, the downloader's own
    // thread] inline; resolveStoredPreset in CantabelProcessor.cpp
    // The sampler is the first member (construction order matters: see the
    // constructor).
    void setPartPreset (int part, int preset) { sampler.setPartProgram (part, preset); }
    void setPartMorph (int part, int layerPreset, float mix) { sampler.setPartLayer (part, layerPreset, mix); }
    void setPartArticulationCode (int part, int code) { sampler.setPartArticulation (part, code); }
    void setPartGainFactor (int part, float gain) { sampler.setPartGain (part, gain); }
    int resolveStoredPreset (int part, int number, const juce::String& name) const;
    MultiSampler sampler;
    tembrel::DescargaBancos bankDownloader;

    // --- project settings
    // [message + stateLock; the project reader and writer and undo hold the
    // lock, the editor's edits take it; a generation writes tempo and key
    // without it] read and written by editor/, model/ProjectState*.cpp,
    // processor/UndoHistory.cpp, orchestration/pipeline/
    int style = 4;
    int structure = 0;
    bool melodiaCompleta = false;
    int duracionFija = 0;
    int key = 0;
    int tempo = 112;
    bool fullOrchestra = true;
    int textureTarget = -1;
    bool autoInstruments = true;
    // [atomic] Read by the audio thread once per block.
    std::atomic<int> midiInputTrack { 0 };
    bool learn = true;
    bool useImported = true;
    int generationSeed = 0;

    // --- window and view state [message + stateLock; the editor writes
    // pestana, ancho and alto without it] editor/, model/ProjectState*.cpp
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

    // --- musical content (the project model)
    // [message + stateLock for edits, undo and the project reader; a
    // generation replaces parts, controllers, chords, plan, report and score
    // without it] written by orchestration/pipeline/, processor/, editor/
    Melody melody;
    std::vector<NoteList> parts;
    std::vector<ControllerList> partControllers;
    ChordList chords;
    FormPlan formPlan;
    std::string report;
    std::vector<int> escalasObra;
    OrchestrationScore score;
    FormPlan formEdit;
    bool formEditActive = false;
    std::vector<ImportedPart> importedParts;
    int importedLayerCount = 0;
    std::vector<int> importedLayerParts;
    // [message + stateLock] export/, balance/ (export, mix and balance settings)
    BounceSettings bounce;

    // --- percussion map [message + stateLock] ProcessorPercussion.cpp
    // Repairs a map holding out-of-range notes (counted in percussionRepairs)
    // and moves the percussion notes of the parts and variations to it.
    void setPercussionMap (const PercussionMap& newMap);
    PercussionMap copyPercussionMap();
    // The notes the loaded bank plays each percussion stroke on (no lock).
    PercussionMap percussionSounds() const;
    PercussionMap percussionMap;
    int percussionRepairs = 0;
    bool percussionMapUnreadable = false;

    // --- project files, as the editor's project menu calls them
    // [message; stateLock inside the project reader and writer]
    // ProcessorState.cpp over model/ProjectFile.cpp
    bool saveProjectFile (const juce::File& file);
    bool loadProjectFile (const juce::File& file);
    // Set by a tool that renders a project through a bank of its own (the
    // path that bank was read from): an opened project keeps it instead of
    // reading its own, and one made with another bank plays this bank's
    // own presets, as when the bank is chosen after opening.
    juce::String bankToKeep;
    // What an opened project named while no bank could be loaded, written
    // back on saving so that a machine without the bank loses nothing.
    juce::String unloadedBankPath;
    std::array<StoredInstrument, partCount> unloadedInstruments;

    // --- undo history [message + stateLock; undoLastSnapshot also takes
    // playbackLock for the timeline; lastUndoDescription takes none]
    // UndoHistory.cpp
    static constexpr int maxUndoSnapshots = 16;
    static constexpr int64_t maxUndoBytes = 25165824;
    static constexpr uint32_t undoCoalesceMs = 900;
    // False when the push was coalesced into the previous one.
    bool pushUndoSnapshot (const juce::String& label, bool coalesce);
    // False when the history is empty.
    bool undoLastSnapshot();
    bool undo() { return undoLastSnapshot(); }
    juce::String lastUndoDescription() const;
    std::vector<UndoSnapshot> undoHistory;
    int64_t undoBytes = 0;
    juce::String lastUndoLabel;
    uint32_t lastUndoTime = 0;
    // The millisecond counter that coalescing reads; tests drive their own.
    std::function<uint32_t()> undoClock { [] { return juce::Time::getMillisecondCounter(); } };

    // --- MIDI file import [message; stateLock around the melody swap]
    // ProcessorImport.cpp; buildContrastingThemes in
    // orchestration/development/ContrastingThemes.cpp (called under stateLock)
    bool importMidiFile (const juce::File& file);
    // Replaces the melody's contrasting themes.
    void buildContrastingThemes (int seed);
    // "Importados N notas" or "Import fallido", for the editor's status line.
    juce::String lastImportStatus;

    // --- recipes [message; none takes stateLock, applyRecipe pushes an undo
    // snapshot] ProcessorRecipes.cpp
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
    std::vector<Recipe> recipes;
    juce::String lastRecipeStatus;

    // --- generation [message; no lock of its own: copyPartRanges takes
    // stateLock, setPlaybackTimeline playbackLock]
    // orchestration/pipeline/GenerationActions.cpp, GenerationPipeline.cpp,
    // Variations.cpp, ABComparison.cpp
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
    // Takes stateLock for the copy.
    std::vector<std::pair<int32_t, int32_t>> copyPartRanges();
    GenerationOutcome lastGenerationOutcome = GenerationOutcome::none;
    // Milliseconds since 1970; the seed of a generation asked with seed 0.
    std::function<int64_t()> generationClock { [] { return juce::Time::currentTimeMillis(); } };
    VariationSet variations;
    // The project key's name for the set's own active index: one value.
    int& activeVariation = variations.active;
    GenerationSlot abPrevious;
    GenerationSlot abDisplaced;
    bool abAvailable = false;
    bool abShowingPrevious = false;

    // --- MIDI export results [message] export/MidiExports.cpp,
    // balance/CalibrationMidi.cpp
    juce::String lastOrchestraMidiFile;
    // The last orchestra export wrote "orquesta.mid" but not "orquesta_sin_melodia.mid".
    bool withoutMelodyMidiFailed = false;
    juce::String lastPartMidiFile;
    juce::String lastCalibrationMidiFile;

    // --- transport [message + playbackLock, held only to swap lists in;
    // startPlayback first takes stateLock briefly for the percussion map]
    // Transport.cpp
    // controllerLists, when given, is indexed by part.
    void startPlayback (const NoteList& notes, int ppq, int tempo, double startPosition,
                        const std::vector<ControllerList>* controllerLists = nullptr);
    void stopPlayback();
    // The stop taken before a WAV export: leaves audition and sampler alone.
    void stopTransport();
    void pausePlayback();
    void resumePlayback();
    void seekPlayback (double tick);
    // Hands a new tempo map to playback under the playback lock.
    void setPlaybackTimeline (SectionTimeline newTimeline);
    // Plan, tempo and chords without a lock; the timeline under playbackLock.
    void applyGenerationSnapshot (const GenerationSnapshot& snapshot);
    // [atomic] read by the views and the audio thread, written by exchange.
    std::atomic<bool> playing { false };
    std::atomic<bool> paused { false };
    std::atomic<double> playPosition { 0.0 };
    // [playbackLock] between the message thread and the audio thread.
    NoteList playbackNotes;
    ControllerList playbackControllers;
    int playbackPpq = 480;
    int playbackTempo = 112;
    bool notesOffPending = false;
    std::array<bool, partCount> notesOffParts {};
    bool chasePending = false;
    // [playbackLock to replace; the message thread, its only writer, reads
    // it without the lock] the current piece's tempo map.
    SectionTimeline timeline;
    // [atomic] consumed by the audio thread.
    std::atomic<bool> resetPending { false };

    // --- audio block [audio, or the WAV worker under exportLock while no
    // device runs] ProcessorAudio.cpp; prepareBuffers in CantabelProcessor.cpp
    // An audio device (or a host) has prepared the processor and not let go.
    bool audioDeviceRunning() const { return deviceAttached.load(); }
    // The buffers prepareToPlay sizes, for a render that no device drives.
    void prepareBuffers (double rate, int blockSize);
    // Refuses the event once the reserved room is full rather than allocate.
    void addBlockEvent (const juce::MidiMessage& message, int samplePosition, int part, float noteSeconds = 0.0f);
    void buildBlockMidi();
    // Sees each block's MIDI and part list just before the sampler renders
    // (and empties) them; runs on the audio thread, so it must not block.
    struct BlockListener
    {
        virtual ~BlockListener() = default;
        virtual void blockBuilt (const juce::MidiBuffer& midi, const std::vector<int>& parts, int numSamples) = 0;
    };
    // [atomic]
    std::atomic<BlockListener*> blockListener { nullptr };
    // Written by prepareToPlay under exportLock.
    double sampleRate = 44100.0;
    std::vector<BlockEvent> blockEvents;
    juce::MidiBuffer blockMidi;
    std::vector<int> blockEventParts;
    std::vector<float> blockEventSeconds;

    // --- audition [message; stateLock briefly for the percussion map]
    // Audition.cpp; played by the audio thread in ProcessorAudio.cpp
    void auditionNote (int note, int velocity, int part);
    // [atomic] handed to the audio thread by exchange.
    std::atomic<bool> auditionPending { false };
    std::atomic<int> auditionNoteNumber { 60 };
    std::atomic<int> auditionVelocity { 95 };
    std::atomic<int> auditionPart { 0 };
    std::atomic<bool> auditionSounding { false };
    // [audio] only.
    int auditionSoundingNote = 60;
    // The part the sounding audition note was started on, so a re-trigger
    // on another part still releases it.
    int auditionSoundingPart = 0;
    int auditionSamplesLeft = 0;

    // --- melody capture [message; stateLock around the melody it replaces
    // or builds] MelodyCapture.cpp; the audio thread fills captureFifo in
    // ProcessorAudio.cpp
    void startMelodyCapture (int ppq, int beats);
    void finishMelodyCapture();
    void recomputeMelodyBars();
    void captureEventsToNotes (int firstSlot, int count);
    // Drained notes to melody: sorted, host metre and bar alignment, key,
    // bars. False when nothing was captured.
    bool buildCapturedMelody();
    static constexpr int captureSlots = 8192;
    // [atomic] set by the message thread, read once per block.
    std::atomic<bool> capturing { false };
    // [audio writes, message reads] through the lock-free FIFO's indexes.
    std::vector<CaptureEvent> captureBuffer;
    juce::AbstractFifo captureFifo { captureSlots };
    // [atomic] handed over by exchange.
    std::atomic<bool> captureClockReset { false };
    std::atomic<bool> hostTimingTaken { false };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<int> hostTimeNum { 0 };
    std::atomic<int> hostTimeDen { 0 };
    std::atomic<int> capturePpq { 480 };
    // [audio] only.
    double captureClock = 0.0;

    // --- WAV export [exportLock between the audio thread's render step, the
    // WAV worker and the editor's polling] CantabelProcessor.cpp,
    // export/WavRenderJob.cpp, export/WavRenderStep.cpp
    // Job hand-over (takes exportLock): keeps wavJobLive in step with wavJob,
    // so the audio thread can test for a job without the lock.
    void setWavRenderJob (std::unique_ptr<WavRenderJob> job);
    std::unique_ptr<WavRenderJob> takeWavRenderJob();
    std::unique_ptr<WavRenderJob> wavJob;
    // [atomic] What the audio thread tests instead of wavJob; set with it.
    std::atomic<WavRenderJob*> wavJobLive { nullptr };
    // [message] started and joined by the message thread and the destructor.
    std::thread wavCloser;
    // Renders in place of the audio callbacks while no device runs.
    std::unique_ptr<juce::Thread> wavWorker;
    // [atomic]
    std::atomic<bool> wavWorkerRunning { false };
    // Between prepareToPlay and releaseResources: a device or host drives
    // the processor.
    std::atomic<bool> deviceAttached { false };
    std::atomic<bool> wavBusy { false };
    std::atomic<bool> wavFinished { false };
    // [exportLock] the result text the closing thread leaves.
    juce::String wavStatus;

    // --- locks (see each group for what they guard)
    StateLock stateLock;
    juce::CriticalSection playbackLock;
    juce::CriticalSection exportLock;

    // --- notifications [message] set by the editor and by tools
    // Calls onStateChanged on the message thread: directly when already
    // there, else coalesced through aviso. [any thread] CantabelProcessor.cpp
    void notifyStateChanged();
    std::function<void()> onStateChanged;
    std::function<void()> onStyleLearned;
    std::function<void()> onRecipesChanged;
    // Asked by generateOrchestration before anything else.
    std::function<int (int)> generationHook;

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
    AvisoEstado aviso;

    // --- the default bank's background read and the timer that publishes it
    // [message; the read runs on its own thread and touches only its job]
    // CantabelProcessor.cpp
    // True while the default bank is being read in the background.
    bool defaultBankLoading() const { return defaultBankRead != nullptr; }
    // How many times the background read has ended (published or failed).
    int defaultBankReadsEnded() const { return defaultBankEnds; }
    std::shared_ptr<BankReadJob> defaultBankRead;
    std::unique_ptr<juce::Timer> defaultBankPoll;
    int defaultBankEnds = 0;
    void publishDefaultBank();

    // --- product extension [message] model/ExtensionProducto.cpp
    std::unique_ptr<ExtensionProducto> productExtension;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantabelProcessor)
};
