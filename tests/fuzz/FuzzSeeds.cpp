// Writes the seed corpora of the fuzz targets with the engine itself: a
// project as the program leaves it after importing and generating, the same
// as host state and recipes, and the texts and lists inside it.
//   cantabel_fuzz_seeds <corpus folder> <MIDI file>...
#include "FuzzSupport.h"
#include "model/ProjectFixtures.h"
#include "sound/Sf2Builder.h"
#include "sound/StoredZip.h"

#include "export/KeyswitchMap.h"
#include "form/FormPlanText.h"
#include "form/FormTemplates.h"
#include "harmony/ChordText.h"
#include "model/ProjectFile.h"
#include "model/ProjectState.h"
#include "processor/Recipes.h"
#include "model/StoredLists.h"
#include "plugins/instrument/TembrelAudioProcessor.h"
#include "plugins/master/MasterProcessor.h"

#include <cstdio>
#include <string>

using namespace cantabel::fuzz;

namespace
{
// The folder from the command line; main sets it before the first seed is written.
juce::File corpus;
// Counts successful writes only; main turns a total of 0 into exit code 1.
int written = 0;

// Each target has its own folder under the corpus, and the seed's name is its file name, so a
// second seed with the same target and name replaces the first. A failed write gives no message
// and is simply not counted.
void seed (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = corpus.getChildFile (target);
    folder.createDirectory();
    if (folder.getChildFile (name).replaceWithData (data, size))
        ++written;
}

// The size comes from the string itself, so null bytes inside it survive. A bare literal converts
// to std::string and to juce::String alike, which is why callers name the type.
void seed (const char* target, const juce::String& name, const std::string& bytes)
{
    seed (target, name, bytes.data(), bytes.size());
}

// The text is written as UTF-8.
void seed (const char* target, const juce::String& name, const juce::String& text)
{
    seed (target, name, text.toStdString());
}

// SFZ texts like the reader's test fixtures: every header, the opcodes
// read, defines, comments and includes (of the input itself too).
void seedSfz()
{
    // Many opcodes in one text, with a file name containing spaces, note names as keys, a
    // backslash path and a header on the same line as a region.
    seed ("fuzz_sfz", "regiones.sfz",
          juce::String ("<control> octave_offset=1 note_offset=-2 default_path=Samples\\\n"
                        "<global> volume=-3 <master> pan=20 <group> lokey=a0 hikey=c8 lovel=10 hivel=$VEL\n"
                        "<region> sample=my sample 1.wav key=c4 volume=-6 tune=100 transpose=12 pitch_keytrack=0\n"
                        "<region> sample=a.wav pitch_keycenter=a#3 amplitude=50 ampeg_attack=0.01 ampeg_hold=0.1 "
                        "ampeg_decay=0.2 ampeg_sustain=0 ampeg_release=0 offset=10 end=99 loop_mode=loop_sustain "
                        "loopstart=20 loop_end=80\n"
                        "<region> sample=b.wav trigger=release seq_position=2 lorand=0.5 <curve> key=61\n"));
    // $V is a prefix of $VEL, so the reader has to tell two defines apart, and $V00 puts digits
    // straight after a name. The text ends inside an unclosed comment.
    seed ("fuzz_sfz", "directivas.sfz",
          juce::String ("#define $VEL 64\n#define $V 1\n/* a <region> sample=c.wav */\n"
                        "<region> sample=a.wav lovel=$VEL hivel=$V00 // key=1\n#include \"entrada.sfz\"\n"
                        "#include \"/dev/zero\"\n/* open"));
    // Paths that start from a home folder or climb above the bank, in an include, in samples and
    // in the default path. The last line has no line end.
    seed ("fuzz_sfz", "casa.sfz",
          juce::String ("#include \"~/x/y.sfz\"\n<region> sample=~/x/y.wav\n<region> sample=../../x.wav\n"
                        "<control> default_path=~root/\n<region> sample=z.wav"));
}

// Joins the pieces with one null byte between them: { "a", "", "b" } gives a, two null bytes and
// b. An empty piece at the end still leaves its separator, but one at the start would leave none,
// so the lists begin with a non-empty piece.
std::string bytesOf (std::initializer_list<std::string> pieces)
{
    std::string out;
    for (const auto& p : pieces)
    {
        if (!out.empty())
            out += '\0';
        out += p;
    }
    return out;
}

// Depth 3 gives [[[]]]; a large depth tries a parser's recursion.
std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

// The download's catalogue, the archive it installs, the map beside a bank
// and a bank folder: good ones and the names that once escaped or crashed.
void seedBankInputs()
{
    // 64 hex digits, the length of a SHA-256 digest written as text.
    const std::string sha (64, 'a');
    // The folder goes in unescaped and bytes stands outside quotes, so a seed can carry a raw byte
    // or a number of any length.
    const auto catalogue = [&] (const std::string& folder, const std::string& bytes)
    {
        return "{\"bancos\": [{\"id\": \"nivora-orquesta\", \"version\": 3, \"url\": \"https://127.0.0.1/b.zip\", "
               "\"carpeta\": \"" +
               folder + "\", \"sha256\": \"" + sha + "\", \"bytes\": " + bytes + "}]}";
    };
    seed ("fuzz_bank_catalogue", "bueno.json", catalogue ("Nivora Orquesta", "1234"));
    seed ("fuzz_bank_catalogue", "tilde.json", catalogue ("~", "1234"));
    seed ("fuzz_bank_catalogue", "tilde-usuario.json", catalogue ("~root", "1234"));
    // Twenty nines make a number larger than 64 bits can hold.
    seed ("fuzz_bank_catalogue", "ancho.json", catalogue ("Nivora Orquesta", "99999999999999999999"));
    seed ("fuzz_bank_catalogue", "hondo.json", nested (100000));
    // 0xAF is a UTF-8 continuation byte, here without a lead byte before it.
    seed ("fuzz_bank_catalogue", "bytes-raros.json", catalogue ("a\xaf", "1"));

    // In these lists an entry name alternates with a second piece.
    seed ("fuzz_bank_archive", "bueno", bytesOf ({ "Nivora Orquesta/", "/", "Nivora Orquesta/bank.sf2", "x" }));
    seed ("fuzz_bank_archive", "tilde-largo", bytesOf ({ "a.txt", "x", "~" + std::string (100, 'a'), "y" }));
    seed ("fuzz_bank_archive", "byte-suelto", bytesOf ({ "a\xaf/", "" }));
    // 0xF1 opens a four-byte UTF-8 sequence that is not completed here, and the 0xFF of the next
    // seed occurs nowhere in valid UTF-8.
    seed ("fuzz_bank_archive", "f1", bytesOf ({ "\xf1//", "" }));
    seed ("fuzz_bank_archive", "ff", bytesOf ({ "\xff//", "" }));
    // Names that lead out of a folder: by parent steps at the start or in the middle, by an
    // absolute path and by a drive letter.
    seed ("fuzz_bank_archive", "salidas", bytesOf ({ "../x", "x", "a/../../x", "x", "/tmp/abs", "x", "C:x", "x" }));
    // A real archive this time, with a folder entry, a file inside it and an entry named just ~.
    seed ("fuzz_bank_archive", "zip.zip",
          cantabel::test::storedZip ({ { "m/", "" }, { "m/la.sfz", "<region> sample=la.wav" }, { "~", "x" } }));

    seed ("fuzz_bank_map", "bueno.json",
          std::string (R"({"porDefecto": "Cuerdas", "instrumentos": {"40": "Preset 3"}, "porParte": {"8:40": "P"}})"));
    seed ("fuzz_bank_map", "hondo.json", nested (100000));
    // Numbers that strain a JSON reader: here one too large for 64 bits, then an exponent beyond a
    // double and a minus parted from its digit, then a point with no digit before it and a double
    // minus.
    seed ("fuzz_bank_map", "ancho.json", std::string (R"({"instrumentos": {"40": 99999999999999999999}})"));
    seed ("fuzz_bank_map", "exponente.json", std::string ("[1e99999999999, 1.5e-300, -  7]"));
    seed ("fuzz_bank_map", "menos-punto.json", std::string ("[-.00000000000000000003, --9999999999999999999]"));

    // Two ways to the same sample: a default path with backslashes that goes up and across to
    // Muestras, and a direct path whose LA.WAV differs in case from la.wav.
    seed ("fuzz_sfz_folder", "bueno",
          bytesOf ({ "Cuerdas/violines.sfz", "<control> default_path=..\\Muestras\\\n<region> sample=la.wav key=69",
                     "Muestras/la.wav", "RIFF", "b.sfz", "<region> sample=Muestras/LA.WAV" }));
    // Samples and includes outside the folder, by home, parent and absolute paths. d.sfz goes
    // through enlace, whose second piece is an arrow to ../fuera.
    seed ("fuzz_sfz_folder", "afuera",
          bytesOf ({ "a.sfz", "#include \"~/x/y.sfz\"\n<region> sample=~/x/y.wav", "b.sfz",
                     "<region> sample=../fuera/secreto.wav\n#include \"../fuera/secreto.sfz\"", "c.sfz",
                     "<region> sample=/etc/passwd", "enlace", "->../fuera", "d.sfz",
                     "<region> sample=enlace/secreto.wav" }));
}

// Hex keeps bytes that are not valid text, null bytes among them, exactly as given.
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

void seed (const char* target, const juce::String& name, const juce::MemoryBlock& block)
{
    seed (target, name, block.getData(), block.getSize());
}

// Texts and saved states that once hung a parser, read past a buffer or
// did not read back as written.
void seedReproducers()
{
    const auto quoteInTag = fromHex ("3c433e3c72223c3f223f3e78"); // <C><r"<?"?>x
    for (const char* target : { "fuzz_recipes", "fuzz_project_file", "fuzz_host_state" })
        seed (target, "comilla-en-etiqueta", quoteInTag);

    const std::string instruction = "<PARAMS><?x?>b</PARAMS>";
    juce::MemoryOutputStream block;
    // The layout JUCE uses for XML in a binary state: a mark, the length as a little-endian 32-bit
    // number, the text and a closing null byte. The same text is also stored bare, in the seed
    // ending in .xml.
    block.write ("VC2!", 4);
    block.writeInt ((int) instruction.size());
    block.write (instruction.data(), instruction.size());
    block.writeByte (0);
    seed ("fuzz_mirelune_state", "instruccion", block.getData(), block.getDataSize());
    seed ("fuzz_mirelune_state", "instruccion.xml", instruction);
    seed ("fuzz_mirelune_state", "byte-suelto", fromHex ("56433221080000003c5020783d22ff00"));
    {
        mirelune::TembrelAudioProcessor instrument;
        // With a search that returns no file, the state does not depend on the banks of the
        // machine that writes it. It has to be set before the state is taken.
        instrument.defaultBankSearch = [] { return juce::File(); };
        juce::MemoryBlock state;
        instrument.getStateInformation (state);
        seed ("fuzz_mirelune_state", "nuevo", state);
        // Unpacks the state to spoil single values: one becomes nan, the other a number with a
        // letter behind it. An attribute that is not found is left alone.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        {
            if (auto* mix = xml->getChildByAttribute ("id", "reverbMix"))
                mix->setAttribute ("value", "nan");
            if (auto* attack = xml->getChildByAttribute ("id", "attack"))
                attack->setAttribute ("value", "0.7x");
            seed ("fuzz_mirelune_state", "nan.xml", xml->toString());
        }
    }

