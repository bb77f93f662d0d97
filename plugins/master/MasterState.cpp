// The plug-in state: a small value tree of type "Master".
#include "plugins/master/MasterProcessor.h"

#include "model/libbase/PluginStateTree.h"
#include "model/libbase/StoredValues.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier masterType ("Master");
} // namespace

namespace
{
// A gain as "nivelado" writes it, two decimals; reading rounds the same way,
// so that what was read is written back as it was read. Adding 0 turns a
// rounded -0 into 0.
double asWritten (double gain)
{
    return std::round (gain * 100.0) / 100.0 + 0.0;
}
} // namespace

juce::String formatBarGains (const std::array<std::atomic<float>, MasterProcessor::barCount>& gains)
{
    // Up to the last gain written as something other than 0.00: a smaller
    // one would be read back as 0 and the next save would drop it.
    int last = -1;
    for (int i = 0; i < MasterProcessor::barCount; ++i)
        if (asWritten ((double) gains[(size_t) i].load()) != 0.0)
            last = i;
    juce::StringArray values;
    for (int i = 0; i <= last; ++i)
        values.add (juce::String (asWritten ((double) gains[(size_t) i].load()), 2));
    return values.joinIntoString (",");
}

void parseBarGains (const juce::String& text, std::array<std::atomic<float>, MasterProcessor::barCount>& gains)
{
    juce::StringArray values;
    if (text.isNotEmpty())
        values.addTokens (text, ",", {});
    for (int i = 0; i < MasterProcessor::barCount; ++i)
    {
        double value = 0.0;
        if (i < values.size())
        {
            const auto read = doubleFromStoredText (values[i].trim());
            value = read.has_value() ? asWritten (juce::jlimit (-3.0, 3.0, *read)) : 0.0;
        }
        gains[(size_t) i].exchange ((float) value);
    }
}

void MasterProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree tree (masterType);
    tree.setProperty ("destino", targetIndex.load(), nullptr);
    tree.setProperty ("techo", (double) ceiling.load(), nullptr);
    tree.setProperty ("ganancia", (double) gain.load(), nullptr);
    tree.setProperty ("pegamento", glueOn.load(), nullptr);
    tree.setProperty ("subsonico", subsonicOn.load(), nullptr);
    tree.setProperty ("nivelar", levellingOn.load(), nullptr);
    tree.setProperty ("nivelado", formatBarGains (barGains), nullptr);
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

void MasterProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto tree = readWholeStateTree (data, (size_t) sizeInBytes);
    // Another plug-in's tree is valid too, but none of its values are ours.
    if (!tree.isValid() || !tree.hasType (masterType))
        return;
    targetIndex.exchange ((int) juce::jlimit (0.0, 3.0, std::trunc (numberOr (tree, "destino", 0.0))));
    ceiling.exchange ((float) juce::jlimit (-3.0, -0.1, numberOr (tree, "techo", -1.0)));
    gain.exchange ((float) juce::jlimit (-24.0, 24.0, numberOr (tree, "ganancia", 0.0)));
    glueOn.exchange (flagOr (tree, "pegamento", true));
    subsonicOn.exchange (flagOr (tree, "subsonico", true));
    levellingOn.exchange (flagOr (tree, "nivelar", false));
    parseBarGains (tree.getProperty ("nivelado").toString(), barGains);
    bumpSettings();
}
