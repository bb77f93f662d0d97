#pragma once

// A stereo RMS compressor with smoothed gain reduction. Audio thread only.
struct CompressorSettings
{
    bool on = false;
    double threshold = 0.0; // dB on the scale 10 log10 (mean square)
    double ratio = 2.0;     // below 1 counts as 1
    double attack = 20.0;   // ms
    double release = 150.0; // ms
    double maximum = 3.0;   // dB of reduction at most
    double window = 5.0;    // ms, the level detector's time constant

    bool operator== (const CompressorSettings&) const = default;
};

struct Compressor
{
    double sampleRate = 48000.0;
    CompressorSettings settings;
    double detector = 0.0, attack = 0.0, release = 0.0;
    double meanSquare = 0.0;
    double reduction = 0.0; // dB, published by the meter
};

void setCompressorParams (Compressor& compressor, const CompressorSettings& settings);
void prepareCompressor (Compressor& compressor, double sampleRate);
// When levels is given and the compressor is on, levels[i] receives the
// detector's level over the threshold in dB at sample i.
void compressBlock (Compressor& compressor, float* left, float* right, int n, double* levels = nullptr);
// The meter's compressor for a track: on for brass, timpani and percussion
// with a sample library (profile 1 or 2), threshold 6 dB above level.
CompressorSettings trackCompressorSettings (int profile, int track, double levelDb);
