/*
 * Builds one large piece on first use and hands the same read-only object to all callers, so a
 * caller that needs a changed piece must copy it. Notes and controllers are laid out on fixed
 * grids, and their values are cut from an integer hash, so every run gets the same data.
 */
#pragma once

#include "export/ExportSettings.h"
#include "model/libbase/PartCatalogue.h"
#include "model/Hash.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cantabel::bench
{
// A 45-part, 10-minute piece at 112 bpm: about 100 000 notes and a million
// controller events, drawn from a fixed integer hash.
struct Piece
{
    std::vector<NoteList> parts;
    std::vector<std::string> names;
    std::vector<ControllerList> controllers;
    ExportSettings settings;
};

// 537600 ticks. A note every 240 ticks gives 2240 a part and 100800 in all; a controller every 24
// gives 1008000.
constexpr int pieceTicks = 112 * 10 * 480; // ten minutes of quarter notes

inline const Piece& piece()
{
    static const Piece built = []
    {
        Piece p;
        const int ticks = pieceTicks;
        p.parts.resize (45);
        p.controllers.resize (45);
        for (int part = 0; part < 45; ++part)
        {
            p.names.push_back (partName (part));
            auto& notes = p.parts[(size_t) part];
            for (int t = 0, i = 0; t < ticks; t += 240, ++i)
            {
                const auto h = hashMix32 ((uint32_t) (part * 100003 + i));
                Note n;
                n.pitch = 36 + (int) (h % 48);
                // The shift comes before the cast, so the value is never negative and neither is
                // the remainder. An offset of 0 to 19 is smaller than the 240-tick step, so starts
                // stay in ascending order.
                n.start = t + (int) (h >> 8) % 20;
                n.length = 120 + (int) (h >> 16) % 600;
                n.velocity = 40 + (int) (h >> 4) % 80;
                n.part = part;
                notes.push_back (n);
            }
            auto& list = p.controllers[(size_t) part];
            for (int t = 0, i = 0; t < ticks; t += 24, ++i)
            {
                const int kinds[] = { 1, 11, 21, 128 };
                const int kind = kinds[i % 4];
                list.push_back ({ t, kind, (int) (hashMix32 ((uint32_t) (part * 7919 + i)) % 128), part });
            }
        }
        // The change falls at tick 268800, exactly 140 bars of 4/4, so the new metre starts on a
        // bar line.
        p.settings.tempos = { { 0, 112 }, { ticks / 2, 96 } };
        p.settings.timeSignatures = { { 0, 4, 4 }, { ticks / 2, 3, 4 } };
        return p;
    }();
    return built;
}
} // namespace cantabel::bench
