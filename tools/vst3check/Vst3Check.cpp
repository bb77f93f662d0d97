// Loads one VST3 bundle through JUCE's hosting, checks what it declares and
// plays it at several rates and block sizes. Exit code 0 means every check
// passed; each failure is printed on its own line.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

// Shadow warnings are silenced for the SDK header alone; the code below still gets them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
// Raised only by check(); main() turns it into the summary and the exit code.
int failures = 0;

// A failure is counted and the run goes on, so one run can report several. A caller that cannot
// continue after a failure has to return by itself.
void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
    if (!ok)
        ++failures;
}

// Returns the word that follows name, whatever it is: in "--midi --inputs 2" the value of --midi
// is "--inputs". An option that is missing or stands last gives the fallback, which is empty by
// default and reads as 0 through getIntValue().
juce::String argValue (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// The first character lands in the top byte: "Abcd" gives 0x41626364. The code must have at least
// four characters, which checkDescription() makes sure of.
uint32_t fourCharCode (const juce::String& code)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | (uint32_t) (juce::uint8) code[i];
    return value;
}

// The framework's wrapper names its component class after the manufacturer
// and plug-in codes; its hosting side reports a hash of that class id.
int componentClassHash (const juce::String& manufacturerCode, const juce::String& pluginCode)
{
    const std::array<uint32_t, 4> classId{ 0xABCDEF01u, 0x9182FAEBu, fourCharCode (manufacturerCode),
                                           fourCharCode (pluginCode) };
    // Unsigned, so that the overflow of the multiplication wraps in a defined way. The order of
    // the words matters to the result, and the cast at the end gives the signed type that uniqueId
    // is compared in.
    uint32_t value = 0;
    for (auto word : classId)
        value = value * 31u + word;
    return (int) value;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Plays half a second in blocks of one size, with noise on the inputs and, if asked, a run of
// notes. Finite output is always checked; loudness only with mustSound, since an effect or a
// plug-in without a bank may rightly stay silent.
void playBlocks (juce::AudioPluginInstance& plugin, double rate, int blockSize, bool sendMidi, bool mustSound)
{
    // The plug-in may still be prepared for the previous rate, so it is released before the new
    // rate and block size are set.
    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails (rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);

    // processBlock() works in place, so the buffer needs room for whichever side has more
    // channels.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (juce::jmax (1, channels), blockSize);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    juce::Random rng (1234);
    const int totalSamples = (int) (rate * 0.5);
    bool finite = true;
    float peak = 0.0f;
    int note = 48;
    // Whole blocks only, so the last may run past the half second: 24000 samples at 48000 Hz take
    // six blocks of 4096.
    for (int done = 0; done < totalSamples; done += blockSize)
    {
        buffer.clear();
        for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.25f);
        juce::MidiBuffer midi;
        // Each eighth block starts a note, climbing from 48 to 71 and then returning to 48. The
        // note-off on the block's last sample is for the key seven below, so notes overlap instead
        // of ending in their own block. At key 48 it names 41, which was never started, so the
        // plug-in also meets a stray note-off.
        if (sendMidi && (done / blockSize) % 8 == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note - 7), juce::jmax (0, blockSize - 1));
            note = 48 + (note - 47) % 24;
        }
        plugin.processBlock (buffer, midi);
        finite = finite && allFinite (buffer);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, blockSize));
    }
    check (finite, "finite output at " + juce::String (rate) + " Hz, block " + juce::String (blockSize));
    // 1.0e-4 is 80 dB below full scale, enough to tell sound from silence without asking for a
    // certain level.
    if (mustSound)
        check (peak > 1.0e-4f, "notes sound at " + juce::String (rate) + " Hz, block " + juce::String (blockSize));
}
// Plays A4 alone for a second and checks that the strongest partial near
// it lies within 2 % of 440 Hz and stands well above its surroundings.
void checkInTune (juce::AudioPluginInstance& plugin)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    const int channels = juce::jmax (1, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    std::vector<float> mono;
    // 94 blocks make 48128 samples, well beyond the 28800 that the analysis reads.
    for (int done = 0; done < (int) rate; done += block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        // General MIDI's first program: a bank's first preset may be a kit.
        if (done == 0)
            midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
        // One block after the program change, so the new program is chosen before the note starts.
        if (done == block)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            mono.push_back (buffer.getSample (0, i));
    }
    // Skips the first tenth of a second, which holds the silent first block and the attack of the
    // note.
    const int from = (int) (0.1 * rate), length = (int) (0.5 * rate);
    // The power at one frequency, as a single term of a Fourier transform that need not fall on a
    // bin. The Hann window keeps distant partials from leaking in; over half a second its main
    // lobe reaches 4 Hz to either side. The result is not scaled, as it is only compared with
    // itself.
    const auto power = [&] (double hz)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
            const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
            re += mono[(size_t) (from + i)] * w * std::cos (phase);
            im -= mono[(size_t) (from + i)] * w * std::sin (phase);
        }
        return re * re + im * im;
    };
    // Tries 400 to 480 Hz in half-hertz steps. Silence has no power anywhere, so best stays 0 and
    // the check fails.
    double best = 0.0, bestPower = 0.0;
    for (double hz = 400.0; hz <= 480.0; hz += 0.5)
        if (const double p = power (hz); p > bestPower)
            bestPower = p, best = hz;
    // The peak must have ten times the power, 10 dB, of both ends of the range. Without this,
    // noise whose strongest point happens to fall near 440 Hz would pass.
    const bool standsOut = bestPower > 10.0 * power (400.0) && bestPower > 10.0 * power (480.0);
    check (std::abs (best - 440.0) < 8.8 && standsOut, "A4 in tune (" + juce::String (best, 1) + " Hz)");
}

