/*
 * Reads the map with its size bound first and parses it second, so an unreadable file never
 * reaches the parser and both failures give the same void result.
 */
#include "sound/libsound/BankMap.h"

#include "model/libsound/OutsideJson.h"
#include "sound/libsound/SfzPaths.h"

juce::var readBankMap (const juce::File& bankPath)
{
    const auto file = (bankPath.isDirectory() ? bankPath : bankPath.getParentDirectory()).getChildFile ("mapa.json");
    std::string bytes;
    juce::var parsed;
    if (!tembrel::readRegularFile (file, (size_t) maxBankMapBytes, bytes) || !parseOutsideJson (bytes, parsed))
        return {};
    return parsed;
}
