#pragma once

#include <array>
#include <vector>

// 31 constant-peak-gain band-pass filters per channel, bands 19.7 Hz to
// 20.2 kHz, centre of band k = 1000 * 2^((k - 17) / 3).
constexpr int bankBandCount = 31;
// The 28 bands of levels, masking and loudness, 25 Hz to 12.5 kHz; band i is
// band i + 1 of the bank.
constexpr int levelBandCount = 28;

using BandArray = std::array<double, bankBandCount>;

struct ThirdOctaveBank
{
    struct Band
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    using Channel = std::array<Band, bankBandCount>;

    double sampleRate = 48000.0;
    std::vector<Channel> channels;
};

double bankBandCentre (int band);
double thirdOctaveCentre (int band);
// The Spanish name of a level band ("31,5 Hz", "1 kHz"); "" outside 0..27.
const char* thirdOctaveBandName (int band);

void initThirdOctaveBank (ThirdOctaveBank& bank, double sampleRate, int channelCount);
void clearBandStates (ThirdOctaveBank& bank);
// out[k] = the sum over the channels of band k's mean square over n samples.
// Channels past those prepared are ignored.
void thirdOctaveEnergies (ThirdOctaveBank& bank, const float* const* channels, int channelCount, int n, BandArray& out);
void fillBandArray (BandArray& bands, double value = 0.0);
