/*
 * Scans part lists for the first note whose fields leave the allowed ranges and names it in a
 * short text; the overload over all parts calls the one for a single list and stops at the first
 * non-empty answer.
 */
#include "orchestration/pipeline/NoteInvariant.h"

namespace
{
std::string describe (int part, size_t index, const char* field, int value)
{
    return "part " + std::to_string (part) + " note " + std::to_string (index) + ": " + field + " " +
           std::to_string (value);
}
} // namespace

std::string noteInvariantViolation (const NoteList& notes, int part)
{
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const Note& n = notes[i];
        if (n.pitch < 0 || n.pitch > 127)
            return describe (part, i, "pitch", n.pitch);
        if (n.length < 1)
            return describe (part, i, "length", n.length);
        if (n.velocity < 1 || n.velocity > 127)
            return describe (part, i, "velocity", n.velocity);
        if (n.start < 0)
            return describe (part, i, "start", n.start);
        // Compared with the list's own index, so a note moved to another list without updating its
        // part field is reported.
        if (n.part != part)
            return describe (part, i, "part", n.part);
    }
    return {};
}

std::string noteInvariantViolation (const std::vector<NoteList>& parts)
{
    for (size_t p = 0; p < parts.size(); ++p)
    {
        auto found = noteInvariantViolation (parts[p], (int) p);
        if (!found.empty())
            return found;
    }
    return {};
}
