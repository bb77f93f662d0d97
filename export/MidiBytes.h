#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using ByteBuffer = std::vector<uint8_t>;

// Largest value a variable-length number of a MIDI file may hold.
constexpr uint32_t maxMidiVarLen = 0x0FFFFFFF;

void writeUInt16BE (ByteBuffer& out, uint32_t value);
void writeUInt32BE (ByteBuffer& out, uint32_t value);
// Seven bits a byte, most significant group first; one to five bytes.
void writeVarLen (ByteBuffer& out, uint32_t value);
void appendBytes (ByteBuffer& out, const char* text, size_t count);