// Mono render of E4 after a program change, at 44100 Hz: 1.5 seconds.
std::vector<float> playProgram (juce::AudioPluginInstance& plugin, int program)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (juce::jmax (1, plugin.getTotalNumOutputChannels()), block);
    std::vector<float> mono;
    for (int done = 0; done < (int) (1.5 * rate); done += block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        // Bank select, controllers 0 and 32, takes effect with the next program change, so it goes
        // in one sample ahead of it.
        if (done == 0)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 0);
            midi.addEvent (juce::MidiMessage::programChange (1, program), 1);
        }
        // The note is never released, so it is held through the part that partials() reads.
        if (done == block)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        plugin.processBlock (buffer, midi);
        // Only the first channel is kept, as fluidsynthProgram() keeps only the left one.
        for (int i = 0; i < block; ++i)
            mono.push_back (buffer.getSample (0, i));
    }
    return mono;
}

// fluidsynth's mono render of the same note and program of the bank.
std::vector<float> fluidsynthProgram (const juce::File& bank, int program)
{
    juce::MidiMessageSequence track;
    // With no tempo event a quarter note lasts half a second, so 960 ticks make a second. The note
    // sounds from 25 ms to about 1.46 s, which covers the 0.15 to 0.65 s that partials() reads.
    track.addEvent (juce::MidiMessage::programChange (1, program), 0);
    track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 24);
    track.addEvent (juce::MidiMessage::noteOff (1, 64), 1400);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    const auto folder = juce::File::createTempFile ("vst3check");
    folder.createDirectory();
    const auto mid = folder.getChildFile ("note.mid"), raw = folder.getChildFile ("note.raw");
    {
        // The inner scope closes the stream, so the file is complete on disk before fluidsynth
        // opens it.
        juce::FileOutputStream out (mid);
        file.writeTo (out);
    }
    // Raw interleaved 16-bit stereo: nothing to parse.
    std::vector<float> mono;
    juce::ChildProcess fluid;
    // Reverb and chorus are off (-R 0, -C 0) to get a dry reference, and the rate is the one
    // playProgram() uses. With -ni there is no MIDI input and no shell, so the program ends by
    // itself after the render.
    if (fluid.start (juce::StringArray{ "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", "44100", "-T", "raw",
                                        "-O", "s16", "-E", "little", "-F", raw.getFullPathName(),
                                        bank.getFullPathName(), mid.getFullPathName() }))
    {
        // Waits a minute at most. If fluidsynth is not installed or writes nothing, mono stays
        // empty, partials() returns an empty list, the correlation is 0 and the check fails.
        fluid.waitForProcessToFinish (60000);
        juce::MemoryBlock bytes;
        raw.loadFileAsData (bytes);
        const auto* d = static_cast<const uint8_t*> (bytes.getData());
        // Four bytes make a stereo frame, of which the left sample is used. The cast to int16_t
        // brings the sign back: the bytes 00 80 join to 0x8000, which becomes -32768 and then
        // -1.0. An incomplete frame at the end is dropped.
        for (size_t i = 0; i + 4 <= bytes.getSize(); i += 4)
            mono.push_back ((float) (int16_t) (d[i] | d[i + 1] << 8) / 32768.0f);
    }
    folder.deleteRecursively();
    return mono;
}

