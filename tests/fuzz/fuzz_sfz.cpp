// An SFZ text as the reader preprocesses and parses it: includes (of
// itself too), defines, headers and opcodes, with the caps made small so
// that fan-outs end quickly.
#include "FuzzSupport.h"

#include "sound/libsound/SfzText.h"

#include <cmath>

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    const auto file = writeScratch ("entrada.sfz", data, size);
    tembrel::SfzTextLimits limits;
    limits.maxFileBytes = 1 << 20;
    limits.maxTotalBytes = 1 << 20;

    tembrel::SfzPathResolver paths (file.getParentDirectory());
    tembrel::SfzDefineTable defines;
    tembrel::SfzPreprocess context (paths, limits);
    const auto text = tembrel::preprocessSfz (file, defines, 0, context);
    // With the cap at 1 << 20 this admits 1048576 + 262144 = 1310720, so the merged text may pass
    // its cap by a quarter at most.
    check (text.size() <= limits.maxTotalBytes + limits.maxTotalBytes / 4, "the merged text stays near its cap");
    // The counter lives in the context, so it is read after preprocessSfz has run. The cast comes
    // before the multiplication, which is thus done in 64 bits: 1048576 * 8 = 8388608.
    check (context.work <= (uint64_t) limits.maxTotalBytes * 8, "the define scan stays within its cap");

    // The same file is read again from disk, now through to its regions, with the same path
    // resolver and the same small caps.
    for (const auto& r : tembrel::readSfzFile (file, paths, limits))
    {
        const auto& z = r.zone;
        // The high key is held to 127 and the low key to the high one, which bounds both.
        check (z.lowKey <= z.highKey && z.highKey <= 127 && z.rootKey <= 127, "key range in order");
        check (z.lowVelocity <= z.highVelocity && z.highVelocity <= 127, "velocity range in order");
        check (std::isfinite (z.attenuation) && std::isfinite (z.pan) && std::isfinite (z.keyTracking) &&
                   std::isfinite (z.sustain),
               "finite gains and pitch");
        check (z.coarseTune >= -127 && z.coarseTune <= 127 && z.fineTune >= -9600 && z.fineTune <= 9600,
               "tuning in range");
        check (z.release >= 0.015f && z.release <= 100.0f && z.attack >= 0.0f && z.attack <= 100.0f,
               "envelope in range");
        // An end or loop point may be -1, but the offset may not.
        check (r.offset >= 0 && r.end >= -1 && r.loopStart >= -1 && r.loopEnd >= -1, "sample points in range");
        check (r.sampleFile != juce::File(), "a sample file");
    }
    return 0;
}
