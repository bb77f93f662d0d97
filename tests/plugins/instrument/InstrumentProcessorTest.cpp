/*
 * Drives the instrument's audio processor as a host would and checks what it reports, plays and
 * saves. Tests usually build an instance whose default bank search finds nothing, load a bank,
 * choose a preset, set parameters, and only then prepare it and push MIDI through processBlock.
 * Saved states are made either by the processor itself or by hand, byte by byte, to see which are
 * accepted and what they change. The default bank is fetched late, after construction, so the
 * search hook can still be replaced on a new instance before the message loop or a host call
 * triggers it.
 */
#include "AllocationProbe.h"
#include "TestSupport.h"
#include "sound/Sf2Builder.h"
#include "sound/SignalMeasures.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "plugins/instrument/TembrelAudioProcessor.h"
#include "sound/libsound/BankReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace
{
using mirelune::TembrelAudioProcessor;
using namespace cantabel::test;

// Absolute path of a system SoundFont that many tests load as a real General MIDI bank. Its
// presets, their order and their names are expected to stay as installed, so the tests treat it as
// read-only.
const char* const timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// No instance may find a bank of the machine by itself.
juce::File noDefaultBank()
{
    return {};
}

class InstrumentProcessorTest : public MessageLoopTest
{
protected:
    // Names and error messages are compared in Spanish, and the language flag is shared by the
    // whole process, so it has to be off before a test body starts.
    InstrumentProcessorTest() { mirelune::setEnglishActive (false); }

    std::unique_ptr<TembrelAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<TembrelAudioProcessor>();
        // Replacing the hook here is early enough because construction alone does not search. It
        // must happen before the message loop runs or the instance is prepared or asked for its
        // programs.
        p->defaultBankSearch = noDefaultBank;
        return p;
    }

    static void setParameter (TembrelAudioProcessor& p, const char* id, float value)
    {
        // The id must name an existing parameter, since the pointer is used unchecked. The value
        // is in the parameter's own units and is mapped to the 0 to 1 scale hosts use: a gain of
        // -6 in the range -40 to 12 becomes 34 / 52, about 0.654.
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Plays one note from the start of a recording of the given length.
    static juce::AudioBuffer<float> play (TembrelAudioProcessor& p, int note, int samples, int channels = 2,
                                          int block = 512)
    {
        p.prepareToPlay (44100.0, block);
        // Only whole blocks are rendered and JUCE leaves a new buffer's contents undefined, so the
        // clear keeps the remainder silent. With 44100 samples and blocks of 512, 86 blocks fill
        // 44032 samples and the last 68 stay zero.
        juce::AudioBuffer<float> recording (channels, samples);
        recording.clear();
        juce::AudioBuffer<float> buffer (channels, block);
        int written = 0;
        while (written + block <= samples)
        {
            juce::MidiBuffer midi;
            // The note starts on the first sample and is never released, so the recording holds
            // attack and sustain but no release.
            if (written == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            p.processBlock (buffer, midi);
            appendBlock (recording, written, buffer);
        }
        return recording;
    }

    // A SoundFont of n presets, "P0" .. in bank 0, programs 0 .. n-1.
    juce::File bankOfPresets (int n)
    {
        auto b = Sf2Builder::simple();
        b.presets.clear();
        for (int i = 0; i < n; ++i)
            b.presets.push_back ({ "P" + std::to_string (i), i, 0, { { { 41, 0 } } } });
        // The folder is kept in the fixture because the file must outlive this method: the caller
        // loads it by path afterwards.
        folder = makeTempFolder ("mirelune-bank");
        const auto file = folder.getChildFile ("presets.sf2");
        const auto data = b.build();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    // Cleanup sits in the destructor so that it also runs when a failed ASSERT leaves the test
    // body early.
    ~InstrumentProcessorTest() override { folder.deleteRecursively(); }

    // Temporary folder of the running test. There is one slot, so a test that made two folders
    // would leave the first behind.
    juce::File folder;
};

TEST_F (InstrumentProcessorTest, ParametersAreTheSixOfTheTable)
{
    struct Row
    {
        const char* id;
        const char* name;
        float low, high, step, skew, initial;
    };
    // JUCE maps a value to ((value - low) / (high - low)) ^ skew, so the skew that puts 1 at the
    // middle is log 0.5 / log of that ratio. For attack the ratio is 0.95 / 3.95, about 0.2405,
    // and the skew about 0.486; for release it is 0.95 / 7.95 and about 0.326.
    const float attackSkew = (float) (std::log (0.5) / std::log ((1.0 - 0.05) / (4.0 - 0.05)));
    const float releaseSkew = (float) (std::log (0.5) / std::log ((1.0 - 0.05) / (8.0 - 0.05)));
    const Row rows[] = {
        { "gain", "Volumen", -40.0f, 12.0f, 0.1f, 1.0f, -12.0f },
        { "attack", "Ataque", 0.05f, 4.0f, 0.001f, attackSkew, 1.0f },
        { "release", "Liberacion", 0.05f, 8.0f, 0.001f, releaseSkew, 1.0f },
        { "reverbMix", "Reverberacion", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f },
        { "reverbSize", "Sala", 0.0f, 1.0f, 0.01f, 1.0f, 0.7f },
        { "transpose", "Transposicion", -12.0f, 12.0f, 1.0f, 1.0f, 0.0f },
    };
    auto p = makeProcessor();
    const auto& all = p->getParameters();
    // Stops here on a wrong count because the loop indexes both lists. Order is part of the check
    // too: rows are matched by position, not looked up by id.
    ASSERT_EQ (all.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const auto& r = rows[i];
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (all[i]);
        ASSERT_NE (f, nullptr) << r.id;
        // Saved states find a parameter by its id, so ids stay the same in every language while
        // the visible name may be translated.
        EXPECT_EQ (f->getParameterID(), juce::String (r.id));
        EXPECT_EQ (f->getVersionHint(), 1) << r.id;
        EXPECT_EQ (f->getName (100), juce::String (r.name));
        EXPECT_EQ (f->getLabel(), juce::String());
        EXPECT_FLOAT_EQ (f->range.start, r.low) << r.id;
        EXPECT_FLOAT_EQ (f->range.end, r.high) << r.id;
        EXPECT_FLOAT_EQ (f->range.interval, r.step) << r.id;
        EXPECT_NEAR (f->range.skew, r.skew, 1e-6) << r.id;
        EXPECT_FLOAT_EQ (f->get(), r.initial) << r.id;
    }
    // Centred skews put the factor 1 at the knob's middle.
    for (int i : { 1, 2 })
        EXPECT_NEAR (dynamic_cast<juce::RangedAudioParameter*> (all[i])->convertFrom0to1 (0.5f), 1.0f, 1e-3);
}

TEST_F (InstrumentProcessorTest, IdentityBusesAndLayouts)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), juce::String ("Mirelune"));
    EXPECT_EQ (p->getBusCount (true), 0);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (false, 0)->getName(), juce::String ("Salida"));
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 30.0);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    // JUCE refuses a layout whose bus counts differ from the processor's before it looks at the
    // channels. Inputs therefore stay empty and each case supplies exactly one output bus.
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& [set, ok] :
         { std::pair{ juce::AudioChannelSet::mono(), true }, std::pair{ juce::AudioChannelSet::stereo(), true },
           std::pair{ juce::AudioChannelSet::create5point1(), false } })
    {
        layout.outputBuses = { set };
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), ok) << set.getDescription();
    }
}

