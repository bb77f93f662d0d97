#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct BlockEvent
{
    juce::MidiMessage message;
    int32_t samplePosition = 0;
    int32_t part = 0;
    int32_t sequence = 0;
    // Length of the note a note-on starts, when the playback list knows it.
    float noteSeconds = 0.0f;
};

struct CaptureEvent
{
    int32_t tick = 0;
    int32_t note = 0;
    int32_t velocity = 0;
    bool noteOn = false;
};

// MIDI channel that labels a part's events: part + 1, at most 16.
inline int partChannel (int part)
{
    return part < 0 ? 1 : juce::jmin (16, part + 1);
}
