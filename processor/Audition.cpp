/*
 * Maps the requested note to its sounding note and hands it to the audio thread through atomics.
 */
#include "processor/CantabelProcessor.h"

void CantabelProcessor::auditionNote (int note, int velocity, int part)
{
    const PercussionMap map = copyPercussionMap();
    const int sounding = percussionSoundNote (map, part, note, percussionSounds());
    auditionNoteNumber.exchange (juce::jlimit (0, 127, sounding));
    auditionVelocity.exchange (juce::jlimit (1, 127, velocity));
    auditionPart.exchange (clampPart (part));
    // Raised last, after note, velocity and part are stored.
    auditionPending.exchange (true);
}