TEST_F (InstrumentProcessorTest, NamesFollowTheLanguageAtConstruction)
{
    const auto file = mirelune::languageFilePath();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("en");
    auto english = makeProcessor();
    file.replaceWithText ("es");
    auto spanish = makeProcessor();
    file.deleteFile();
    // With the flag switched off again the first instance must still answer in English. That shows
    // each instance fixed its names when it was built, so two languages can live side by side in
    // one process.
    mirelune::setEnglishActive (false);
    EXPECT_EQ (english->getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (spanish->getBus (false, 0)->getName(), juce::String ("Salida"));
    const char* const englishNames[] = { "Volume", "Attack", "Release", "Reverb", "Room", "Transpose" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (english->getParameters()[i]->getName (100), juce::String (englishNames[i]));
    EXPECT_EQ (spanish->getParameters()[0]->getName (100), juce::String ("Volumen"));
}

TEST_F (InstrumentProcessorTest, GainFactorFollowsDecibels)
{
    // The factor is 10 ^ (dB / 20): -40 gives 10 ^ -2 = 0.01 and 12 gives 10 ^ 0.6 = 3.98107. From
    // -100 dB down the expected result is silence.
    for (const auto& [db, factor] : { std::pair{ -40.0f, 0.01f }, std::pair{ 0.0f, 1.0f }, std::pair{ 12.0f, 3.98107f },
                                      std::pair{ -100.0f, 0.0f }, std::pair{ -120.0f, 0.0f } })
        EXPECT_NEAR (mirelune::gainFactor (db), factor, 1e-5) << db;
}

TEST_F (InstrumentProcessorTest, BankSelectControllersBuildTheBankNumber)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    // Sends the controllers in one block and reads the bank number the processor has built. The
    // same instance serves every call, so what earlier calls sent is still in force.
    const auto send = [&] (std::initializer_list<std::pair<int, int>> controllers)
    {
        juce::MidiBuffer midi;
        int t = 0;
        for (const auto& [cc, value] : controllers)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + t, cc, value), t++);
        p->processBlock (buffer, midi);
        return p->bankSelect.load();
    };
    // Controller 0 supplies the upper seven bits and controller 32 the lower seven: 1 * 128 + 5 =
    // 133. Changing only the lower part to 9 gives 128 + 9 = 137, and then only the upper part to
    // 2 gives 256 + 9 = 265.
    EXPECT_EQ (send ({ { 0, 1 }, { 32, 5 } }), 133);
    EXPECT_EQ (send ({ { 32, 9 } }), 137); // keeps the bits of controller 0
    EXPECT_EQ (send ({ { 0, 2 } }), 265);  // keeps those of controller 32
    // Only seven bits of a value count: 200 & 0x7F is 72, so the bank becomes 72 * 128 + 9 = 9225
    // and no bit spills above the fourteen.
    EXPECT_EQ (send ({ { 0, 200 } }), 9 | ((200 & 0x7F) << 7));
}

