#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "model/MusicArithmetic.h"
#include "model/Note.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

inline bool isAnyOf (int32_t v, std::initializer_list<int32_t> list)
{
    return std::find (list.begin(), list.end(), v) != list.end();
}

// Seven-note scale whose third step is a minor third (1, 2, 5, 8, 9).
bool isMinorHeptatonic (int32_t scale);

bool isClosingSection (const FormPlan& plan, int32_t index, int32_t style);
bool isReturnSection (const FormPlan& plan, int32_t index);
bool isDevelopmentSection (const Section& section);
int32_t phraseExpansionGroups (const FormPlan& plan, int32_t index, int32_t style);
int32_t lastLongNonClosingSection (const FormPlan& plan, int32_t style);

// The melody's main pitch class over a span, or -1 when none reaches 35 %.
int32_t slotMainPitchClass (int32_t start, int32_t length, const NoteList& notes, int32_t beat);

// Notes in start order with the longest one's length, for callers that ask
// about many spans: each span reads only the notes that can reach it. The
// list must outlive it unchanged.
struct NotesInStartOrder
{
    explicit NotesInStartOrder (const NoteList& list);

    // The list indices of the notes starting in [from − longest, to), in list order.
    void candidates (int64_t from, int64_t to, std::vector<size_t>& out) const;

    const NoteList& notes;
    std::vector<size_t> order;
    std::vector<int64_t> starts;
    int64_t longest = 0;
};

// As above, the same result from the indexed notes.
int32_t slotMainPitchClass (int32_t start, int32_t length, const NotesInStartOrder& notes, int32_t beat);

// (offset from the bar start, pitch) of every note starting in the bar.
std::vector<std::pair<int32_t, int32_t>> barMelodyOnsets (const NoteList& notes, const BarMap& barMap, int32_t bar);
