/*
 * Finds where notes end and turns chords or overlaps into a single line.
 */
#include "model/NoteLine.h"

#include <algorithm>

int64_t notesEnd (const NoteList& notes)
{
    int64_t end = 0;
    for (const auto& n : notes)
        end = std::max (end, (int64_t) n.start + (int64_t) n.length);
    return end;
}

NoteList topNoteLine (const NoteList& notes)
{
    auto sorted = notes;
    // The stable sort keeps equal starts in input order, so with the strict pitch test below the
    // first of equal pitches stays.
    std::stable_sort (sorted.begin(), sorted.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });

    NoteList line;
    for (const auto& n : sorted)
    {
        if (!line.empty() && line.back().start == n.start)
        {
            if (n.pitch > line.back().pitch)
                line.back() = n;
            continue;
        }
        line.push_back (n);
    }
    return line;
}

void cutAtNextStart (NoteList& line)
{
    // A 480-tick note at 0 followed by one at 240 is cut to 240.
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if ((int64_t) line[i].start + line[i].length > line[i + 1].start)
            line[i].length = std::max (1, line[i + 1].start - line[i].start);
}