TEST_F (InstrumentProcessorTest, WithoutABankItIsSilentWithOneProgram)
{
    auto p = makeProcessor();
    // The condition never holds, so this just lets the message loop run for a while. The delayed
    // default search gets its chance and has to come back with nothing.
    runUntil ([] { return false; }, 50);
    EXPECT_FALSE (p->hasBank());
    // JUCE requires at least one program even from an instrument with nothing to play, so an empty
    // bank still counts as one, with an empty name.
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getProgramName (0), juce::String());
    EXPECT_EQ (p->currentBankName(), juce::String());
    const auto out = play (*p, 60, 8192);
    EXPECT_EQ (out.getMagnitude (0, 8192), 0.0f);
}

TEST_F (InstrumentProcessorTest, DebianBankPlaysInTuneAndTransposes)
{
    const auto render = [this] (float transpose)
    {
        auto p = makeProcessor();
        juce::String error;
        EXPECT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
        EXPECT_EQ (p->currentBankName(), juce::String ("TimGM6mb.sf2"));
        // The flute: a near-sine tone whose pitch the autocorrelation finds.
        p->selectPresetByBankProgram (0, 73);
        EXPECT_TRUE (p->getProgramName (p->getCurrentProgram()).containsIgnoreCase ("flute"))
            << p->getProgramName (p->getCurrentProgram());
        // Reverberation would mix delayed copies into the tone and disturb the autocorrelation, so
        // it is turned off before measuring.
        setParameter (*p, "reverbMix", 0.0f);
        setParameter (*p, "gain", 0.0f);
        setParameter (*p, "transpose", transpose);
        return play (*p, 69, 44100);
    };
    const auto a4 = render (0.0f);
    // Measuring begins 4410 samples in, a tenth of a second, so the attack does not weigh on the
    // level. This also makes sure the pitch below is not taken from silence.
    EXPECT_GT (rmsOf (a4, 0, 4410, 22050), 0.005);
    EXPECT_TRUE (allFinite (a4));
    // The bank's own sample tuning leaves a few cents; the transposition is exact.
    const double low = autocorrelationPitch (a4, 0, 8820, 16384, 44100.0, 200.0, 1000.0);
    // The tolerance of 1.2 percent is about 5.3 Hz or 21 cents, room for both the sample's tuning
    // and the coarse lag: one period at 440 Hz is only about 100 samples long.
    EXPECT_NEAR (low, 440.0, 440.0 * 0.012);
    // An octave down, where the lag resolves the pitch best.
    const auto a3 = render (-12.0f);
    const double lower = autocorrelationPitch (a3, 0, 8820, 16384, 44100.0, 100.0, 500.0);
    // Comparing the two measured pitches cancels the bank's own tuning error, so this tolerance
    // can be much tighter: the ratio must lie between 0.4985 and 0.5015.
    EXPECT_NEAR (lower / low, 0.5, 0.5 * 0.003) << low << " " << lower;
}

TEST_F (InstrumentProcessorTest, ReleaseFactorStretchesTheTail)
{
    // Samples from note-off until the tail falls below a fixed level.
    const auto tail = [this] (float release)
    {
        auto p = makeProcessor();
        juce::String error;
        EXPECT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
        p->selectPresetByBankProgram (0, 73);
        setParameter (*p, "reverbMix", 0.0f);
        setParameter (*p, "release", release);
        p->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 4000; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
            // The note is held for 40 blocks, 10240 samples or about 0.23 seconds, so that it is
            // sounding when the release begins.
            if (block == 40)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
            p->processBlock (buffer, midi);
            // Block 40 itself is skipped because it is where the release starts. The level is
            // checked per block, so the returned length is a multiple of 256 samples.
            if (block > 40 && buffer.getMagnitude (0, 0, 256) < 1.0e-4f)
                return (block - 40) * 256;
        }
        // Not silent after 4000 blocks, about 23 seconds. The caller rejects this -1 before it
        // divides by the result.
        return -1;
    };
    const int normal = tail (1.0f);
    const int longest = tail (8.0f);
    ASSERT_GT (normal, 0);
    ASSERT_GT (longest, 0);
    // A release that falls evenly in decibels reaches a fixed level in a time proportional to its
    // length, so a factor of 8 should give a tail about 8 times as long. The margin accepts 6.5 to
    // 9.5, since the note's level at note-off also plays a part.
    EXPECT_NEAR ((double) longest / normal, 8.0, 1.5) << normal << " " << longest;
}