// Relative strengths of the first eight partials of E4 in 0.15..0.65 s.
std::vector<double> partials (const std::vector<float>& mono)
{
    constexpr double rate = 44100.0, e4 = 329.63;
    const int from = (int) (0.15 * rate), length = (int) (0.5 * rate);
    std::vector<double> out;
    // About 0.65 s of sound is needed; a shorter render gives an empty list, which
    // profileCorrelation() scores as 0.
    if ((int) mono.size() < from + length)
        return out;
    double total = 0.0;
    for (int h = 1; h <= 8; ++h)
    {
        double best = 0.0;
        // Takes the strongest of 13 probes within 30 cents of each harmonic, because recorded
        // instruments are rarely tuned exactly and their upper partials may be stretched. At the
        // fundamental this is about 5.8 Hz either way.
        for (double cents = -30.0; cents <= 30.0; cents += 5.0)
        {
            const double hz = e4 * h * std::pow (2.0, cents / 1200.0);
            double re = 0.0, im = 0.0;
            for (int i = 0; i < length; ++i)
            {
                // The same windowed sum as in checkInTune(), but the root below makes it an
                // amplitude, so the decibels use a factor of 20.
                const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
                const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
                re += mono[(size_t) (from + i)] * w * std::cos (phase);
                im -= mono[(size_t) (from + i)] * w * std::sin (phase);
            }
            best = std::max (best, std::sqrt (re * re + im * im));
        }
        out.push_back (best);
        total += best;
    }
    // In decibels below the sum, so the weak partials that tell a bowed
    // string from a struck one count as much as the fundamental.
    for (auto& v : out)
        v = 20.0 * std::log10 (std::max (v / std::max (total, 1.0e-12), 1.0e-6));
    // The values now lie between -120 and 0. The floor of 1.0e-6 keeps log10 away from zero for a
    // missing partial, and that of 1.0e-12 keeps a silent render from dividing by zero.
    return out;
}

// Pearson correlation: 1 means the same shape, whatever the constant offset between the lists.
// Lists that are empty, of different length or flat have no shape to compare and give 0, which
// fails the caller's limit of 0.8.
double profileCorrelation (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    const double n = (double) a.size();
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += a[i] / n, mb += b[i] / n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

juce::String currentProgramName (juce::AudioPluginInstance& plugin)
{
    return plugin.getProgramName (plugin.getCurrentProgram());
}

// A fresh instance on a General MIDI bank: the host sees its program list,
// it starts on a piano, a program change to 40 plays a violin as fluidsynth
// plays it, and the state brings the violin back.
void checkGeneralMidiPrograms (juce::AudioPluginInstance& plugin, const juce::File& bank)
{
    // General MIDI has 128 programs; the limit of 100 leaves room for a bank with gaps.
    check (plugin.getNumPrograms() > 100, "the host sees " + juce::String (plugin.getNumPrograms()) + " programs");
    check (currentProgramName (plugin).containsIgnoreCase ("piano"),
           "a fresh instance plays a piano (" + currentProgramName (plugin) + ")");
    // The reference is rendered without reverb, so the plug-in's own is turned down before it
    // plays. The parameter is looked up under either of two names; if neither exists nothing is
    // changed.
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == "Reverberacion" || p->getName (64) == "Reverb")
            p->setValueNotifyingHost (0.0f);

    const auto violin = playProgram (plugin, 40);
    // The plug-in tells the host from its message loop.
    for (int i = 0; i < 40 && !currentProgramName (plugin).containsIgnoreCase ("violin"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    check (currentProgramName (plugin).containsIgnoreCase ("violin"),
           "program change 40 chooses a violin (" + currentProgramName (plugin) + ")");
    // The piano is rendered as a counterexample. Many instruments get weaker towards the higher
    // partials, so a high correlation with the violin alone would say little; it must also beat
    // the one with the piano.
    const auto fluidViolin = fluidsynthProgram (bank, 40), fluidPiano = fluidsynthProgram (bank, 0);
    const double likeViolin = profileCorrelation (partials (violin), partials (fluidViolin));
    const double likePiano = profileCorrelation (partials (violin), partials (fluidPiano));
    check (likeViolin > 0.8 && likeViolin > likePiano, "its partials follow fluidsynth's violin (" +
                                                           juce::String (likeViolin, 2) + ", piano " +
                                                           juce::String (likePiano, 2) + ")");

    // The state is saved with the violin chosen, then program 0 is selected so that the restore
    // has something to undo. Without that step, a plug-in that ignored its state would pass.
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    plugin.setCurrentProgram (0);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    // A restored program may also reach the host through the message loop, so it runs for about
    // 100 ms before the name is read.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    check (currentProgramName (plugin).containsIgnoreCase ("violin"),
           "the state restores the violin (" + currentProgramName (plugin) + ")");
}

// The framework's host wraps the plug-in's own block (its XML in the
// framework's binary form, then the wrapper's private data) in base64 in
// its "IComponent" element.
juce::XmlElement* componentElement (juce::XmlElement& hostState)
{
    // Null when there is no such element. The pointer belongs to hostState and is valid only as
    // long as that is.
    return hostState.getChildByName ("IComponent");
}

// Opens the layers one by one: the host's binary XML, the base64 text inside it, then the
// plug-in's binary XML. A layer that cannot be read gives an empty string, as does a missing
// attribute, so the caller cannot tell these apart.
juce::String pluginAttribute (const juce::MemoryBlock& hostBlock, const juce::String& name)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    auto* component = host != nullptr ? componentElement (*host) : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || !own.fromBase64Encoding (component->getAllSubText()))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    return xml != nullptr ? xml->getStringAttribute (name) : juce::String();
}

