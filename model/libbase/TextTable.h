#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

// One Spanish text and its English rendering, both static UTF-8 strings.
struct TextPair
{
    const char* spanish;
    const char* english;
};

// Every pair, in table order.
std::span<const TextPair> textPairs();

// 64-bit FNV-1a over the key's bytes.
struct TextKeyHash
{
    std::size_t operator() (const std::string& key) const noexcept
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const auto c : key)
        {
            h ^= (uint64_t) (unsigned char) c;
            h *= 0x100000001b3ull;
        }
        return (std::size_t) h;
    }
};

// Spanish key bytes to the English text; the values are the static strings.
using TranslationTable = std::unordered_map<std::string, const char*, TextKeyHash>;

// A new table from the pairs; a repeated key keeps its first English text.
TranslationTable buildTranslationTable();
// The one table of the process, built on first use.
const TranslationTable& translationTable();