TEST_F (InstrumentProcessorTest, MonoLayoutPlaysWithoutReverbAndGainScales)
{
    const auto render = [this] (float gain, float reverbMix)
    {
        auto p = makeProcessor();
        juce::String error;
        EXPECT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
        juce::AudioProcessor::BusesLayout mono;
        mono.outputBuses = { juce::AudioChannelSet::mono() };
        // The layout has to be changed before play prepares the processor, and the last argument
        // of play must match it with a one-channel buffer.
        EXPECT_TRUE (p->setBusesLayout (mono));
        setParameter (*p, "gain", gain);
        setParameter (*p, "reverbMix", reverbMix);
        return play (*p, 60, 16384, 1);
    };
    const auto dry = render (0.0f, 0.0f);
    const auto wet = render (0.0f, 1.0f);
    // Without this check two silent recordings would pass the comparisons below.
    ASSERT_GT (dry.getMagnitude (0, 16384), 0.01f);
    for (int i = 0; i < 16384; ++i)
        ASSERT_FLOAT_EQ (wet.getSample (0, i), dry.getSample (0, i)) << i;

    const auto quiet = render (-40.0f, 0.0f);
    // Gain was set before the processor was prepared, so the factor of 0.01 must hold from the
    // very first sample, with no ramp from the default. Every 97th sample is enough, as the full
    // mix comparison has already covered each one.
    for (int i = 0; i < 16384; i += 97)
        ASSERT_NEAR (quiet.getSample (0, i), dry.getSample (0, i) * 0.01f, 1e-6f) << i;
}

TEST_F (InstrumentProcessorTest, ProgramNamesAreThoseFluidsynthLists)
{
    juce::ChildProcess fluid;
    // Its shell lists the presets of font 1; no audio device is needed for that.
    ASSERT_TRUE (fluid.start (
        juce::StringArray{ "sh", "-c",
                           juce::String ("echo 'inst 1' | fluidsynth -n -a file -o audio.file.name=/dev/null ") +
                               timGm + " 2>/dev/null" }));
    const auto listing = fluid.readAllProcessOutput();
    std::map<std::pair<int, int>, juce::String> expected;
    for (auto line : juce::StringArray::fromLines (listing))
    {
        // The shell's prompt can be glued to the front of a listing line and would shift the fixed
        // columns read below.
        line = line.trimCharactersAtStart ("> ");
        // "000-073 Flute"
        if (line.length() > 8 && line[3] == '-' && line.substring (0, 3).containsOnly ("0123456789"))
            expected[{ line.substring (0, 3).getIntValue(), line.substring (4, 7).getIntValue() }] = line.substring (8);
    }
    // A missing fluidsynth does not make start fail, because it is sh that gets started and the
    // error text is discarded. A short list is the sign of it.
    ASSERT_GT (expected.size(), 100u) << listing;

    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    // A second reading of the same file gives the bank and program numbers in file order, which is
    // the order the processor numbers its programs in.
    tembrel::SF2File reference;
    ASSERT_TRUE (tembrel::readBank (reference, juce::File (timGm), error));
    ASSERT_EQ (p->getNumPrograms(), reference.presetCount());
    // The map holds one entry for each bank and program pair, so equal sizes also mean that no two
    // presets share a pair.
    ASSERT_EQ ((size_t) reference.presetCount(), expected.size());
    int otherBanks = 0;
    for (int i = 0; i < reference.presetCount(); ++i)
    {
        const auto& preset = reference.presets[(size_t) i];
        const auto& name = expected[{ preset.bank, preset.program }];
        otherBanks += preset.bank != 0 ? 1 : 0;
        // Presets outside bank 0 carry their bank in front, so one in bank 128 reads "128:" and
        // then the name. Without the prefix, equal names in different banks would look the same in
        // a host's list.
        EXPECT_EQ (p->getProgramName (i), preset.bank != 0 ? juce::String (preset.bank) + ":" + name : name) << i;
    }
    // Makes sure the prefixed form was really exercised and not just the plain names of bank 0.
    EXPECT_GT (otherBanks, 0);
    EXPECT_EQ (p->getProgramName (-1), juce::String());
    EXPECT_EQ (p->getProgramName (reference.presetCount()), juce::String());
}