// Opens the same layers as pluginAttribute(), sets the attribute and packs everything again.
// hostBlock is written only in the last step, so it is unchanged whenever this returns false.
bool withPluginAttribute (juce::MemoryBlock& hostBlock, const juce::String& name, const juce::String& value)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    auto* component = host != nullptr ? componentElement (*host) : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || !own.fromBase64Encoding (component->getAllSubText()) || own.getSize() < 9)
        return false;
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    if (xml == nullptr)
        return false;
    // JUCE's binary XML is four bytes of marker, a four-byte little-endian text length, the text
    // and a zero byte, so it takes the length plus 9: 100 bytes of text fill 109. What follows is
    // the wrapper's private data.
    const auto ownSize = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (own.getData()) + 4) + 9;
    // A length that points past the block would make the append below read beyond its end.
    if (ownSize > own.getSize())
        return false;
    xml->setAttribute (name, value);
    juce::MemoryBlock rebuilt;
    juce::AudioProcessor::copyXmlToBinary (*xml, rebuilt);
    // The private data is carried over unchanged behind the new XML, whose length may differ from
    // the old one.
    rebuilt.append (static_cast<const char*> (own.getData()) + ownSize, own.getSize() - ownSize);
    // The old text has to go first, or getAllSubText() would later return both base64 strings
    // joined together.
    component->deleteAllTextElements();
    component->addTextElement (rebuilt.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*host, hostBlock);
    return true;
}

// The editor in a real window on the display, grabbed from the screen: a
// hosted editor is the plug-in's own native window, which no snapshot sees.
void grabArea (juce::Rectangle<int> area, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // An old picture would make the existsAsFile() check below pass even if nothing had been
    // grabbed.
    file.deleteFile();
    juce::ChildProcess grab;
    // The whole screen is grabbed and cropped to width x height + x + y, for example
    // 800x600+40+40; +repage drops the crop's offset from the saved picture.
    const bool ran =
        grab.start (juce::StringArray{ "import", "-window", "root", "-crop",
                                       juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" +
                                           juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                       "+repage", file.getFullPathName() });
    if (ran)
        grab.waitForProcessToFinish (20000);
    check (ran && file.existsAsFile(), "window " + juce::String (area.getWidth()) + " x " +
                                           juce::String (area.getHeight()) + " in " + file.getFullPathName());
}