    {
        MasterProcessor master;
        juce::MemoryBlock state;
        master.getStateInformation (state);
        seed ("fuzz_master_state", "nuevo", state);
        // The same processor is saved twice, first as new and then with levelling on and two bar
        // gains set, one very small and one negative.
        master.barGains[3].exchange (0.004f);
        master.barGains[5].exchange (-1.25f);
        master.levellingOn.exchange (true);
        master.getStateInformation (state);
        seed ("fuzz_master_state", "nivelado", state);
        seed ("fuzz_master_state", "nivelado.txt", std::string ("0.004,0,-0.0049,1.234,nan"));
    }

    seed ("fuzz_keyswitch_map", "byte-suelto", fromHex ("5b6f6f804423203b6d6f6f"));
}

void seedProject (CantabelProcessor& p, const juce::String& name)
{
    seed ("fuzz_keyswitch_map", name,
          writeKeyswitchMap (p.bounce.bounceTechs, p.percussionMap, p.bounce.bounceLead, p.bounce.bounceDur,
                             p.bounce.rangos));
    const auto file = scratchFile ("semilla.cantabelproj");
    // The saved text serves two targets, as a project file and as XML host state; the binary host
    // state is added below.
    if (saveProjectFile (p, file))
    {
        seed ("fuzz_project_file", name, file.loadFileAsString());
        seed ("fuzz_host_state", name + ".xml", file.loadFileAsString());
    }
    juce::MemoryBlock state;
    p.getStateInformation (state);
    seed ("fuzz_host_state", name + ".bloque", state.getData(), state.getSize());

    const auto tree = writeProjectState (p);
    seed ("fuzz_percussion_map", name, tree["mapaPercusion"].toString());
    seed ("fuzz_chord_text", name, chordListText (p.chords));
    seed ("fuzz_form_plan", name, formPlanToText (p.formPlan));
    seed ("fuzz_form_plan", name + ".editada", formPlanToText (p.formEdit));
    // Stops at the first part that has notes and stores it in both encodings.
    for (size_t part = 0; part < p.parts.size(); ++part)
        if (!p.parts[part].empty())
        {
            // The first byte tells the forms apart: 0 for encoded notes, 1 for the note text, 2
            // for the lists below. The zero is built with a count because the literal "\0" would
            // convert to an empty string.
            seed ("fuzz_stored_lists", name + ".notas" + juce::String ((int) part),
                  std::string (1, '\0') + encodeNotes (p.parts[part]));
            seed ("fuzz_stored_lists", name + ".texto" + juce::String ((int) part),
                  "\x01" + noteListText (p.parts[part]).toStdString());
            break;
        }
    // Empty lists are left out, so a new project can give fewer seeds than a filled one.
    for (const char* key : { "equilibrio", "eq", "bounceTechs", "bounceSpans", "rangos", "ajusteExpresion" })
        if (tree[key].toString().isNotEmpty())
            seed ("fuzz_stored_lists", name + "." + key, "\x02" + tree[key].toString().toStdString());

    // Takes the whole recipes file, not just the recipe saved here, and only if saving worked.
    if (p.saveRecipe ("Semilla " + name))
        seed ("fuzz_recipes", name, recipesFile().loadFileAsString());
}
} // namespace