TEST_F (InstrumentProcessorTest, ProgramChoiceClampsAndAlwaysTellsListeners)
{
    // Counts the notifications. JUCE delivers change messages from the message loop, not inside
    // the call that sends them, so the count is only meaningful after runUntil.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    auto p = makeProcessor();
    p->addChangeListener (&counter);
    // Without a bank there is one program, so 5 is held to 0. The choice does not change, yet
    // listeners must still be told once, so that a host or editor showing 5 can correct itself.
    p->setCurrentProgram (5);
    runUntil ([&] { return counter.count == 1; });
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (counter.count, 1);

    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (bankOfPresets (20).getFullPathName(), error)) << error;
    ASSERT_EQ (p->getNumPrograms(), 20);
    // Twenty presets give the valid range 0 to 19: -3 goes to 0, 1000 to 19, and 7 passes
    // unchanged.
    for (const auto& [asked, chosen] : { std::pair{ -3, 0 }, std::pair{ 1000, 19 }, std::pair{ 7, 7 } })
    {
        p->setCurrentProgram (asked);
        EXPECT_EQ (p->getCurrentProgram(), chosen) << asked;
    }
    // MIDI program changes: an exact bank and program, else the program as
    // an index, else nothing.
    p->selectPresetByBankProgram (0, 12);
    EXPECT_EQ (p->getCurrentProgram(), 12);
    p->selectPresetByBankProgram (3, 4);
    EXPECT_EQ (p->getCurrentProgram(), 4);
    // Bank 3 does not exist and 40 lies beyond the 20 presets, so nothing matches and the 4 chosen
    // just before stays.
    p->selectPresetByBankProgram (3, 40);
    EXPECT_EQ (p->getCurrentProgram(), 4);
    // Taking the mark also clears it: one reader sees a preset change once, and the second call
    // finds nothing until another change is made.
    EXPECT_TRUE (p->takeAudioPresetChange());
    EXPECT_FALSE (p->takeAudioPresetChange());
    p->removeChangeListener (&counter);
}

juce::MemoryBlock stateOf (TembrelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Builds a block in the layout JUCE uses for XML states: four magic bytes, a four-byte length, the
// text and a closing zero. The length is a separate argument so that tests can make it disagree
// with the text. It is copied in machine byte order, which fits the format on little-endian
// machines.
juce::MemoryBlock blockWith (const char* magic, int32_t length, const std::string& xml)
{
    juce::MemoryBlock block;
    block.append (magic, 4);
    block.append (&length, 4);
    block.append (xml.data(), xml.size());
    block.append ("", 1);
    return block;
}

TEST_F (InstrumentProcessorTest, StateBlocksThatAreNotItsOwnChangeNothing)
{
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    p->setCurrentProgram (3);
    setParameter (*p, "gain", -6.0f);
    // Preset 9 and gain -20 differ from the 3 and -6 set before each case, so one look at the
    // values tells whether a block was applied.
    const std::string own = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS presetIndex=\"9\">"
                            "<PARAM id=\"gain\" value=\"-20\"/></PARAMS>";
    const std::string foreign = "<?xml version=\"1.0\"?><Redivivi presetIndex=\"9\"><PARAM id=\"gain\" value=\"-20\"/>"
                                "</Redivivi>";
    // The bytes ff and fe never occur in valid UTF-8, and here they stand inside the root's name.
    const std::string badUtf8 = std::string ("<?xml version=\"1.0\"?><PA\xff\xfeRAMS presetIndex=\"9\"/>");

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool applies;
    };
    const auto full = blockWith ("VC2!", (int32_t) own.size(), own);
    // A block is refused when it ends at or before the header, has the wrong magic, gives a length
    // of zero or less, or holds unusable text. A length that is too large is not a reason: it is
    // cut to the bytes present, so 100000 still applies.
    Case cases[] = {
        { "8 bytes", juce::MemoryBlock (full.getData(), 8), false },
        { "4 bytes", juce::MemoryBlock (full.getData(), 4), false },
        { "no VC2!", blockWith ("VC3!", (int32_t) own.size(), own), false },
        { "length 0", blockWith ("VC2!", 0, own), false },
        { "negative length", blockWith ("VC2!", -5, own), false },
        { "foreign root", blockWith ("VC2!", (int32_t) foreign.size(), foreign), false },
        { "bad UTF-8", blockWith ("VC2!", (int32_t) badUtf8.size(), badUtf8), false },
        { "length beyond the data", blockWith ("VC2!", 100000, own), true },
        { "own block", full, true },
    };
    for (auto& c : cases)
    {
        // Each case starts from the same values; otherwise one that applied would leave 9 and -20
        // behind and the next could not be told apart.
        p->setCurrentProgram (3);
        setParameter (*p, "gain", -6.0f);
        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        const float gain = p->parameters.getRawParameterValue ("gain")->load();
        EXPECT_FLOAT_EQ (gain, c.applies ? -20.0f : -6.0f) << c.what;
        EXPECT_EQ (p->getCurrentProgram(), c.applies ? 9 : 3) << c.what;
        // These states name no bank path, and that must leave the loaded bank in place rather than
        // drop it.
        EXPECT_TRUE (p->hasBank()) << c.what;
    }
    p->setStateInformation (nullptr, 0);
    EXPECT_EQ (p->getCurrentProgram(), 9);
}

