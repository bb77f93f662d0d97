#pragma once

// Runs one of the tests/data checkers (Debian's python3, mido) on a MIDI file
// against a JSON spec written beside it.

#include <juce_core/juce_core.h>

#include <string>

namespace cantabel::test
{
inline juce::File testDataFile (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile (name);
}

// Empty when the checker passes; its output otherwise.
inline std::string runPieceCheck (const char* script, const juce::File& midi, const juce::var& spec,
                                  const juce::File& folder)
{
    const auto specFile = folder.getChildFile ("spec.json");
    specFile.replaceWithText (juce::JSON::toString (spec));
    juce::ChildProcess python;
    if (!python.start (juce::StringArray{ "/usr/bin/python3", testDataFile (script).getFullPathName(),
                                          midi.getFullPathName(), specFile.getFullPathName() }))
        return "python did not start";
    const auto out = python.readAllProcessOutput().toStdString();
    python.waitForProcessToFinish (60000);
    return python.getExitCode() == 0 ? "" : out;
}
} // namespace cantabel::test