void writeWindowPng (juce::AudioPluginInstance& plugin, const juce::File& file, const juce::StringArray& clicks)
{
    // Only a printed note, not a failure, so the other checks can still pass on a machine without
    // a display.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cout << "skip window: no display" << std::endl;
        return;
    }
    // Without a window manager some atoms the framework asks for do not exist,
    // and Xlib's default handler would end the check on the first query.
    if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        using Handler = int (*) (void*, void*);
        // RTLD_NOLOAD finds the library only if it is already loaded, so nothing happens where X11
        // is not in use. The new handler returns 0 and so ignores X errors in the whole process
        // from here on.
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }
    // The caller owns the editor it is given. It has to be destroyed before the plug-in, which the
    // reset at the end of this function ensures.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    check (editor != nullptr, "editor created");
    if (editor == nullptr)
        return;
    editor->setTopLeftPosition (40, 40);
    // No style flags means no title bar or frame, so the grabbed bounds hold the editor alone.
    editor->addToDesktop (0);
    editor->setVisible (true);
    // About 0.8 s of message loop, for the window to appear and paint before it is grabbed.
    for (int i = 0; i < 80; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    grabArea (editor->getScreenBounds(), file);
    // Each point clicked with the real pointer (the plug-in's window belongs
    // to its own copy of the framework), then grabbed beside the first picture.
    for (int i = 0; i < clicks.size(); ++i)
    {
        // Clicks are given as X:Y from the editor's top left corner: "10:20" with the editor at
        // 40, 40 becomes 50, 60 on the screen.
        const auto at = editor->getScreenPosition() +
                        juce::Point<int> (clicks[i].upToFirstOccurrenceOf (":", false, false).getIntValue(),
                                          clicks[i].fromFirstOccurrenceOf (":", false, false).getIntValue());
        juce::ChildProcess click;
        const bool ran = click.start (
            juce::StringArray{ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" });
        if (ran)
            click.waitForProcessToFinish (10000);
        check (ran, "click at " + clicks[i]);
        // Gives the plug-in about 0.4 s to react to the click and repaint.
        for (int k = 0; k < 40; ++k)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // The bounds are asked for again, as a click may have resized the editor. Pictures are
        // numbered from 1: win.png is followed by win-1.png.
        grabArea (editor->getScreenBounds(),
                  file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + juce::String (i + 1) + ".png"));
    }
    editor = nullptr;
}

// A missing option is compared as an empty string, so leaving out --name, --vendor or --category
// fails unless the plug-in's own text is empty too. The class id is checked only when both codes
// are given.
void checkDescription (const juce::PluginDescription& desc, const juce::StringArray& args)
{
    check (desc.name == argValue (args, "--name"), "name \"" + desc.name + "\"");
    check (desc.manufacturerName == argValue (args, "--vendor"), "vendor \"" + desc.manufacturerName + "\"");
    check (desc.category == argValue (args, "--category"), "category \"" + desc.category + "\"");
    check (desc.isInstrument == (argValue (args, "--midi") == "1"), "instrument flag");
    if (args.contains ("--manufacturer-code") && args.contains ("--plugin-code"))
    {
        const auto manufacturer = argValue (args, "--manufacturer-code");
        const auto code = argValue (args, "--plugin-code");
        // The lengths are tested first, because fourCharCode() reads four characters without
        // looking at the length.
        check (manufacturer.length() == 4 && code.length() == 4 &&
                   desc.uniqueId == componentClassHash (manufacturer, code),
               "class id made of codes " + manufacturer + " and " + code);
    }
}

void checkBuses (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    // A missing --inputs or --outputs counts as 0 channels.
    check (plugin.getTotalNumInputChannels() == argValue (args, "--inputs").getIntValue(),
           "input channels " + juce::String (plugin.getTotalNumInputChannels()));
    check (plugin.getTotalNumOutputChannels() == argValue (args, "--outputs").getIntValue(),
           "output channels " + juce::String (plugin.getTotalNumOutputChannels()));
    if (auto* out = plugin.getBus (false, 0))
        check (out->getName() == argValue (args, "--output-bus"), "output bus \"" + out->getName() + "\"");
    else
        check (false, "output bus exists");
    // The option names the input bus and also says that there is one; without it the plug-in must
    // have no input bus at all.
    if (args.contains ("--input-bus"))
    {
        if (auto* in = plugin.getBus (true, 0))
            check (in->getName() == argValue (args, "--input-bus"), "input bus \"" + in->getName() + "\"");
        else
            check (false, "input bus exists");
    }
    else
    {
        check (plugin.getBusCount (true) == 0, "no input bus");
    }
    check (plugin.getBusCount (false) == 1, "one output bus");
    check (plugin.acceptsMidi() == (argValue (args, "--midi") == "1"), "accepts MIDI");
    if (args.contains ("--midi-channels"))
    {
        // The framework's host hides the event buses, so ask the component.
        namespace vst = Steinberg::Vst;
        // getExtensions() calls back the method for the plug-in's format before it returns. For
        // any other format component stays null, and the check below fails instead of using it.
        // The pointer is only borrowed.
        struct ComponentOf : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            vst::IComponent* component = nullptr;
        } visitor;
        plugin.getExtensions (visitor);
        auto* component = visitor.component;
        vst::BusInfo info{};
        // Each test protects the next: the bus is queried only when it exists, and info is used
        // only when the query succeeded. The message shows -1 when there is no such bus.
        const bool hasBus = component != nullptr && component->getBusCount (vst::kEvent, vst::kInput) == 1 &&
                            component->getBusInfo (vst::kEvent, vst::kInput, 0, info) == Steinberg::kResultOk;
        check (hasBus && info.channelCount == argValue (args, "--midi-channels").getIntValue(),
               "MIDI input channels " + juce::String (hasBus ? info.channelCount : -1));
    }
}