TEST_F (InstrumentProcessorTest, StateRoundTripsBankPresetAndParameters)
{
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    p->setCurrentProgram (5);
    setParameter (*p, "gain", -3.0f);
    setParameter (*p, "transpose", -7.0f);
    const auto saved = stateOf (*p);
    ASSERT_EQ (std::memcmp (saved.getData(), "VC2!", 4), 0);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PARAMS"));
    EXPECT_EQ (xml->getStringAttribute ("sf2Path"), juce::String (timGm));
    EXPECT_EQ (xml->getIntAttribute ("presetIndex"), 5);

    auto q = makeProcessor();
    int searches = 0;
    q->defaultBankSearch = [&searches]
    {
        ++searches;
        return juce::File (timGm);
    };
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q->currentBankName(), juce::String ("TimGM6mb.sf2"));
    // Chosen without a bank, 5 would have been held to 0, as there is then only one program.
    // Getting 5 back shows that the bank was restored before the preset.
    EXPECT_EQ (q->getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (q->parameters.getRawParameterValue ("transpose")->load(), -7.0f);
    EXPECT_EQ (stateOf (*q), saved);
    // The restored bank came first: the default one is never looked for.
    runUntil ([] { return false; }, 100);
    // Both occasions for fetching a default bank have now passed, the message loop and the host's
    // preparation, so the zero count below covers them together.
    q->prepareToPlay (44100.0, 512);
    EXPECT_EQ (searches, 0);
}

juce::MemoryBlock bytesOf (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

// Reads the values the audio code sees, keyed by id. The ordered map lets whole sets be compared
// with one equality, whatever order they were filled in.
std::map<juce::String, float> parameterValues (TembrelAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (const char* id : { "gain", "attack", "release", "reverbMix", "reverbSize", "transpose" })
        values[id] = p.parameters.getRawParameterValue (id)->load();
    return values;
}

TEST_F (InstrumentProcessorTest, SavedStatesAreScreenedAndHeldToTheirRanges)
{
    // The framework's parser loops on an instruction inside the root and
    // reads past a value cut by a stray byte; a NaN would pass every clamp
    // into the voice and the reverb. A value that is no number reads as
    // missing, as one left out: the parameter's default.
    const auto own = [] (const char* id, const char* value)
    {
        return std::string ("<PARAMS presetIndex=\"7\"><PARAM id=\"gain\" value=\"-20\"/><PARAM id=\"") + id +
               "\" value=\"" + value + "\"/></PARAMS>";
    };
    const std::string instruction = "<PARAMS><?x?>b</PARAMS>";
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool applies;
        const char* id;
        float value; // of id once read
    };
    // The length of 200 exceeds these short texts and is cut to what is there, so it need not be
    // computed. "1e999" overflows to infinity and counts as no number, giving the default 1, while
    // 99 is a real number and is held to the top of the range, 4.
    Case cases[] = {
        { "instruction inside the root", blockWith ("VC2!", (int32_t) instruction.size(), instruction), false, "gain",
          -6.0f },
        { "stray byte in a value", bytesOf ("56433221080000003c5020783d22ff00"), false, "gain", -6.0f },
        { "reverbMix nan", blockWith ("VC2!", 200, own ("reverbMix", "nan")), true, "reverbMix", 0.3f },
        { "attack inf", blockWith ("VC2!", 200, own ("attack", "inf")), true, "attack", 1.0f },
        { "reverbSize -inf", blockWith ("VC2!", 200, own ("reverbSize", "-inf")), true, "reverbSize", 0.7f },
        { "release 1e999", blockWith ("VC2!", 200, own ("release", "1e999")), true, "release", 1.0f },
        { "attack beyond its range", blockWith ("VC2!", 200, own ("attack", "99")), true, "attack", 4.0f },
        { "reverbMix below its range", blockWith ("VC2!", 200, own ("reverbMix", "-1")), true, "reverbMix", 0.0f },
    };
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    for (auto& c : cases)
    {
        // Starting values differ from the defaults, so a parameter that merely stayed where it was
        // cannot pass for one that was reset.
        p->setCurrentProgram (3);
        setParameter (*p, "gain", -6.0f);
        setParameter (*p, "attack", 2.0f);
        setParameter (*p, "release", 3.0f);
        setParameter (*p, "reverbMix", 0.55f);
        setParameter (*p, "reverbSize", 0.2f);
        auto expected = parameterValues (*p);
        if (c.applies)
            expected = { { "gain", -20.0f },    { "attack", 1.0f },     { "release", 1.0f },
                         { "reverbMix", 0.3f }, { "reverbSize", 0.7f }, { "transpose", 0.0f } };
        // Replaces the one value under test in the expected set. For the refused blocks this is
        // the gain of -6 already there.
        expected[c.id] = c.value;
        const auto before = stateOf (*p);

        p->setStateInformation (c.block.getData(), (int) c.block.getSize());
        for (const auto& [id, value] : parameterValues (*p))
            EXPECT_NEAR (value, expected[id], 1e-4f) << c.what << ": " << id;
        EXPECT_EQ (p->getCurrentProgram(), c.applies ? 7 : 3) << c.what;
        EXPECT_EQ (p->currentBankName(), juce::String ("TimGM6mb.sf2")) << c.what;
        // A refused block must leave no trace at all, so the complete saved state is compared byte
        // for byte, including properties that are not parameters.
        if (!c.applies)
            EXPECT_EQ (stateOf (*p), before) << c.what;
    }
}

