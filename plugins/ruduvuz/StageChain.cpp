/*
 * Places a stereo signal on a virtual stage and adds a room to it: width, pan, a small delay
 * between the channels and a high shelf first, then early reflections and a feedback-delay reverb.
 * prepareStageChain must come first, as it sizes the delay lines. applyStageSettings turns
 * settings into nine gains and delays plus a width, which processStageChain approaches sample by
 * sample so that changes don't click. A new room type only raises a flag, and the next processed
 * block rebuilds the room. Settings and processing write the same chain without a lock, so their
 * calls must not overlap. The functions at the end derive seats, sends and tail lengths from part,
 * room class and library profile.
 */
#include "plugins/ruduvuz/StageChain.h"

#include "export/libdsp/PartFamilies.h"
#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace ruduvuz
{
namespace
{
// Lengths for a size factor of 1. They are all different so that the echoes of the eight lines
// don't fall together, and setRoomType scales them by the room size.
constexpr std::array<double, StageChain::feedbackLines> feedbackMs{ 31.7, 37.1, 41.1, 43.7, 47.9, 53.3, 59.3, 67.1 };
constexpr std::array<double, StageChain::reflectionTaps> leftTapMs{ 11, 19, 27, 36, 44, 53, 63, 74 };
constexpr std::array<double, StageChain::reflectionTaps> rightTapMs{ 13, 17, 30, 33, 47, 57, 67, 79 };
constexpr std::array<double, StageChain::allPassStages> allPassMs{ 4.77, 3.6, 12.73, 9.3 };
constexpr double placementDelayMs = 0.3;
constexpr double halfPi = 1.57079632679489661923;

// Rounds up so that a line sized with it is never too short: 0.3 ms at 48000 Hz is 14.4 samples
// and gives 15.
int samplesOf (double ms, double fs)
{
    return (int) std::ceil (ms * fs / 1000.0);
}

int roundedClamped (double samples, int low, int high)
{
    return (int) std::clamp ((long) std::lround (samples), (long) low, (long) high);
}

double tick (Biquad& f, double x)
{
    const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

int checkedRoomType (int roomType)
{
    return roomType >= 0 && roomType <= 2 ? roomType : 1;
}

void sizeLine (DelayLine& line, int length)
{
    // At least one sample is kept because behindWrite divides by the length.
    line.samples.assign ((size_t) std::max (length, 1), 0.0f);
    line.write = 0;
}

// Empties the reverb only. The reflections line keeps its samples, so sound already waiting there
// still reaches the new room after a change of type.
void clearRoomTail (StageChain& chain)
{
    for (auto& line : chain.feedback)
        line.clear();
    for (auto& line : chain.allPass)
        line.clear();
    chain.dampState.fill (0.0);
}

// Lines and delays for fs; the normalisation is left to the caller.
void sizeStageChain (StageChain& chain, double fs)
{
    chain.sampleRate = fs;
    // One-pole smoothing with a time constant of 30 ms: at 48000 Hz a gain covers about 63 % of
    // the way to its target in 1440 samples.
    chain.smoothing = 1.0 - std::exp (-1.0 / (0.03 * fs));
    sizeLine (chain.placementLeft, samplesOf (placementDelayMs, fs) + 4);
    sizeLine (chain.placementRight, samplesOf (placementDelayMs, fs) + 4);
    // With a size factor of 1.5 and a position of 1 either way, the longest reflection is 79 * 1.5
    // * 1.3 + 12 = 166.05 ms, which fits. Later delays are clamped to maxTap.
    chain.maxTap = samplesOf (193.05, fs) + 4;
    sizeLine (chain.reflections, chain.maxTap + 2);
    for (int j = 0; j < StageChain::allPassStages; ++j)
    {
        chain.allPassDelay[(size_t) j] = std::max (samplesOf (allPassMs[(size_t) j], fs), 1);
        sizeLine (chain.allPass[(size_t) j], chain.allPassDelay[(size_t) j] + 1);
    }
    // 100.65 ms is the longest feedback delay, 67.1 ms, times 1.5. A larger size factor would be
    // cut to the line's length.
    for (auto& line : chain.feedback)
        sizeLine (line, samplesOf (100.65, fs) + 2);
    // Values that no setting can produce, so the next computePlacementTargets designs both filters
    // for the new sample rate.
    chain.lastAirGain = -1e9;
    chain.lastLowCut = -1.0;
}

// Sends a single impulse through the reverb of each room type and returns the gain that brings its
// mean energy over both channels to 1, so that room types sound equally strong at the same send.
std::array<double, 3> measureTailNorms (double fs)
{
    StageChain chain;
    sizeStageChain (chain, fs);
    std::array<double, 3> norms{};
    for (int type = 0; type < 3; ++type)
    {
        setRoomType (chain, type);
        // Fixes the decay at the plain base time, whatever tail scale the settings hold;
        // computePlacementTargets corrects for the scale afterwards.
        setTailDecay (chain, roomBaseSeconds (type));
        // Twice the decay time takes the tail about 120 dB down, so what is cut off hardly counts.
        // Twelve seconds bounds the work for long rooms.
        const auto n = (long) (std::min (2.0 * roomBaseSeconds (type), 12.0) * fs);
        double energy = 0.0;
        for (long i = 0; i < n; ++i)
        {
            const auto tail = tickLateReverb (chain, i == 0 ? 1.0 : 0.0);
            energy += (tail[0] * tail[0] + tail[1] * tail[1]) / 2.0;
        }
        norms[(size_t) type] = energy > 0.0 ? 1.0 / std::sqrt (energy) : 0.0;
    }
    return norms;
}
} // namespace

void DelayLine::clear()
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    write = 0;
}

// Before a push, a distance of n gives the sample from n steps ago; after it, 1 is the newest
// sample. The remainder can be negative in C++, hence the correction: length 10, write 2 and
// distance 5 give -3, which becomes 7.
float DelayLine::behindWrite (int behind) const
{
    const int length = (int) samples.size();
    int at = (write - behind) % length;
    if (at < 0)
        at += length;
    return samples[(size_t) at];
}

void DelayLine::push (float x)
{
    samples[(size_t) write] = x;
    if (++write >= (int) samples.size())
        write = 0;
}

double roomBaseSeconds (int roomType)
{
    return roomProfileForType (checkedRoomType (roomType)).reverbSeconds;
}

double roomSizeFactor (int roomType)
{
    return roomProfileForType (checkedRoomType (roomType)).preDelayFactor;
}

// Share of the previous value kept by the low-pass inside each feedback line; a higher share makes
// the highs die sooner.
double roomDamping (int roomType)
{
    switch (checkedRoomType (roomType))
    {
    case 0:
        return 0.35;
    case 2:
        return 0.25;
    default:
        return 0.3;
    }
}

std::array<double, 3> roomTailNorms (double sampleRate)
{
    // Seconds of audio per rate: every instance of a session shares them.
    static std::mutex lock;
    static std::map<double, std::array<double, 3>> byRate;
    const double fs = designRate (sampleRate);
    {
        const std::scoped_lock held (lock);
        if (auto found = byRate.find (fs); found != byRate.end())
            return found->second;
    }
    // Measured outside the lock so that other rates don't wait for it. Two threads may then
    // measure the same rate, but they get equal results and emplace keeps the first. This is long
    // work, meant for preparation and not for the audio callback.
    const auto norms = measureTailNorms (fs);
    const std::scoped_lock held (lock);
    byRate.emplace (fs, norms);
    return norms;
}

void prepareStageChain (StageChain& chain, double sampleRate)
{
    const double fs = designRate (sampleRate);
    sizeStageChain (chain, fs);
    // The norms must be in place before the targets, because the tail gain is multiplied by them.
    chain.norm = roomTailNorms (fs);
    computePlacementTargets (chain);
    // The two flags leave the rest to the first block: it sets the room's lengths and taps, then
    // jumps straight to the targets instead of gliding from old values.
    chain.roomTypeChanged = true;
    chain.firstBlock = true;
    chain.placementLeft.clear();
    chain.placementRight.clear();
    chain.reflections.clear();
    clearRoomTail (chain);
    clearBiquadState (chain.airLeft);
    clearBiquadState (chain.airRight);
}

// The order matters: the decay gains are computed from the new lengths, and the pre-delay reads
// the new room type. The tail is emptied because samples stored for the old lengths would jump in
// time.
void setRoomType (StageChain& chain, int roomType)
{
    const int type = checkedRoomType (roomType);
    const double size = roomSizeFactor (type);
    for (int k = 0; k < StageChain::feedbackLines; ++k)
        chain.feedbackLength[(size_t) k] = roundedClamped (size * feedbackMs[(size_t) k] * chain.sampleRate / 1000.0, 1,
                                                           (int) chain.feedback[(size_t) k].samples.size() - 1);
    clearRoomTail (chain);
    chain.roomType = type;
    chain.damping = roomDamping (type);
    setTailDecay (chain, roomBaseSeconds (type) * chain.settings.tailScale);
    setPreDelay (chain);
}

void setTailDecay (StageChain& chain, double seconds)
{
    // Each pass loses just enough to be 60 dB down after the given time. For 2 s at 48000 Hz, a
    // line of 2299 samples gets 10^(-3 * 2299 / 96000), about 0.85. The floor of 0.1 s avoids a
    // division by zero.
    const double decaySamples = std::max (seconds, 0.1) * chain.sampleRate;
    for (int k = 0; k < StageChain::feedbackLines; ++k)
        chain.feedbackGain[(size_t) k] = std::pow (10.0, -3.0 * chain.feedbackLength[(size_t) k] / decaySamples);
}

void setPreDelay (StageChain& chain)
{
    const auto& s = chain.settings;
    const double size = roomSizeFactor (chain.roomType);
    // A given pre-delay wins, then the seat's depth, then this default. By depth it runs from 48
    // ms at the front to 7 ms at the back, times the room size.
    double ms = size * 18.0;
    if (s.preDelayMs >= 0.0)
        ms = s.preDelayMs;
    else if (s.placementOn)
        // Front seats wait longer for the tail.
        ms = size * (48.0 - 41.0 * std::clamp (s.depth, 0.0, 1.0));
    chain.preDelay = roundedClamped (ms * chain.sampleRate / 1000.0, 1, chain.maxTap);
}

void designEarlyReflections (StageChain& chain)
{
    const auto& s = chain.settings;
    const double size = roomSizeFactor (chain.roomType);
    const double p = s.placementOn ? s.position : s.imageCentre;
    const double depth = s.placementOn ? s.depth : 0.5;
    // The gap before the first reflection shrinks with depth, from 8 ms at the front to 2.4 ms at
    // the back for size 1.
    const double base = (1.0 - 0.7 * depth) * size * 8.0;
    const double perMs = chain.sampleRate / 1000.0;
    double energy = 0.0;
    for (int k = 0; k < StageChain::reflectionTaps; ++k)
    {
        const auto at = (size_t) k;
        // Each tap is 0.85 times the one before. A seat to the right brings the right channel's
        // reflections earlier and louder: at p = 0.5 the gains start at 0.8 left and 1.2 right,
        // and the left delays are stretched by 1.15.
        const double g = std::pow (0.85, k);
        chain.leftTapDelay[at] =
            roundedClamped ((size * leftTapMs[at] * (1.0 + 0.3 * p) + base) * perMs, 1, chain.maxTap);
        chain.rightTapDelay[at] =
            roundedClamped (((1.0 - 0.3 * p) * size * rightTapMs[at] + base) * perMs, 1, chain.maxTap);
        chain.leftTapGain[at] = (float) ((1.0 - 0.4 * p) * g);
        chain.rightTapGain[at] = (float) ((1.0 + 0.4 * p) * g);
        energy += ((double) chain.leftTapGain[at] * chain.leftTapGain[at] +
                   (double) chain.rightTapGain[at] * chain.rightTapGain[at]) /
                  2.0;
    }
    // Brings the mean energy of the two channels' taps to 1, so the position changes the pattern
    // but not the overall level of the reflections.
    const double scale = energy > 0.0 ? 1.0 / std::sqrt (energy) : 0.0;
    for (int k = 0; k < StageChain::reflectionTaps; ++k)
    {
        chain.leftTapGain[(size_t) k] = (float) (chain.leftTapGain[(size_t) k] * scale);
        chain.rightTapGain[(size_t) k] = (float) (chain.rightTapGain[(size_t) k] * scale);
    }
}

void applyStageSettings (StageChain& chain, const StageSettings& settings)
{
    chain.settings = settings;
    chain.settings.roomAmount = std::clamp (settings.roomAmount, 0.0, 1.0);
    chain.settings.tailScale = std::clamp (settings.tailScale, 0.25, 4.0);
    if (checkedRoomType (settings.roomType) != chain.roomType)
        chain.roomTypeChanged = true;
    // With a room change pending, the chain still has the old type's lengths, so this work is left
    // to processStageChain, which does it all after setRoomType.
    if (!chain.roomTypeChanged)
    {
        designEarlyReflections (chain);
        setTailDecay (chain, roomBaseSeconds (chain.roomType) * chain.settings.tailScale);
        setPreDelay (chain);
    }
    computePlacementTargets (chain);
}

void computePlacementTargets (StageChain& chain)
{
    const auto& s = chain.settings;
    auto& t = chain.targets;
    const double fs = chain.sampleRate;
    double b = 1.0, a = 0.0;
    if (s.placementOn)
    {
        // Never widened past the library's own width.
        b = std::clamp (s.width / std::max (s.imageWidth, 0.05), 0.0, 1.0);
        a = std::clamp (s.position - b * s.imageCentre, -1.0, 1.0);
    }
    const double theta = std::abs (a) * halfPi;
    const double c = std::cos (theta), sn = std::sin (theta);
    // Folding one channel into the other raises the power when both carry the same signal, by 1 +
    // sn for a mono source, and not at all when they are unrelated. The remaining width decides
    // how much of that is taken back.
    const double e = std::sqrt (1.0 + sn * std::clamp (1.0 - b * s.imageWidth, 0.0, 1.0));
    // t[0] to t[3] form a matrix: left from left and right, then right from left and right.
    // Panning right turns the left channel into the right one and leaves the right channel in
    // place; panning left mirrors this.
    if (a >= 0.0)
        t[0] = c, t[1] = 0.0, t[2] = sn, t[3] = 1.0;
    else
        t[0] = 1.0, t[1] = sn, t[2] = 0.0, t[3] = c;
    for (int k = 0; k < 4; ++k)
        t[(size_t) k] /= e;
    t[4] = b;
    // Only the channel away from the seat is delayed, by at most 0.3 ms: a pan of 0.5 at 48000 Hz
    // gives 7.2 samples on the far side.
    const double d = placementDelayMs / 1000.0 * fs * std::abs (a);
    t[5] = a > 0.0 ? d : 0.0;
    t[6] = a < 0.0 ? d : 0.0;

    const double air = s.placementOn ? -2.0 * s.depth : 0.0;
    if (air != chain.lastAirGain)
    {
        chain.lastAirGain = air;
        if (air == 0.0)
        {
            makePassThrough (chain.airLeft);
            makePassThrough (chain.airRight);
        }
        else
        {
            designHighShelf (chain.airLeft, fs, 8000.0, air);
            designHighShelf (chain.airRight, fs, 8000.0, air);
        }
    }

    double send = 0.0;
    if (s.roomOn)
    {
        const double r = s.placementOn ? s.depth : 0.5;
        // Depth 0.5 and amount 0.5 give a send of 0.275, and the direct gain below becomes about
        // 0.96. The limit of 0.8 leaves the direct sound at least 0.6.
        send = std::clamp ((0.5 * r + 0.3) * s.roomAmount, 0.0, 0.8);
    }
    // The room takes its energy from the direct sound.
    t[7] = std::sqrt (1.0 - send * send);
    // A library recording already carries its own early reflections.
    const double u = s.libraryFree ? 0.45 : 0.0;
    t[8] = std::sqrt (u) * send;
    // The shares 0.45 and 0.55 are of energy, hence the square roots. A longer tail holds energy
    // in proportion to its length, so the root of the scale keeps its loudness steady. The norm is
    // that of the requested type, even while the change is pending.
    t[9] = std::sqrt (1.0 - u) * send * chain.norm[(size_t) checkedRoomType (s.roomType)] /
           std::sqrt (std::max (s.tailScale, 0.25));

    const double lowCut = s.roomOn ? std::max (s.lowCutHz, 0.0) : 0.0;
    if (lowCut != chain.lastLowCut)
    {
        chain.lastLowCut = lowCut;
        if (lowCut <= 0.0)
            makePassThrough (chain.roomLowCut);
        else
            designHighPass (chain.roomLowCut, fs, lowCut, 0.70710678);
    }
}

std::array<double, 2> tickLateReverb (StageChain& chain, double input)
{
    double x = input;
    // Four all-pass stages smear the input in time without colouring its spectrum, so the feedback
    // lines receive a dense signal instead of a bare click.
    for (int j = 0; j < StageChain::allPassStages; ++j)
    {
        auto& line = chain.allPass[(size_t) j];
        const double d = line.behindWrite (chain.allPassDelay[(size_t) j]);
        const double w = x + 0.6 * d;
        line.push ((float) w);
        x = d - 0.6 * w;
    }
    std::array<double, StageChain::feedbackLines> a{};
    double left = 0.0, right = 0.0;
    for (int k = 0; k < StageChain::feedbackLines; ++k)
    {
        const auto at = (size_t) k;
        const double raw = chain.feedback[at].behindWrite (chain.feedbackLength[at]);
        // The damping has a gain of 1 at low frequencies, so feedbackGain alone sets their decay.
        // Even lines are heard on the left and odd ones on the right, before that gain.
        chain.dampState[at] = raw * (1.0 - chain.damping) + chain.damping * chain.dampState[at];
        a[at] = chain.dampState[at] * chain.feedbackGain[at];
        (k % 2 == 0 ? left : right) += chain.dampState[at];
    }
    // Three rounds of sums and differences mix all eight lines with each other. Scaled by 1 /
    // sqrt(8) the mix keeps the energy, so the loop can't grow by itself. All lines must be read
    // before the first push below.
    for (size_t h = 1; h < a.size(); h *= 2)
        for (size_t i = 0; i < a.size(); i += 2 * h)
            for (size_t j = i; j < i + h; ++j)
            {
                const double p = a[j], q = a[j + h];
                a[j] = p + q;
                a[j + h] = p - q;
            }
    const double mixScale = 1.0 / std::sqrt (8.0);
    for (size_t k = 0; k < a.size(); ++k)
        chain.feedback[k].push ((float) (a[k] * mixScale + x));
    return { left, right };
}

// Works in place on both buffers; a null buffer or n below 1 does nothing, and a pending room
// change then waits for the next real block.
void processStageChain (StageChain& chain, float* left, float* right, int n)
{
    if (left == nullptr || right == nullptr || n < 1)
        return;
    if (chain.roomTypeChanged)
    {
        setRoomType (chain, chain.settings.roomType);
        designEarlyReflections (chain);
        computePlacementTargets (chain);
        chain.roomTypeChanged = false;
    }
    auto& q = chain.current;
    const auto& t = chain.targets;
    if (chain.firstBlock)
    {
        chain.firstBlock = false;
        q = t;
    }
    // With both stages off the buffers are left alone, but only once the glide has ended;
    // returning earlier would cut the fade short and click.
    if (!chain.settings.placementOn && !chain.settings.roomOn)
    {
        bool converged = true;
        for (int k = 0; k < StageChain::targetCount; ++k)
            converged = converged && std::abs (q[(size_t) k] - t[(size_t) k]) <= 1e-6;
        if (converged)
            return;
    }
    // Reads go one sample further than the delay, so the limit keeps them inside the line.
    const int delayLimit = (int) chain.placementLeft.samples.size() - 2;
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < StageChain::targetCount; ++k)
            q[(size_t) k] += (t[(size_t) k] - q[(size_t) k]) * chain.smoothing;
        const double mid = ((double) left[i] + right[i]) / 2.0;
        const double side = ((double) left[i] - right[i]) / 2.0 * q[4];
        const double l = mid + side, r = mid - side;
        chain.placementLeft.push ((float) (q[0] * l + q[1] * r));
        chain.placementRight.push ((float) (q[2] * l + q[3] * r));
        const int delayLeft = std::clamp ((int) std::lround (q[5]), 0, delayLimit);
        const int delayRight = std::clamp ((int) std::lround (q[6]), 0, delayLimit);
        // The sample was pushed just above, so a distance of 1 means no delay.
        double dl = chain.placementLeft.behindWrite (delayLeft + 1);
        double dr = chain.placementRight.behindWrite (delayRight + 1);
        if (chain.lastAirGain != 0.0)
        {
            dl = tick (chain.airLeft, dl);
            dr = tick (chain.airRight, dr);
        }
        double outL = q[7] * dl, outR = q[7] * dr;
        // Below 1e-6, or -120 dB, the room can't be heard and its cost is saved. While the sends
        // fade out it keeps running.
        if (q[8] > 1e-6 || q[9] > 1e-6)
        {
            // The room hears the mono sum of the placed sound, and the low cut acts on both
            // reflections and tail because they read the same line.
            const double v = tick (chain.roomLowCut, (dl + dr) / 2.0);
            chain.reflections.push ((float) v);
            double reflL = 0.0, reflR = 0.0;
            for (int k = 0; k < StageChain::reflectionTaps; ++k)
            {
                const auto at = (size_t) k;
                reflL += chain.reflections.behindWrite (chain.leftTapDelay[at]) * (double) chain.leftTapGain[at];
                reflR += chain.reflections.behindWrite (chain.rightTapDelay[at]) * (double) chain.rightTapGain[at];
            }
            const auto tail = tickLateReverb (chain, chain.reflections.behindWrite (chain.preDelay));
            outL += q[8] * reflL + q[9] * tail[0];
            outR += q[8] * reflR + q[9] * tail[1];
        }
        left[i] = (float) outL;
        right[i] = (float) outR;
    }
}

