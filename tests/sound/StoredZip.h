/*
 * Builds a complete ZIP archive in memory and returns it as a byte string. One pass over the
 * entries writes each local header and its data to the output while the matching central directory
 * record collects in a second string, which is appended at the end and closed by the end record.
 * Nothing is checked on the way: name lengths and the entry count must fit 16 bits, data sizes and
 * offsets 32.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cantabel::test
{
// A ZIP archive of stored (uncompressed) entries whose names are the given
// bytes as they are: names no archiving tool would write.
inline std::string storedZip (const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, directory;
    const auto put16 = [] (std::string& s, uint32_t v)
    {
        s += (char) (v & 0xff);
        s += (char) ((v >> 8) & 0xff);
    };
    // Low half first, as ZIP wants: 0x04034b50 comes out as the bytes 50 4b 03 04.
    const auto put32 = [&] (std::string& s, uint32_t v)
    {
        put16 (s, v & 0xffff);
        put16 (s, v >> 16);
    };
    for (const auto& [name, data] : entries)
    {
        const auto crc = (uint32_t)::crc32 (0, reinterpret_cast<const Bytef*> (data.data()), (uInt) data.size());
        // Taken before the local header is written, because the directory record must point at
        // that header's first byte.
        const auto offset = (uint32_t) out.size();
        put32 (out, 0x04034b50);
        for (uint32_t v : { 20u, 0u, 0u, 0u, 0x21u })
            put16 (out, v);
        put32 (out, crc);
        put32 (out, (uint32_t) data.size());
        put32 (out, (uint32_t) data.size());
        put16 (out, (uint32_t) name.size());
        put16 (out, 0);
        out += name;
        out += data;

        put32 (directory, 0x02014b50);
        for (uint32_t v : { 20u, 20u, 0u, 0u, 0u, 0x21u })
            put16 (directory, v);
        put32 (directory, crc);
        put32 (directory, (uint32_t) data.size());
        put32 (directory, (uint32_t) data.size());
        put16 (directory, (uint32_t) name.size());
        for (uint32_t v : { 0u, 0u, 0u, 0u })
            put16 (directory, v);
        put32 (directory, 0);
        put32 (directory, offset);
        directory += name;
    }
    const auto directoryOffset = (uint32_t) out.size();
    out += directory;
    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    put16 (out, (uint32_t) entries.size());
    put16 (out, (uint32_t) entries.size());
    put32 (out, (uint32_t) directory.size());
    put32 (out, directoryOffset);
    put16 (out, 0);
    return out;
}
} // namespace cantabel::test
