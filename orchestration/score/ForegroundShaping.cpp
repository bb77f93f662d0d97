/*
 * Decides in which bars a part carries the melody and uses that to adjust the balance.
 * foregroundWindows compares each part with the guide part and sets one flag per bar;
 * inForegroundWindow and withoutMelodyDoublings read those flags to pick or drop notes, and
 * foregroundCorrections combines them with masking measurements to give gain changes. Bar numbers
 * come from counting bar starts, so barStarts must be ascending and the same for the flags and for
 * later lookups.
 */
#include "orchestration/score/ForegroundShaping.h"

#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

namespace
{
// Number of bar starts at or before the tick.
size_t barsStartedBy (const std::vector<int32_t>& barStarts, int32_t tick)
{
    // One more than the index of the bar holding the tick; 0 means the tick lies before the first
    // bar.
    return (size_t) (std::upper_bound (barStarts.begin(), barStarts.end(), tick) - barStarts.begin());
}
} // namespace

ForegroundBits foregroundWindows (const std::vector<NoteList>& parts, const std::vector<int32_t>& barStarts, int ppq)
{
    const size_t bars = barStarts.size();
    ForegroundBits bits (parts.size(), std::vector<bool> (bars, false));
    // Without a guide list there is nothing to compare with, so the flags stay false.
    if (bars == 0 || parts.size() <= (size_t) melodyGuidePart)
        return bits;
    const int64_t tolerance = std::max (ppq / 8, 1);

    std::vector<NoteList> melodyByBar (bars);
    for (const auto& m : parts[(size_t) melodyGuidePart])
    {
        const auto n = barsStartedBy (barStarts, m.start);
        if (n >= 1)
            melodyByBar[n - 1].push_back (m);
    }

    for (size_t p = 0; p < parts.size(); ++p)
    {
        if (p == (size_t) melodyGuidePart || isPercussionPart ((int) p) || parts[p].empty())
            continue;
        auto notes = parts[p];
        // The binary search below needs start order, and sorting a copy leaves the caller's lists
        // untouched.
        sortByStart (notes);
        for (size_t b = 0; b < bars; ++b)
        {
            const auto& melody = melodyByBar[b];
            if (melody.empty())
                continue;
            int doubled = 0;
            for (const auto& m : melody)
            {
                // At ppq 480 the tolerance is 60, so a melody note at 960 accepts starts from 900
                // to 1020.
                const auto from = std::lower_bound (notes.begin(), notes.end(), (int64_t) m.start - tolerance,
                                                    [] (const Note& n, int64_t t) { return n.start < t; });
                for (auto it = from; it != notes.end() && it->start <= (int64_t) m.start + tolerance; ++it)
                    if (pitchClassOf (it->pitch) == pitchClassOf (m.pitch))
                    {
                        ++doubled;
                        // One match is enough; stopping here keeps chords or octave doublings from
                        // counting a melody note twice.
                        break;
                    }
            }
            // Four melody notes give a threshold of 2.4, so three must be doubled.
            if (doubled >= 0.6 * (double) melody.size())
                bits[p][b] = true;
        }
    }
    return bits;
}

bool inForegroundWindow (const Note& note, int part, const ForegroundBits& bits, const std::vector<int32_t>& barStarts)
{
    if (part < 0 || part >= (int) bits.size())
        return false;
    const auto n = barsStartedBy (barStarts, note.start);
    return n >= 1 && n <= bits[(size_t) part].size() && bits[(size_t) part][n - 1];
}

std::vector<NoteList> withoutMelodyDoublings (const std::vector<NoteList>& parts, const std::vector<int32_t>& barStarts,
                                              int ppq)
{
    auto copy = parts;
    if (barStarts.empty())
        return copy;
    const auto bits = foregroundWindows (parts, barStarts, ppq);
    for (size_t p = 0; p < copy.size(); ++p)
    {
        if (p == (size_t) melodyGuidePart)
        {
            copy[p].clear();
            continue;
        }
        auto& notes = copy[p];
        notes.erase (std::remove_if (notes.begin(), notes.end(),
                                     [&] (const Note& n) { return inForegroundWindow (n, (int) p, bits, barStarts); }),
                     notes.end());
    }
    return copy;
}

namespace
{
bool inForegroundAt (const ForegroundBits& bits, size_t part, size_t bar)
{
    return part < bits.size() && bar < bits[part].size() && bits[part][bar];
}
} // namespace

ForegroundCorrections foregroundCorrections (const ForegroundBits& bits,
                                             const std::vector<std::vector<ForegroundMeasurement>>& measurements,
                                             double cap)
{
    ForegroundCorrections db;
    db.reserve (measurements.size());
    for (const auto& track : measurements)
        db.emplace_back (track.size(), 0.0);

    for (size_t i = 0; i < measurements.size(); ++i)
    {
        // Tracks of further variants reuse the flags of the same part.
        const size_t part = i % (size_t) partCount;
        for (size_t j = 0; j < measurements[i].size(); ++j)
        {
            const auto& m = measurements[i][j];
            // The negated comparisons make a NaN share or deficit skip the bar too.
            if (!inForegroundAt (bits, part, j) || !m.measured || !(m.maskedShare >= 0.5) || !(m.deficit > 0.0))
                continue;
            const double boost = std::min (m.deficit, cap);
            db[i][j] = std::max (db[i][j], boost);
            const double rest = m.deficit - boost;
            // The masking track comes from the meters' shared block: only a
            // track that exists, with a value for this bar, is cut.
            const auto k = m.maskingTrack;
            // With cap 3 and deficit 5 the track rises 3 dB and its masker drops 2. Of several
            // requests the deepest cut wins, and foreground parts are left out so that no raise is
            // undone.
            if (rest > 0.0 && k >= 0 && (size_t) k < db.size() && j < db[(size_t) k].size() &&
                !inForegroundAt (bits, (size_t) k % (size_t) partCount, j))
                db[(size_t) k][j] = std::min (db[(size_t) k][j], -std::min (cap, rest));
        }
    }
    return db;
}
