#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The first bank of the download server's catalogue.
struct BankCatalogueEntry
{
    juce::String url;
    juce::String folder; // the legal folder name
    juce::String sha256; // lower case, 64 characters
    int64_t bytes = 0;
    juce::var id, version;
};

// The catalogue is read no further than this.
inline constexpr int64_t maxCatalogueBytes = 1 << 20;
// Archive sizes above this are refused: no bank comes near it, and 2.2 times
// it still fits an int64.
inline constexpr int64_t maxBankArchiveBytes = int64_t (1) << 40;

// Reads the first element of "bancos" from the catalogue's bytes; false when
// they are no bounded UTF-8 JSON or the entry is missing or unusable (the
// download then fails with code 2).
bool parseBankCatalogue (const char* data, size_t size, BankCatalogueEntry& entry);
