// The host's saved state: a value tree of type "Redivivi".
#include "plugins/redivivi/RediviviProcessor.h"

#include "model/libbase/PluginStateTree.h"
#include "model/libbase/StoredValues.h"

#include <cmath>
#include <limits>

namespace
{
// Written on saving and checked on loading: with another name here, states already saved would be
// refused.
const juce::Identifier rediviviType ("Redivivi");

// What a measurement can give, or the "none" a saved gain or phons may hold.
bool inRangeOrNone (double v, double low, double high)
{
    // The exact comparison holds because -1000 is written as "-1000.00" and reads back as the same
    // number.
    return std::isfinite (v) && ((v >= low && v <= high) || v == (double) RediviviProcessor::none);
}

bool isNumber (const juce::String& text)
{
    // Filters characters only: "nan" and "inf" fail here, while "1-2" passes and is left to the
    // conversion, whose failure becomes NaN.
    return text.isNotEmpty() && text.containsOnly ("+-.0123456789eE");
}

juce::String formatEntry (int track, float lufs, float phons, float gain)
{
    // Track 12 at -23.5 LUFS, 78.2 phons and a gain of -1.5 dB gives "12:-23.50:78.20:-1.50".
    return juce::String (track) + ":" + juce::String ((double) lufs, 2) + ":" + juce::String ((double) phons, 2) + ":" +
           juce::String ((double) gain, 2);
}
} // namespace

void RediviviProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::StringArray entries;
    for (int t = 0; t < trackCount; ++t)
    {
        const float lufs = trackLufs[(size_t) t].load();
        // Unmeasured tracks are left out, so loading the text does not touch them.
        if (lufs > -500.0f)
            entries.add (formatEntry (t, lufs, trackPhons[(size_t) t].load(), trackGain[(size_t) t].load()));
    }
    juce::ValueTree tree (rediviviType);
    tree.setProperty ("nivelEscucha", (double) listeningLevel.load(), nullptr);
    tree.setProperty ("medidas", entries.joinIntoString (","), nullptr);
    // Track numbers depend on this stride, so it is saved with them to let a later load renumber
    // them.
    tree.setProperty ("pasoClaves", meterPartCount, nullptr);
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

// A bad tree is refused whole before anything changes; after that, each bad entry is skipped on
// its own. Tracks without a valid entry keep their present values, and of two entries for one
// track the last wins.
void RediviviProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto tree = readWholeStateTree (data, (size_t) sizeInBytes);
    // Another plug-in's tree or a cut-off one would wipe the results.
    if (!tree.isValid() || !tree.hasType (rediviviType))
        return;
    block();
    listeningLevel.exchange ((float) juce::jlimit (80.0, 120.0, numberOr (tree, "nivelEscucha", 103.0)));
    // A state without the stride is read as 36. Limiting the value before the cast keeps it within
    // int64_t.
    const int64_t step = (int64_t) juce::jlimit (-1.0e9, 1.0e9, std::trunc (numberOr (tree, "pasoClaves", 36.0)));

    juce::StringArray entries;
    entries.addTokens (tree.getProperty ("medidas").toString(), ",", {});
    for (const auto& entry : entries)
    {
        juce::StringArray fields;
        fields.addTokens (entry, ":", {});
        fields.trim();
        // Three fields are an entry without a gain, which then becomes none.
        if ((fields.size() != 3 && fields.size() != 4) || !fields[0].containsOnly ("-0123456789") ||
            !isNumber (fields[1]) || !isNumber (fields[2]) || (fields.size() == 4 && !isNumber (fields[3])))
            continue;
        int64_t h = fields[0].getLargeIntValue();
        // This bound also keeps the multiplication below from overflowing.
        if (h > INT32_MAX)
            continue;
        // Moves a track number from the saved stride to the present one. If meterPartCount is 45
        // and the stride 36, track 40 is part 4 of the second group and becomes 4 + 1 * 45 = 49.
        // The test for a positive stride prevents a division by zero.
        if (h >= 0 && step > 0 && step != meterPartCount)
            h = h % step + h / step * meterPartCount;
        if (h < 0 || h >= trackCount)
            continue;
        const auto number = [] (const juce::String& text)
        { return doubleFromStoredText (text).value_or (std::numeric_limits<double>::quiet_NaN()); };
        const double lufs = number (fields[1]);
        const double phons = number (fields[2]);
        const double gain = fields.size() == 4 ? number (fields[3]) : (double) none;
        if (!(std::isfinite (lufs) && lufs >= -201.0 && lufs <= 20.0) || !inRangeOrNone (phons, 0.0, 200.0) ||
            !inRangeOrNone (gain, -24.0, 24.0))
            continue;
        trackLufs[(size_t) h].exchange ((float) lufs);
        trackPhons[(size_t) h].exchange ((float) phons);
        trackGain[(size_t) h].exchange ((float) gain);
    }
    // Raised after the stores, so whoever sees the new count finds the loaded values.
    resultCounter.fetch_add (1);
    publishCalibration();
}
