#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Far beyond any preset map; a bigger file is no map of ours.
inline constexpr int64_t maxBankMapBytes = 1 << 20;

// The "mapa.json" beside a bank (inside a bank folder, or in a bank file's
// folder) as parsed JSON; void when there is none, or when it is no regular
// file within the size bound, no UTF-8 or nests or widens past the JSON bounds.
juce::var readBankMap (const juce::File& bankPath);
