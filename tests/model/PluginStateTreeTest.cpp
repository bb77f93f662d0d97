// Saved plug-in states are checked before the framework's reader trusts their counts.

#include "model/libbase/PluginStateTree.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

// Builds a block from literal byte values, so a test can spell out a state that the framework's
// writer would not produce.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    // Copies only the first byte of the int, which is its lowest byte on a little-endian host, so
    // 0x84 goes in as 0x84.
    for (int v : values)
        block.append (&v, 1);
    return block;
}
} // namespace

TEST (PluginStateTree, WhatTheFrameworkWritesIsReadable)
{
    juce::ValueTree tree ("Ruduvuz");
    tree.setProperty ("ganancia", -3.5, nullptr);
    tree.setProperty ("nombre", juce::String (juce::CharPointer_UTF8 ("Violín")), nullptr);
    // With its type marker this value takes 301 bytes, more than one length byte can express, so
    // the size itself needs two bytes.
    tree.setProperty ("datos", juce::MemoryBlock (300), nullptr);
    juce::ValueTree child ("Hijo");
    child.setProperty ("n", (juce::int64) 1 << 40, nullptr);
    tree.appendChild (child, nullptr);
    const auto block = blockOf (tree);
    ASSERT_TRUE (hasPlausibleCounts (block.getData(), block.getSize()));
    EXPECT_TRUE (readWholeStateTree (block.getData(), block.getSize()).isEquivalentTo (tree));
    EXPECT_TRUE (readsBackWhole (tree, block.getData(), block.getSize()));
    // Each shorter prefix, starting from no bytes at all, is read and compared with the same cut
    // bytes: a state torn at any point must not pass for a whole one.
    for (size_t cut = 0; cut < block.getSize(); ++cut)
        EXPECT_FALSE (readsBackWhole (readWholeStateTree (block.getData(), cut), block.getData(), cut)) << cut;
}

TEST (PluginStateTree, CountsAndSizesPastTheBlockAreRefused)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // A number is a size byte, whose high bit marks a negative, then that many bytes, lowest
    // first: 4, 0, 0, 0, 0x78 gives 0x78000000, or 2013265920.
    const Case cases[] = {
        { "a child count of two billion", bytes ({ 'T', 0, 0, 4, 0, 0, 0, 0x78 }) },
        { "a negative property count", bytes ({ 'T', 0, 0x81, 1, 0 }) },
        { "a binary value larger than the block", bytes ({ 'T', 0, 1, 1, 'b', 0, 4, 0, 0, 0, 0x70, 8, 0 }) },
        { "a size byte of more than four bytes", bytes ({ 'T', 0, 0x57, 0 }) },
        { "no type", bytes ({ 'T' }) },
        { "an empty binary value", bytes ({ 'T', 0, 1, 1, 'b', 0, 1, 8, 0 }) },
        { "a count past the int range", bytes ({ 'T', 0, 0x84, 0, 0, 0, 0x80, 0 }) },
        // A property without a name has no value after it: what follows is
        // the next name, here with a child count of two billion behind it.
        { "a nameless property", bytes ({ 'T', 0, 1, 2, 0, 'x', 0, 0, 4, 0, 0, 0, 0x78 }) },
    };
    for (const auto& c : cases)
    {
        // The check and the reader get the same bytes, since a reader that skipped the check would
        // act on these counts.
        EXPECT_FALSE (hasPlausibleCounts (c.block.getData(), c.block.getSize())) << c.name;
        EXPECT_FALSE (readWholeStateTree (c.block.getData(), c.block.getSize()).isValid()) << c.name;
    }
}