void checkParameters (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    if (!args.contains ("--parameters"))
        return;
    // The framework's wrapper adds a bypass, the MIDI controllers and,
    // with several programs, the program.
    juce::StringArray names;
    // Parameters are recognised by name, apart from the bypass, so a plug-in's own parameter
    // called "Program" or starting with "MIDI CC " would be missing from the count too.
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter() && !p->getName (64).startsWith ("MIDI CC ") &&
            p->getName (64) != "Program")
            names.add (p->getName (64));
    check (names.size() == argValue (args, "--parameters").getIntValue(), "parameters " + names.joinIntoString (", "));
}

// A state attribute given as name=value (a bank path, say) goes in
// through the plug-in's own restore before anything plays.
void restoreStateProperty (juce::AudioPluginInstance& plugin, const juce::String& stateProperty)
{
    if (stateProperty.isEmpty())
        return;
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    // Split at the first "=", so the value may hold more of them: "a=b=c" sets a to "b=c". Without
    // any "=" the whole text is the name and the value is empty.
    const bool changed = withPluginAttribute (block, stateProperty.upToFirstOccurrenceOf ("=", false, false),
                                              stateProperty.fromFirstOccurrenceOf ("=", false, false));
    check (changed, "state takes " + stateProperty);
    if (changed)
        plugin.setStateInformation (block.getData(), (int) block.getSize());
}

void checkBankAndTuning (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    // Without a bank from the state, the plug-in must find one by itself.
    if (args.contains ("--finds-bank"))
    {
        // The state is read only after prepareToPlay(), which gives the plug-in the chance to look
        // for a bank.
        plugin.prepareToPlay (48000.0, 512);
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        const auto found = pluginAttribute (block, "sf2Path");
        check (found.isNotEmpty() && juce::File (found).exists(), "a bank found by itself (" + found + ")");
    }
    // Runs before the tuning and rate checks, because it expects the program of a fresh instance
    // and those send program changes or notes.
    if (args.contains ("--general-midi"))
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        checkGeneralMidiPrograms (plugin, juce::File (pluginAttribute (block, "sf2Path")));
    }
    // May follow the violin without harm, since checkInTune() chooses program 0 itself.
    if (args.contains ("--in-tune"))
        checkInTune (plugin);
}

// "--rates 44100,48000,96000"; the two common rates when not given.
void playAtRates (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    juce::StringArray rateTexts;
    rateTexts.addTokens (args.contains ("--rates") ? argValue (args, "--rates") : juce::String ("44100,48000"), ",",
                         {});
    for (const auto& rateText : rateTexts)
    {
        const double rate = rateText.getDoubleValue();
        // From a single sample, the smallest block there is, up to a large one. The plug-in is
        // prepared anew for each size.
        for (int block : { 1, 64, 512, 4096 })
            playBlocks (plugin, rate, block, argValue (args, "--midi") == "1", args.contains ("--sounding"));
        // Read after the runs at this rate, because latency may depend on it. The option carries
        // the rate, as in "--latency-48000 64"; a rate without its own option is not checked.
        const auto latencyArg = "--latency-" + juce::String ((int) rate);
        if (args.contains (latencyArg))
            check (plugin.getLatencySamples() == argValue (args, latencyArg).getIntValue(),
                   "latency " + juce::String (plugin.getLatencySamples()) + " samples at " + juce::String (rate) +
                       " Hz");
    }
}