TEST_F (InstrumentProcessorTest, SavedStateIsWrittenBackAsItWasRead)
{
    // Each value as the parameter holds it, not the text it came as.
    const std::string xml = "<PARAMS presetIndex=\"0\"><PARAM id=\"attack\" value=\"0.7x\"/>"
                            "<PARAM id=\"reverbSize\" value=\" 2\"/><PARAM id=\"transpose\" value=\"3.4\"/>"
                            "<PARAM id=\"gain\" value=\"nan\"/></PARAMS>";
    const auto block = blockWith ("VC2!", (int32_t) xml.size(), xml);
    auto p = makeProcessor();
    p->setStateInformation (block.getData(), (int) block.getSize());
    const auto saved = stateOf (*p);
    const auto written = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (written, nullptr);
    // Looks up the text written for one parameter. A missing entry gives "?", which reads as 0 and
    // so fails each of the numeric comparisons below.
    const auto valueOf = [&written] (const char* id)
    {
        auto* child = written->getChildByAttribute ("id", id);
        return child != nullptr ? child->getStringAttribute ("value") : juce::String ("?");
    };
    const float attack = p->parameters.getRawParameterValue ("attack")->load();
    EXPECT_NEAR (attack, 0.7f, 1e-3f);
    // The text has to carry enough digits to return exactly the same float, or each save and
    // reload would shift the value a little.
    EXPECT_EQ ((float) valueOf ("attack").getDoubleValue(), attack);
    EXPECT_FALSE (valueOf ("attack").containsChar ('x'));
    // " 2" reads as 2 and is held to the top of the range, 1; 3.4 snaps to 3 because transposition
    // moves in whole semitones; "nan" gives the default gain of -12.
    EXPECT_EQ (valueOf ("reverbSize").getDoubleValue(), 1.0);
    EXPECT_EQ (valueOf ("transpose").getDoubleValue(), 3.0);
    EXPECT_EQ (valueOf ("gain").getDoubleValue(), -12.0);

    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    // Once written, a state is stable: reading it and saving again yields the same bytes, so a
    // host comparing states sees no false change.
    EXPECT_EQ (stateOf (*q), saved);
    EXPECT_EQ (parameterValues (*q), parameterValues (*p));
}

TEST_F (InstrumentProcessorTest, FreshInstanceHasItsDefaultBankBeforeItPlays)
{
    // From the message loop after construction...
    auto p = std::make_unique<TembrelAudioProcessor>();
    p->defaultBankSearch = [] { return juce::File (timGm); };
    // Construction alone fetches nothing. That gap is what lets a test, or a restore from the
    // host, decide on the bank first.
    EXPECT_FALSE (p->hasBank());
    EXPECT_TRUE (runUntil ([&] { return p->hasBank(); }));
    // ...or when the host prepares it first.
    auto q = std::make_unique<TembrelAudioProcessor>();
    q->defaultBankSearch = [] { return juce::File (timGm); };
    q->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (q->hasBank());
    // A restore naming a bank that is gone keeps the default one.
    auto r = std::make_unique<TembrelAudioProcessor>();
    r->defaultBankSearch = [] { return juce::File (timGm); };
    // Nothing has fetched a bank for this instance yet, as neither the message loop nor a
    // preparation has run. The restore has to get the default bank itself and then apply preset 2
    // to it.
    const std::string gone = "<?xml version=\"1.0\"?><PARAMS sf2Path=\"/nonexistent/x.sf2\" presetIndex=\"2\"/>";
    const auto block = blockWith ("VC2!", (int32_t) gone.size(), gone);
    r->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (r->currentBankName(), juce::String ("TimGM6mb.sf2"));
    EXPECT_EQ (r->getCurrentProgram(), 2);
}

TEST_F (InstrumentProcessorTest, FailedLoadKeepsTheBank)
{
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    p->setCurrentProgram (4);
    folder = makeTempFolder ("mirelune-bad");
    const auto bad = folder.getChildFile ("bad.sf2");
    bad.replaceWithText ("not a soundfont");
    const auto empty = folder.getChildFile ("empty");
    empty.createDirectory();
    // One failure for each way in: a file with the wrong contents, a folder that is searched for
    // an .sfz, and a path where nothing exists. Each must give its own message and run against the
    // same untouched bank.
    for (const auto& [path, message] :
         { std::pair{ bad.getFullPathName(), "El archivo no es un SoundFont valido (.sf2)." },
           std::pair{ empty.getFullPathName(), "La carpeta no tiene ningun .sfz." },
           std::pair{ folder.getChildFile ("missing.sf2").getFullPathName(), "No se pudo leer el archivo." } })
    {
        EXPECT_FALSE (p->loadInstrumentBank (path, error)) << path;
        EXPECT_EQ (error, juce::String (message)) << path;
        EXPECT_EQ (p->currentBankName(), juce::String ("TimGM6mb.sf2"));
        EXPECT_EQ (p->getCurrentProgram(), 4);
        // The path kept in the state must still name the bank that plays; otherwise the next save
        // would store the failed one and a reload would lose the sound.
        EXPECT_EQ (p->parameters.state.getProperty ("sf2Path").toString(), juce::String (timGm));
    }
}

