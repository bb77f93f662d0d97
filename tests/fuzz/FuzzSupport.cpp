/*
 * Gives the fuzz targets a private home folder, two long-lived processors, and checks that turn a
 * broken property into an abort. A target loads its input into the first processor and
 * checkProjectInRange tests the values it then holds. checkProjectRoundTrip writes the project as
 * text, loads that text into the second processor and compares what that one writes. Both
 * processors are reached through isolate(), so the environment is redirected before either
 * constructor runs. They live until the process exits, so the state one input leaves is still
 * there for the next.
 */
#include "FuzzSupport.h"

#include "model/ProjectState.h"
#include "model/ProjectXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace cantabel::fuzz
{
namespace
{
juce::File scratchFolder()
{
    static const juce::File folder = []
    {
        const char* given = std::getenv ("CANTABEL_FUZZ_SCRATCH");
        const char* base = given != nullptr ? given : juce::File ("/dev/shm").isDirectory() ? "/dev/shm" : "/tmp";
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and
        // not a literal.
        std::string pattern = std::string (base) + "/cantabel-fuzz-XXXXXX";
        const char* made = ::mkdtemp (pattern.data());
        return juce::File (juce::String (made != nullptr ? made : "/tmp"));
    }();
    return folder;
}

// An empty list passes. A note needs a length of at least 1, so one that starts and ends on the
// same tick fails.
bool notesInRange (const NoteList& notes)
{
    for (const auto& n : notes)
        if (n.pitch < 0 || n.pitch > 127 || n.velocity < 0 || n.velocity > 127 || n.start < 0 || n.length < 1)
            return false;
    return true;
}
} // namespace

void fail (const char* what)
{
    std::fprintf (stderr, "property broken: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

void isolate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // This first use of scratchFolder() also fixes the order at exit: its static is complete
    // before the atexit handler is registered, so it still exists when the handler runs.
    const auto home = scratchFolder().getChildFile ("home");
    home.getChildFile ("data").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_DIRS", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("MIRELUNE_SIN_DESCARGADOS", "1", 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    ::setenv ("LC_ALL", "es_ES.UTF-8", 1);
    // The scratch folder goes with the process, whichever way it ends.
    std::atexit ([] { scratchFolder().deleteRecursively(); });
    // Static, so the message manager outlives this call. It is built after the variables are set,
    // and after the atexit registration, so it is torn down before the folder is deleted.
    static juce::ScopedJuceInitialiser_GUI messages;
}

CantabelProcessor& processor()
{
    isolate();
    // Built after isolate() has finished, so at exit it is destroyed before the message manager it
    // depends on.
    static auto p = std::make_unique<CantabelProcessor>();
    return *p;
}

CantabelProcessor& reader()
{
    isolate();
    static auto p = std::make_unique<CantabelProcessor>();
    return *p;
}

juce::String projectXml (CantabelProcessor& p)
{
    return projectXmlText (writeProjectState (p));
}

juce::File scratchFile (const char* name)
{
    return scratchFolder().getChildFile (name);
}

// The whole file is replaced, so a short input keeps no tail of a longer one before it. With size
// 0 JUCE deletes the file, and the reader then meets a missing file.
juce::File writeScratch (const char* name, const uint8_t* data, size_t size)
{
    const auto file = scratchFile (name);
    file.replaceWithData (data, size);
    return file;
}

void checkProjectInRange (CantabelProcessor& p)
{
    check (p.style >= 0 && p.style <= 22, "style in 0..22");
    check (p.tempo >= 40 && p.tempo <= 240, "tempo in 40..240");
    check (p.key >= -1 && p.key <= 11, "key in -1..11");
    check (p.textureTarget >= -1 && p.textureTarget <= 2, "texture in -1..2");
    check (p.midiInputTrack.load() >= 0 && p.midiInputTrack.load() < partCount, "MIDI input part in range");
    // The upper bound follows the list: with two variations, index 2 already fails.
    check (p.activeVariation >= -1 && p.activeVariation < p.variations.size(), "active variation in range");
    check (p.parts.empty() || (int) p.parts.size() == partCount, "no parts yet, or 45");
    check (notesInRange (p.melody.notes), "melody notes in range");
    for (const auto& notes : p.parts)
        check (notesInRange (notes), "part notes in range");
    for (const auto& track : p.importedParts)
        check (notesInRange (track.notes), "imported notes in range");
    check (p.melody.ppq > 0 && p.melody.timeNum >= 1 && p.melody.timeDen >= 1, "melody time base");
    for (const auto& row : p.percussionMap.notes)
        for (const int note : row)
            check (note >= -1 && note <= 127, "percussion map notes in -1..127");
    // A metre of 0 passes here, unlike the melody's time signature above, whose two numbers start
    // at 1.
    for (const auto& s : p.formEdit.sections)
        check (s.bars >= 1 && s.meterNum >= 0 && s.meterNum <= 32 && s.meterDen >= 0 && s.meterDen <= 32,
               "edited form sections in range");
    check (p.bounce.equilibrio.size() == (size_t) trackCount, "one level per track");
    for (int part = 0; part < partCount; ++part)
    {
        check (p.sampler.partArticulation (part) >= 0 && p.sampler.partArticulation (part) <= 7,
               "articulation in 0..7");
        // A NaN gain fails too, since both comparisons are false for it.
        check (p.sampler.partGain (part) >= 0.0f && p.sampler.partGain (part) <= 2.0f, "gain in 0..2");
    }
}

namespace
{
juce::String readBack (const juce::String& written)
{
    const auto xml = parseProjectXml (written);
    // Has to come before the dereference below: text the parser refuses gives a null pointer.
    check (xml != nullptr, "the written project passes the screening");
    auto& second = reader();
    readProjectState (second, juce::ValueTree::fromXml (*xml));
    return projectXml (second);
}

void checkSame (const juce::String& written, const juce::String& again)
{
    if (again == written)
        return;
    // Where the two texts part, to tell a broken read from a broken write.
    const auto a = written.toStdString(), b = again.toStdString();
    // Finds the first differing byte. When one text is the start of the other, this stops at the
    // shorter length, which substr still accepts.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    // Starts the excerpt up to 120 bytes before the difference: at 500 it shows bytes 380 to 619,
    // at 50 it starts from 0. The test keeps the unsigned subtraction from wrapping.
    const size_t from = at > 120 ? at - 120 : 0;
    std::fprintf (stderr, "written: ...%s...\nread back: ...%s...\n", a.substr (from, 240).c_str(),
                  b.substr (from, 240).c_str());
    fail ("a project read back writes the same text");
}
} // namespace

void checkProjectRoundTrip (CantabelProcessor& p, bool stateFromARead)
{
    const auto written = projectXml (p);
    const auto once = readBack (written);
    if (stateFromARead)
        checkSame (written, once);
    else
        checkSame (once, readBack (once));
}
} // namespace cantabel::fuzz