StagePosition stagePositionForRoom (int part, int roomClass)
{
    auto seat = partStagePosition (part);
    // In class 3, part 8 and parts 24 to 35 never sit deeper than 0.5; roomSendFactorForRoomClass
    // halves the send of the same parts. Class 1 draws every seat inwards, so x = 0.5 becomes 0.3.
    if (roomClass == 3 && (part == 8 || (part >= 24 && part <= 35)))
        seat.depth = std::min (seat.depth, 0.5);
    if (roomClass == 1)
    {
        seat.x *= 0.6;
        seat.width *= 0.7;
    }
    return seat;
}

double roomSendFactorForRoomClass (int part, int roomClass)
{
    return roomClass == 3 && (part == 8 || (part >= 24 && part <= 35)) ? 0.5 : 1.0;
}

double tailFactorForRoomClass (int roomClass, bool shortOrLayer)
{
    // Checked first, so short or layer tracks keep their tail in every room class.
    if (shortOrLayer)
        return 1.0;
    if (roomClass == 2)
        return 1.2;
    if (roomClass == 3)
        return 1.45;
    return 1.0;
}

bool isWithoutLibrary (int profile)
{
    // Any number other than 1 and 2 counts as no library, including unknown ones.
    return profile != 1 && profile != 2;
}