TEST_F (InstrumentProcessorTest, AudioThreadNeverAllocates)
{
    if (!AllocationProbe::available())
        GTEST_SKIP() << "no allocation probe under sanitizers";
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    p->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Reserves room in advance so the buffer need not grow inside a measured block if events are
    // added to it there, such as the key pressed on the keyboard state below.
    midi.ensureSize (4096);
    const auto fill = [&midi] (int block)
    {
        midi.clear();
        // Bank select comes before the program change, at rising sample positions, so the change
        // is read with bank 0 in force. Presets 0 to 39 are passed through in turn.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 1);
        midi.addEvent (juce::MidiMessage::programChange (1, block % 40), 2);
        // Twelve notes between 40 and 89 start in each block while at most one is released, so
        // voices pile up and the run covers a crowded instrument.
        for (int n = 0; n < 12; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (block * 7 + n * 5) % 50, (juce::uint8) 100), 3 + n);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (block * 3) % 50), 200);
    };
    // Warm-up: the first blocks may size what the voices keep.
    for (int b = 0; b < 20; ++b)
    {
        fill (b);
        p->processBlock (buffer, midi);
    }
    // Pressed outside the measured part, so only the work of passing the key on to the voices is
    // counted, not the press itself.
    p->keyboardState.noteOn (1, 64, 0.8f);
    long allocations = 0;
    for (int b = 20; b < 200; ++b)
    {
        fill (b);
        // The probe is created after fill and read right after processBlock, so the allocations of
        // building the MIDI are left out.
        AllocationProbe probe;
        p->processBlock (buffer, midi);
        allocations += probe.count();
    }
    EXPECT_EQ (allocations, 0);
    // Sound must come out, or a processor that did nothing would pass with zero allocations.
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
}
} // namespace

TEST_F (InstrumentProcessorTest, AGeneralMidiDefaultBankStartsOnThePianoAndFollowsProgramChanges)
{
    if (!juce::File (timGm).existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    // Gives the bank and program of the current preset. The index alone depends on the order of
    // presets in the file, so the expectations below are written as these pairs.
    const auto soundOf = [] (TembrelAudioProcessor& p)
    {
        const auto b = p.bankInUse();
        const auto& preset = b->presets[(size_t) p.getCurrentProgram()];
        return std::pair (preset.bank, preset.program);
    };
    auto p = std::make_unique<TembrelAudioProcessor>();
    p->defaultBankSearch = [] { return juce::File (timGm); };
    // What a VST3 host asks right after construction, before any message
    // loop runs: the bank's whole list.
    EXPECT_GT (p->getNumPrograms(), 100);
    // The question about programs must itself have fetched the bank, as nothing else has run. The
    // helper reads through the bank pointer, so going on without one is not possible.
    ASSERT_TRUE (p->hasBank());
    EXPECT_EQ (soundOf (*p), std::pair (0, 0));
    EXPECT_EQ (p->getProgramName (p->getCurrentProgram()), p->bankInUse()->presets[(size_t) p->getCurrentProgram()].name);

    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    struct Case
    {
        int bank, program;
        std::pair<int, int> expected;
    };
    // Bank 8 holds no violin: the program of bank 0 plays, as in General MIDI.
    for (const auto c : { Case{ 0, 40, { 0, 40 } }, Case{ 128, 0, { 128, 0 } }, Case{ 8, 40, { 0, 40 } } })
    {
        juce::MidiBuffer midi;
        // Splits the bank over the two controllers: 128 is sent as 1 and 0, and 8 as 0 and 8. Both
        // come a sample before the program change, which needs the complete number.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, c.bank >> 7), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, c.bank & 0x7F), 0);
        midi.addEvent (juce::MidiMessage::programChange (1, c.program), 1);
        p->processBlock (buffer, midi);
        // The new preset is visible as soon as the block is done, with no message loop in between.
        // The last case starts from 128:0, so its 0:40 cannot be a leftover of the first.
        EXPECT_EQ (soundOf (*p), c.expected) << c.bank << ":" << c.program;
    }

    // The chosen preset comes back with the state.
    juce::MidiBuffer midi;
    // Bank select still stands at 8 from the last case, so it is set back to 0 to ask for the
    // violin directly instead of through the fallback.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 0);
    midi.addEvent (juce::MidiMessage::programChange (1, 40), 1);
    p->processBlock (buffer, midi);
    const auto saved = stateOf (*p);
    // This instance has no default bank to find, so both the bank and the preset can come only
    // from the saved state.
    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (soundOf (*q), std::pair (0, 40));
}