// A fresh instance may fill in derived values on its first restore (a
// project without a piece takes its style's form), so the state must
// come back unchanged from the second restore on.
void checkStateRoundTrip (juce::AudioPluginInstance& plugin, const juce::String& stateProperty)
{
    juce::MemoryBlock first, second, third;
    // The message loop runs for about 100 ms after each restore, so that work the plug-in puts off
    // to it is done before the state is read again.
    const auto restore = [&plugin] (const juce::MemoryBlock& state)
    {
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };
    plugin.getStateInformation (first);
    restore (first);
    plugin.getStateInformation (second);
    restore (second);
    plugin.getStateInformation (third);
    check (first.getSize() > 0, "state is not empty");
    // Compares the two states byte for byte; first serves only as the input of the first restore.
    check (second == third, "state round-trips (" + juce::String ((int) second.getSize()) + " bytes)");
    // Equal states could both have lost the value that was put in at the start, so it is looked up
    // in the last one by name.
    if (stateProperty.isNotEmpty())
        check (pluginAttribute (third, stateProperty.upToFirstOccurrenceOf ("=", false, false)) ==
                   stateProperty.fromFirstOccurrenceOf ("=", false, false),
               "state keeps " + stateProperty);
}

} // namespace

int main (int argc, char** argv)
{
    // Starts JUCE's message manager, which the dispatch loops rely on, and shuts it down when
    // main() ends. Declared first so that it outlives everything else here.
    juce::ScopedJuceInitialiser_GUI init;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::File bundle (argValue (args, "--plugin"));
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    check (!found.isEmpty(), "bundle holds a plug-in: " + bundle.getFullPathName());
    // Without a plug-in there is nothing more to check, so the run ends here without the summary
    // line.
    if (found.isEmpty())
        return 1;

    // Only the first plug-in of the bundle is checked. The reference stays valid because found
    // lives until the end of main().
    const auto& desc = *found[0];
    checkDescription (desc, args);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (desc, 44100.0, 512, error);
    check (plugin != nullptr, "instance created " + error);
    if (plugin == nullptr)
        return 1;

    checkBuses (*plugin, args);
    checkParameters (*plugin, args);
    const auto stateProperty = argValue (args, "--state-property");
    // Goes in before the checks that play, as it may name the bank they play from.
    // checkStateRoundTrip() looks for the same value at the end.
    restoreStateProperty (*plugin, stateProperty);
    checkBankAndTuning (*plugin, args);
    playAtRates (*plugin, args);
    if (args.contains ("--window-png"))
    {
        // "--window-clicks X:Y,X:Y": points in the window to click, one picture each.
        juce::StringArray clicks;
        clicks.addTokens (argValue (args, "--window-clicks"), ",", {});
        // Without the option this leaves an empty list, and only the first picture is taken.
        clicks.removeEmptyStrings();
        writeWindowPng (*plugin, juce::File (argValue (args, "--window-png")), clicks);
    }
    checkStateRoundTrip (*plugin, stateProperty);

    // "--hold-ms N": the plug-in stays loaded, its timers running, for a peer
    // process to watch; "holding" tells the peer when.
    if (args.contains ("--hold-ms"))
    {
        // endl flushes, so the peer sees the word at once and not when the process ends.
        std::cout << "holding" << std::endl;
        const auto until =
            juce::Time::getMillisecondCounter() + (juce::uint32) argValue (args, "--hold-ms").getIntValue();
        while (juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    plugin->releaseResources();
    // Destroyed before the summary, so a crash while the plug-in shuts down cannot follow a line
    // saying that all checks passed.
    plugin = nullptr;
    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " checks failed") << std::endl;
    // The count itself is not returned: an exit status keeps only its low eight bits on Unix
    // systems, so 256 failures would look like success.
    return failures == 0 ? 0 : 1;
}
