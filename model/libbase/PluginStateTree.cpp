#include "model/libbase/PluginStateTree.h"

#include "model/libbase/StoredValues.h"
#include "model/libbase/Utf8Text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Walks the bytes as the framework's reader consumes them.
struct Cursor
{
    const uint8_t* at;
    size_t left;

    bool skip (size_t n)
    {
        if (n > left)
            return false;
        at += n;
        left -= n;
        return true;
    }
    bool byte (uint8_t& b)
    {
        if (left == 0)
            return false;
        b = *at++;
        --left;
        return true;
    }
    // The framework makes a string of whatever bytes it reads: only strict
    // UTF-8 may reach it.
    bool string()
    {
        const auto* start = reinterpret_cast<const char*> (at);
        uint8_t b = 1;
        while (b != 0)
            if (!byte (b))
                return false;
        return isStrictUtf8 (start, (size_t) (reinterpret_cast<const char*> (at) - start) - 1);
    }
    bool count (int64_t& n)
    {
        uint8_t size = 0;
        if (!byte (size))
            return false;
        const int width = size & 0x7f;
        if (width > 4 || (size_t) width > left)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= (uint32_t) at[i] << (8 * i);
        skip ((size_t) width);
        // Past the int range the framework's reader overflows negating it;
        // no writer gives such a count.
        if (v > 0x7fffffffu)
            return false;
        n = (size & 0x80) != 0 ? -(int64_t) v : (int64_t) v;
        return true;
    }
    bool value()
    {
        int64_t n = 0;
        if (!count (n))
            return false;
        if (n <= 0)
            return true;
        uint8_t marker = 0;
        if (!byte (marker))
            return false;
        switch (marker)
        {
        case 1:
            return skip (4);
        case 2:
        case 3:
            return true;
        case 4:
        case 6:
            return skip (8);
        case 5:
            return (size_t) n - 1 <= left && isStrictUtf8 (reinterpret_cast<const char*> (at), (size_t) n - 1) &&
                   skip ((size_t) n - 1);
        case 7:
            return false; // lists carry counts of their own; no plug-in state holds one
        case 8:
            // The framework copies an empty binary value from a null pointer;
            // no plug-in state holds one either.
            return n > 1 && skip ((size_t) n - 1);
        default:
            return skip ((size_t) n - 1);
        }
    }
    bool tree (int depth)
    {
        if (depth > 32 || !string())
            return false;
        int64_t properties = 0;
        if (!count (properties) || properties < 0 || (uint64_t) properties > left)
            return false;
        for (int64_t i = 0; i < properties; ++i)
        {
            if (left > 0 && *at == 0)
            {
                skip (1); // an empty name: the reader skips the property
                continue;
            }
            if (!string() || !value())
                return false;
        }
        int64_t children = 0;
        if (!count (children) || children < 0 || (uint64_t) children > left)
            return false;
        for (int64_t i = 0; i < children; ++i)
        {
            if (left == 0)
                return true;
            if (*at == 0)
                return skip (1); // the reader takes the empty type, then stops
            if (!tree (depth + 1))
                return false;
        }
        return true;
    }
};
} // namespace

bool readsBackWhole (const juce::ValueTree& tree, const void* data, size_t size)
{
    juce::MemoryOutputStream again;
    tree.writeToStream (again);
    return again.getDataSize() <= size && std::memcmp (again.getData(), data, again.getDataSize()) == 0;
}

bool hasPlausibleCounts (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    Cursor c{ static_cast<const uint8_t*> (data), size };
    return c.tree (0);
}

juce::ValueTree readWholeStateTree (const void* data, size_t size)
{
    if (!hasPlausibleCounts (data, size))
        return {};
    auto tree = juce::ValueTree::readFromData (data, size);
    return tree.isValid() && readsBackWhole (tree, data, size) ? tree : juce::ValueTree();
}

double numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    if (!tree.hasProperty (key))
        return fallback;
    const auto& v = tree.getProperty (key);
    if (!v.isString())
        return std::isfinite ((double) v) ? (double) v : fallback;
    return doubleFromStoredText (v.toString().trim()).value_or (fallback);
}

bool flagOr (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    return tree.hasProperty (key) ? (bool) tree.getProperty (key) : fallback;
}
