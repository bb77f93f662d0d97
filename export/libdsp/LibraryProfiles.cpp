/*
 * Answers delay and reverb timing questions for an export track from fixed tables. A track number
 * splits into a variant and a part; variant 0 takes the long-note figures and the other two the
 * short-note ones. Delays go by the part's mix family, while timings have a row per part. A
 * profile other than 1 or 2 has no delay and gets timings from a general rule instead of the rows.
 */
#include "export/libdsp/LibraryProfiles.h"

#include "export/libdsp/PartFamilies.h"

namespace
{
constexpr int tracks = 135;
constexpr int parts = 45;

bool hasLibrary (int profile)
{
    return profile == 1 || profile == 2;
}

struct TimingRow
{
    TrackTiming longTrack;
    TrackTiming shortTrack;
};

TimingRow libraryTimingRow (int part)
{
    switch (part)
    {
    case 0:
    case 1:
    case 2:
    case 18:
    case 19:
        return { { 1.0, 18, 200 }, { 0.65, 18, 200 } };
    case 3:
    case 20:
        return { { 0.9, 18, 120 }, { 0.6, 18, 120 } };
    case 4:
    case 44:
        return { { 1.0, 12, 120 }, { 1.0, 12, 120 } };
    case 5:
        return { { 0.9, 15, 200 }, { 0.6, 15, 200 } };
    case 6:
        return { { 0.85, 12, 150 }, { 0.55, 12, 150 } };
    case 7:
        return { { 0.7, 10, 180 }, { 0.7, 10, 180 } };
    case 8:
        return { { 0.8, 5, 150 }, { 0.8, 5, 150 } };
    case 9:
    case 21:
        return { { 1.1, 12, 150 }, { 1.1, 12, 150 } };
    case 10:
        return { { 0.9, 15, 120 }, { 0.9, 15, 120 } };
    case 11:
    case 12:
    case 13:
        return { { 1.15, 25, 150 }, { 0.65, 20, 200 } };
    case 14:
        return { { 1.0, 25, 120 }, { 0.6, 15, 150 } };
    case 15:
        return { { 0.6, 20, 180 }, { 0.5, 10, 200 } };
    case 17:
        return { { 0.75, 15, 150 }, { 0.75, 15, 150 } };
    case 24:
        return { { 0.7, 5, 200 }, { 0.7, 5, 200 } };
    case 35:
        return { { 1.2, 5, 60 }, { 1.2, 5, 60 } };
    default:
        break;
    }
    if (part >= 25 && part <= 34)
        return { { 1.0, 5, 250 }, { 1.0, 5, 250 } };
    // Parts without a row, such as 16, 22 and 36 to 43, get a neutral timing: full tail, the
    // room's own pre-delay and no low cut.
    return { { 1.0, -1, 0 }, { 1.0, -1, 0 } };
}
} // namespace

const char* libraryProfileName (int profile)
{
    if (profile == 1)
        return "BBC Symphony Orchestra Core";
    if (profile == 2)
        return "Musio (CineStrings, CineBrass, CineWinds)";
    return "Ninguno";
}

double libraryTrackDelayMs (int profile, int track)
{
    if (!hasLibrary (profile) || track < 0 || track >= tracks)
        return 0.0;
    // Track 92 is variant 2, part 2, so with profile 1 it takes the short woodwind delay of 25 ms;
    // track 2 is the long variant of the same part and takes 50 ms.
    const int variant = track / parts;
    const int part = track % parts;
    const bool longTrack = variant == 0;
    switch (partMixFamily (part))
    {
    case 0:
        return profile == 2 ? (longTrack ? 55.0 : 20.0) : (longTrack ? 50.0 : 30.0);
    case 1:
        if (profile == 2)
            return longTrack ? 45.0 : 20.0;
        return longTrack && (part == 2 || part == 20) ? 50.0 : 25.0;
    case 2:
        return profile == 2 ? (longTrack ? 45.0 : 20.0) : 25.0;
    default:
        return 0.0;
    }
}

TrackTiming libraryTrackTiming (int profile, int track)
{
    if (track < 0 || track >= tracks)
        return { 1.0, -1, 0 };
    const int variant = track / parts;
    const int part = track % parts;
    if (hasLibrary (profile))
    {
        const auto row = libraryTimingRow (part);
        return variant == 0 ? row.longTrack : row.shortTrack;
    }
    const auto family = partMixFamily (part);
    // Without a library, only short tracks of strings, woodwinds and brass lose tail. Track 52 is
    // variant 1, part 7: tail 0.65 and a low cut at 150 Hz.
    const double tail = variant > 0 && family >= 0 && family <= 2 ? 0.65 : 1.0;
    const double lowCut = part == 7 || part == 15 || part == 17 ? 150.0 : 0.0;
    return { tail, -1.0, lowCut };
}
