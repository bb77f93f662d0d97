/*
 * Turns the downloader's numbers into a status line in the instrument's language, and typed
 * characters into MIDI notes.
 */
#include "plugins/instrument/InstrumentStatus.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "sound/libsound/DownloadStatusText.h"

namespace mirelune
{
juce::String instrumentBankStatusText (int state, int error, int64_t bytesDone, int64_t bytesTotal, double progress)
{
    return tembrel::downloadStatusText (state, error, bytesDone, bytesTotal, progress, &tr);
}

int computerKeyNote (juce::juce_wchar key, int octave)
{
    // The position is the semitone above C: "k" is 12, so at octave 4 it gives 12 + 48 + 12 = 72.
    static const char* const keys = "awsedftgyhujkolp";
    const auto lower = juce::CharacterFunctions::toLowerCase (key);
    for (int semitone = 0; keys[semitone] != 0; ++semitone)
        if (lower == (juce::juce_wchar) keys[semitone])
            return juce::jlimit (0, 127, semitone + octave * 12 + 12);
    return -1;
}
} // namespace mirelune