double roomSendForLibrary (int profile, int track)
{
    // No track, or one outside the three variants of 45 parts, gets the full send.
    if (track < 0 || track >= 135)
        return 1.0;
    const int part = track % 45;
    const bool secondary = track >= 45;
    const int family = partMixFamily (part);
    const bool low = part == 7 || part == 15 || part == 17;
    if (isWithoutLibrary (profile))
    {
        // Without a library, a low part on a second or third variant in families 0 to 2 gets 0.5 *
        // 0.5 = 0.25.
        double send = part == 8 ? 0.3 : low ? 0.5 : 1.0;
        if (secondary && family >= 0 && family <= 2)
            send *= 0.5;
        return send;
    }
    // Library profiles get much smaller sends. A low part of family 0 on a secondary track with
    // profile 2 gets 0.12 * 0.5 * 0.75 = 0.045. Part 8 is settled before its family is looked at.
    const double c = profile == 1 ? 1.0 : 0.75;
    if (part == 8)
        return 0.1 * c;
    const double x = low ? 0.5 : 1.0;
    switch (family)
    {
    case 0:
    case 2:
        return (secondary ? 0.12 : 0.2) * x * c;
    case 1:
        return (secondary ? 0.18 : 0.3) * x * c;
    case 3:
        return 0.2 * c;
    case 4:
        return 0.1 * c;
    default:
        return 0.3 * c;
    }
}
} // namespace ruduvuz
