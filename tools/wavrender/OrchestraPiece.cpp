// cantabel_orchestra_piece FOLDER [BARS] [STYLE] [SEED]
//
// Generates a piece for the whole orchestra from a fixed melody and writes
// FOLDER/obra.cantabelproj and FOLDER/orquesta.mid, as "Generar" and the
// orchestra export would. For timing renders on a real piece without
// keeping one in the repository.

#include "export/ExportSettings.h"
#include "export/MidiExports.h"
#include "export/MidiFileWriter.h"
#include "form/Style.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"
#include "tools/wavrender/LcgMelody.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
int fail (const juce::String& text)
{
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    return 1;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 5)
        return fail ("uso: cantabel_orchestra_piece CARPETA [COMPASES] [ESTILO] [SEMILLA]");
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const int bars = argc > 2 ? std::atoi (argv[2]) : 100;
    const int style = argc > 3 ? std::atoi (argv[3]) : 4;
    const int seed = argc > 4 ? std::atoi (argv[4]) : 61;
    if (!folder.createDirectory())
        return fail ("No se pudo crear " + folder.getFullPathName());

    CantabelProcessor processor (CantabelProcessor::DefaultBank::none);
    processor.melody = lcgMelody (juce::jlimit (4, 4096, bars), (uint32_t) bars * 7919u);
    processor.style = juce::jlimit (0, styleCount - 1, style);
    processor.melodiaCompleta = true;
    processor.fullOrchestra = true;
    if (!processor.generateOrchestration (seed))
        return fail ("No se pudo generar la obra");

    // A style leaves some parts silent: those double a sounding part, so
    // every part of the orchestra plays.
    auto& parts = processor.parts;
    auto& controllers = processor.partControllers;
    controllers.resize (parts.size());
    std::vector<size_t> sounding;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty())
            sounding.push_back (i);
    for (size_t i = 0, next = 0; i < parts.size() && !sounding.empty(); ++i)
        if (parts[i].empty())
        {
            const auto from = sounding[next++ % sounding.size()];
            parts[i] = parts[from];
            for (auto& n : parts[i])
                n.part = (int32_t) i;
            controllers[i] = controllers[from];
            for (auto& c : controllers[i])
                c.part = (int32_t) i;
        }

    auto settings = buildExportSettings (processor, "Cantabel");
    const auto names = translatedPartNames ((size_t) partCount);
    if (!writeMidiFile (folder.getChildFile ("orquesta.mid"), processor.parts, names, processor.partControllers,
                        settings))
        return fail ("No se pudo escribir orquesta.mid");
    if (!processor.saveProjectFile (folder.getChildFile ("obra.cantabelproj")))
        return fail ("No se pudo guardar la obra");

    std::printf ("%d\n",
                 (int) std::count_if (parts.begin(), parts.end(), [] (const NoteList& part) { return !part.empty(); }));
    return 0;
}
