#pragma once

#include "model/Note.h"

struct Melody
{
    NoteList notes;
    std::vector<NoteList> themes;
    int32_t ppq = 480;
    int32_t beats = 4;
    int32_t bars = 0;
    int32_t scale = 0;
    int32_t root = -1;
    int32_t timeNum = 4;
    int32_t timeDen = 4;
    double bpm = 0.0;

    bool operator== (const Melody&) const = default;
};

// Ticks of one bar of the melody; never less than 1.
int32_t melodyBarLength (const Melody& melody);
