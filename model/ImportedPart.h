/*
 * Carries one imported track, which readMidiBytes fills sorted by start.
 */
#pragma once

#include "model/Note.h"

#include <string>

struct ImportedPart
{
    NoteList notes;
    std::string name;
    bool drum = false;

    bool operator== (const ImportedPart&) const = default;
};
