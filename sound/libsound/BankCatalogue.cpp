/*
 * Turns the catalogue's bytes into one checked entry. The JSON is parsed under the shared bounds,
 * the fields of the first bank are copied with wrong types read as empty, and the folder name,
 * address, hash length and size are then tested together. The entry is usable only when the result
 * is true, since a late refusal leaves it partly filled.
 */
#include "sound/libsound/BankCatalogue.h"

#include "model/libsound/OutsideJson.h"
#include "model/libsound/OutsidePath.h"

#include <cmath>

namespace
{
bool wholeBytes (const juce::var& v, int64_t& out)
{
    if (v.isInt() || v.isInt64())
        out = static_cast<juce::int64> (v);
    else if (v.isDouble())
    {
        const double d = (double) v;
        // The range is tested before the cast, which is undefined for a double outside int64. 5e8
        // passes; 1.5 and 0 do not.
        if (!std::isfinite (d) || d != std::floor (d) || d < 1.0 || d > (double) maxBankArchiveBytes)
            return false;
        out = (int64_t) d;
    }
    else
        return false;
    return out >= 1 && out <= maxBankArchiveBytes;
}
} // namespace

bool parseBankCatalogue (const char* data, size_t size, BankCatalogueEntry& entry)
{
    juce::var parsed;
    if (!parseOutsideJson (data, size, parsed))
        return false;
    const auto* banks = parsed["bancos"].getArray();
    if (banks == nullptr || banks->isEmpty() || !banks->getReference (0).isObject())
        return false;
    const auto& first = banks->getReference (0);
    entry = {};
    entry.url = first["url"].isString() ? first["url"].toString() : juce::String();
    entry.folder =
        first["carpeta"].isString() ? juce::File::createLegalFileName (first["carpeta"].toString()) : juce::String();
    entry.sha256 = first["sha256"].isString() ? first["sha256"].toString().toLowerCase() : juce::String();
    entry.id = first["id"];
    entry.version = first["version"];
    // "..", "." or a leading dot would put the bank over the root itself or
    // beside the ".nuevo"/".viejo" work folders, a leading "~" in the home folder.
    std::vector<std::string> components;
    bool startsAtRoot = false;
    if (entry.url.isEmpty() || entry.folder.startsWithChar ('.') ||
        !splitOutsidePath (entry.folder.toStdString(), {}, components, startsAtRoot) || components.size() != 1)
        return false;
    // A SHA-256 in hex has 64 digits; only the length is tested here.
    return entry.sha256.length() == 64 && wholeBytes (first["bytes"], entry.bytes);
}