int main (int argc, char** argv)
{
    // The MIDI files are optional: with the folder alone, the seeds built in code are still
    // written.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder> <MIDI file>...\n", argv[0]);
        return 2;
    }
    // The framework's list of objects deleted at shutdown made before its
    // initialiser, so that the plug-ins' timer thread is freed once at exit.
    juce::DeletedAtShutdown::deleteAll();
    corpus = juce::File (juce::String::fromUTF8 (argv[1]));
    // The new project has to be saved before fillRichProject and the imports, because they all
    // change this one processor.
    auto& p = processor();
    seedProject (p, "nuevo");
    seedSfz();
    seedReproducers();
    seedBankInputs();

    cantabel::test::fillRichProject (p);
    seedProject (p, "rico");

    for (int i = 2; i < argc; ++i)
    {
        const juce::File midi (juce::String::fromUTF8 (argv[i]));
        {
            // The raw file becomes a seed even if the import below turns it down.
            juce::MemoryBlock bytes;
            midi.loadFileAsData (bytes);
            seed ("fuzz_midi_import", midi.getFileName(), bytes.getData(), bytes.getSize());
        }
        if (!p.importMidiFile (midi))
            continue;
        // The generation seed depends only on the argument's position, 1002 for the first file, so
        // the same command line repeats the same seeds.
        p.generateOrchestration (1000 + i);
        seedProject (p, midi.getFileNameWithoutExtension());
        // The orchestra the generation wrote, as the import reads it back.
        const juce::File orchestra (p.lastOrchestraMidiFile);
        juce::MemoryBlock bytes;
        if (orchestra.loadFileAsData (bytes))
            seed ("fuzz_midi_import", "orquesta-" + midi.getFileName(), bytes.getData(), bytes.getSize());
    }

    // Takes every fifth style only: 0, 5, 10 and so on below styleCount.
    for (int style = 0; style < styleCount; style += 5)
        for (const auto& plan : templatesForStyle ((Style) style))
            seed ("fuzz_form_plan", "plantilla" + juce::String (style) + plan.name, formPlanToText (plan));

    // Small banks of each zone rule, the stereo pairing among them.
    auto simple = cantabel::test::Sf2Builder::simple (400);
    auto data = simple.build();
    seed ("fuzz_soundfont", "simple.sf2", data.getData(), data.getSize());
    cantabel::test::Sf2Builder stereo;
    // L and R below take one half each of these 800 values, 0 to 400 and 400 to 800, at different
    // sample rates.
    stereo.sampleData.assign (800, 100);
    stereo.samples.push_back ({ "L", 0, 400, 10, 300, 44100, 60, 0, 1, 4 });
    stereo.samples.push_back ({ "R", 400, 800, 410, 700, 22050, 72, -20, 0, 2 });
    // Some values pack two bytes: 0 | (60 << 8) has low byte 0 and high byte 60, and 10 | (100 <<
    // 8) in the preset has 10 and 100.
    stereo.instruments.push_back ({ "st",
                                    { { { 54, 1 }, { 38, -2000 } },
                                      { { 43, 0 | (60 << 8) }, { 17, -500 }, { 53, 0 } },
                                      { { 43, 0 | (60 << 8) }, { 17, 500 }, { 53, 1 } } } });
    stereo.presets.push_back ({ "Estereo", 0, 0, { { { 48, 20 } }, { { 44, 10 | (100 << 8) }, { 41, 0 } } } });
    data = stereo.build();
    seed ("fuzz_soundfont", "estereo.sf2", data.getData(), data.getSize());

    std::printf ("%d seeds in %s\n", written, corpus.getFullPathName().toRawUTF8());
    // A run that wrote nothing ends with a failure code, so a calling script notices an unusable
    // folder.
    return written > 0 ? 0 : 1;
}
