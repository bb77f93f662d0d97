/*
 * Picks the voice that gives way when none is free, and returns the pitch wheels to centre. The
 * steal scans the voice list in place: a first pass finds the lowest and highest notes still held,
 * then oldest runs once per preference until one yields a voice. Both methods take the
 * synthesiser's lock, which is re-entrant, so a caller that already holds it does not deadlock.
 */
#include "sound/libsound/OrchestraSynthesiser.h"

namespace tembrel
{
void OrchestraSynthesiser::centrePitchWheels()
{
    // 8192 is the middle of the wheel's 0 to 16383. Going through handleMidiEvent also updates the
    // value the framework keeps for each channel.
    const juce::ScopedLock sl (lock);
    for (int channel = 1; channel <= 16; ++channel)
        handleMidiEvent (juce::MidiMessage::pitchWheel (channel, 8192));
}

juce::SynthesiserVoice* OrchestraSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int,
                                                                int midiNoteNumber) const
{
    // Same preferences as the framework: the same note, then the oldest
    // released voice, then the oldest pedal-held one, then the oldest that
    // is neither the lowest nor the highest held note.
    const juce::ScopedLock sl (lock);
    const int count = voices.size();
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    for (int i = 0; i < count; ++i)
    {
        auto* v = voices.getUnchecked (i);
        if (!v->canPlaySound (sound) || v->isPlayingButReleased())
            continue;
        const int note = v->getCurrentlyPlayingNote();
        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = v;
        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = v;
    }
    // With one held note both pointers name the same voice; dropping top leaves it protected as
    // low.
    if (low == top)
        top = nullptr;

    auto oldest = [&] (auto&& accept) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* best = nullptr;
        for (int i = 0; i < count; ++i)
        {
            auto* v = voices.getUnchecked (i);
            if (v->canPlaySound (sound) && accept (v) && (best == nullptr || v->wasStartedBefore (*best)))
                best = v;
        }
        return best;
    };

    if (auto* v = oldest ([&] (auto* c) { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldest ([] (auto* c) { return c->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldest ([] (auto* c) { return !c->isKeyDown(); }))
        return v;
    if (auto* v = oldest ([&] (auto* c) { return c != low && c != top; }))
        return v;
    // top is offered before low, so the bass note outlasts it.
    if (top != nullptr)
        return top;
    if (low != nullptr)
        return low;
    return oldest ([] (auto*) { return true; });
}
} // namespace tembrel
