#pragma once

// Notes of one or more parts kept in start order, so that the passes asking
// "what sounds here" many times halve the list instead of scanning it.

#include "model/Note.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

class NotesByTime
{
public:
    NotesByTime() = default;
    explicit NotesByTime (const NoteList& notes) : NotesByTime ({ &notes }) {}
    NotesByTime (std::initializer_list<const NoteList*> lists)
    {
        for (const NoteList* list : lists)
            if (list != nullptr)
                notes.insert (notes.end(), list->begin(), list->end());
        std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
        for (const auto& n : notes)
            longest = std::max<int64_t> (longest, n.length);
    }

    bool empty() const { return notes.empty(); }

    // Calls f for every note overlapping [from, to), in start order.
    template <typename F> void forEachOverlapping (int64_t from, int64_t to, F&& f) const
    {
        auto it = std::lower_bound (notes.begin(), notes.end(), from - longest,
                                    [] (const Note& n, int64_t t) { return n.start < t; });
        for (; it != notes.end() && it->start < to; ++it)
            if ((int64_t) it->start + it->length > from)
                f (*it);
    }

    // As forEachOverlapping for windows visited in start order: the cursor
    // (0 at first) walks forward instead of halving the list each time.
    template <typename F> void forEachOverlappingFrom (size_t& cursor, int64_t from, int64_t to, F&& f) const
    {
        while (cursor < notes.size() && notes[cursor].start < from - longest)
            ++cursor;
        for (size_t i = cursor; i < notes.size() && notes[i].start < to; ++i)
            if ((int64_t) notes[i].start + notes[i].length > from)
                f (notes[i]);
    }

    // Calls f for every note sounding at the tick, in start order.
    template <typename F> void forEachSoundingAt (int64_t tick, F&& f) const { forEachOverlapping (tick, tick + 1, f); }

    // The earliest-starting note sounding at the tick; nullptr when none.
    const Note* firstSoundingAt (int64_t tick) const
    {
        auto it = std::lower_bound (notes.begin(), notes.end(), tick - longest,
                                    [] (const Note& n, int64_t t) { return n.start < t; });
        for (; it != notes.end() && it->start <= tick; ++it)
            if ((int64_t) it->start + it->length > tick)
                return &*it;
        return nullptr;
    }

    // True when some note overlapping [from, to) satisfies the test.
    template <typename P> bool anyOverlapping (int64_t from, int64_t to, P&& test) const
    {
        bool found = false;
        auto it = std::lower_bound (notes.begin(), notes.end(), from - longest,
                                    [] (const Note& n, int64_t t) { return n.start < t; });
        for (; !found && it != notes.end() && it->start < to; ++it)
            found = (int64_t) it->start + it->length > from && test (*it);
        return found;
    }

private:
    std::vector<Note> notes;
    int64_t longest = 0;
};
