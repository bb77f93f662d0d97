/*
 * Turns an articulation code or a note's length into the release, attack, vibrato, tremolo and
 * glide values a note starts with. Both apply functions reset the record first, so nothing of the
 * previous articulation lingers, then store what differs. The stores are relaxed: each value
 * arrives whole, but a thread reading in between may see reset values or a mix.
 */
#include "sound/libsound/PartVoiceParams.h"

#include "model/libsound/ArticulationCode.h"

#include <algorithm>

void resetVoiceParams (PartVoiceParams& p)
{
    // The phases stay as they are too, not just the rates.
    p.releaseScale.store (1.0f, std::memory_order_relaxed);
    p.vibratoDepth.store (0.0f, std::memory_order_relaxed);
    p.tremoloDepth.store (0.0f, std::memory_order_relaxed);
    p.glideTime.store (0.0f, std::memory_order_relaxed);
    p.attackSpeed.store (1.0f, std::memory_order_relaxed);
    p.tuningCents.store (0.0f, std::memory_order_relaxed);
}

void applyArticulationCode (PartVoiceParams& p, int code)
{
    resetVoiceParams (p);
    switch (code)
    {
    case articulationStaccato:
        p.releaseScale.store (0.28f, std::memory_order_relaxed);
        break;
    case articulationLegato:
        p.releaseScale.store (1.7f, std::memory_order_relaxed);
        break;
    case articulationTremolo:
        p.tremoloDepth.store (0.35f, std::memory_order_relaxed);
        p.tremoloRate.store (5.5f, std::memory_order_relaxed);
        break;
    case articulationVibrato:
        p.vibratoDepth.store (22.0f, std::memory_order_relaxed);
        p.vibratoRate.store (5.4f, std::memory_order_relaxed);
        break;
    case articulationPortamento:
        p.glideTime.store (0.09f, std::memory_order_relaxed);
        break;
    case articulationMarcato:
        p.releaseScale.store (0.55f, std::memory_order_relaxed);
        p.attackSpeed.store (2.4f, std::memory_order_relaxed);
        break;
    // A code without a case keeps the plain reset values.
    default:
        break;
    }
}

void applyLengthArticulation (PartVoiceParams& p, double seconds)
{
    seconds = std::max (seconds, 0.005);
    float release = 1.45f;
    float attack = 0.85f;
    // The bands exclude their upper bound: 0.15 s gives release 0.55 and attack 1.2, while 0.7 s
    // keeps the starting 1.45 and 0.85.
    if (seconds < 0.11)
    {
        release = 0.25f;
        attack = 1.6f;
    }
    else if (seconds < 0.24)
    {
        release = 0.55f;
        attack = 1.2f;
    }
    else if (seconds < 0.7)
    {
        release = 1.0f;
        attack = 1.0f;
    }
    resetVoiceParams (p);
    p.releaseScale.store (release, std::memory_order_relaxed);
    p.attackSpeed.store (attack, std::memory_order_relaxed);
}
