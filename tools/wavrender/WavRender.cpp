// cantabel_wavrender PROJECT.cantabelproj BANK OUT.wav [TAIL_SECONDS]
//
// Loads the project, plays it through the bank and writes the WAV file as
// the program's own render does. Exit code 0 once the file is written.
// CANTABEL_RENDER_THREADS sets how many threads share the parts (0 or unset:
// from the CPUs).

#include "export/WavRenderJob.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double renderRate = 44100.0;
constexpr int hostBlock = 512;

int fail (const juce::String& text)
{
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || argc > 5)
        return fail ("uso: cantabel_wavrender PROYECTO.cantabelproj BANCO SALIDA.wav [COLA_SEGUNDOS]");
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto project = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto bank = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto target = cwd.getChildFile (juce::String::fromUTF8 (argv[3]));
    const double tail = argc == 5 ? std::atof (argv[4]) : 3.0;

    // Only the bank asked for is read: no default bank, not the project's.
    CantabelProcessor processor (CantabelProcessor::DefaultBank::none);
    if (!processor.sampler.loadSoundBank (bank.getFullPathName()))
        return fail ("No se pudo leer " + bank.getFullPathName() + ": " + processor.sampler.statusText());
    processor.bankToKeep = bank.getFullPathName();
    if (!processor.loadProjectFile (project))
        return fail ("No se pudo abrir " + project.getFullPathName());

    processor.setNonRealtime (true);
    // CANTABEL_RENDER_THREADS=1 renders the parts one after another.
    if (const char* threads = std::getenv ("CANTABEL_RENDER_THREADS"))
        processor.sampler.renderThreads.store (juce::jmax (0, std::atoi (threads)));
    processor.prepareToPlay (renderRate, hostBlock);
    if (!startWavRender (processor, target, tail))
        return fail (trString ("No se pudo iniciar el render"));

    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    juce::String text;
    while (!takeWavRenderResult (processor, text))
    {
        midi.clear();
        processor.processBlock (buffer, midi);
        if (processor.wavJobLive.load() == nullptr)
            juce::Thread::sleep (1);
    }
    processor.releaseResources();
    std::printf ("%s\n", text.toRawUTF8());
    return text.startsWith (trString ("Audio exportado: ")) ? 0 : 1;
}
