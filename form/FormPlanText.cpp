/*
 * Turns the sections of a plan into one line of text and back. Writing escapes the name and
 * appends nine numbers; reading first splits the whole text into records of raw fields, then
 * converts each field by its position, so the writer's order and the reader's indices must change
 * together. Numbers out of range are pulled into it rather than reported, and the reader keeps a
 * running bar total so that the piece stays within its limit.
 */
#include "form/FormPlanText.h"

#include "model/libbase/PartCatalogue.h"

#include <algorithm>

namespace
{
bool isEscapable (char c)
{
    return c == ';' || c == '|' || c == '\\';
}

void appendEscapedName (std::string& out, const std::string& name)
{
    for (size_t i = 0; i < name.size(); ++i)
    {
        const auto c = name[i];
        if (c == ';' || c == '|')
        {
            out += '\\';
        }
        else if (c == '\\')
        {
            // Only a backslash the reader would take for an escape needs one.
            const bool last = i + 1 == name.size();
            if (last || isEscapable (name[i + 1]))
                out += '\\';
        }
        out += c;
    }
}

using Record = std::vector<std::string>;

std::vector<Record> splitRecords (const std::string& text)
{
    std::vector<Record> records (1);
    // A record has at least one field from the start, so back() is valid at the first character.
    records.back().emplace_back();
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (c == '\\' && i + 1 < text.size() && isEscapable (text[i + 1]))
        {
            records.back().back() += text[++i];
        }
        else if (c == '|')
        {
            records.back().emplace_back();
        }
        else if (c == ';')
        {
            records.emplace_back();
            records.back().emplace_back();
        }
        else
        {
            records.back().back() += c;
        }
    }
    return records;
}

// Decimal integer after optional blanks and a sign; stops at the first other
// character, saturates instead of overflowing, and reads 0 without digits.
int64_t readNumber (const std::string& field)
{
    // Low enough that limit * 10 + 9 still fits in 64 bits, yet far above the ranges the fields
    // are held to.
    constexpr int64_t limit = int64_t{ 1 } << 40;
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = std::min (limit, value * 10 + (field[i] - '0'));
    return negative ? -value : value;
}

int32_t readHeld (const Record& r, size_t index, int32_t lo, int32_t hi)
{
    // The reader skips records without fields 0 to 4, so only the later ones can be absent here,
    // and 0 is their default.
    if (index >= r.size())
        return 0;
    return (int32_t) std::clamp<int64_t> (readNumber (r[index]), lo, hi);
}
} // namespace

std::string formPlanToText (const FormPlan& plan)
{
    std::string out;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& s = plan.sections[i];
        if (i > 0)
            out += ';';
        appendEscapedName (out, s.name);
        for (const auto v :
             { s.bars, s.keyOffset, s.level, s.soloPart, s.dynamics, s.tempo, s.meterNum, s.meterDen, s.modeChange })
        {
            out += '|';
            out += std::to_string (v);
        }
    }
    return out;
}

FormPlan formPlanFromText (const std::string& text)
{
    FormPlan plan;
    if (text.empty())
        return plan;

    int64_t total = 0;
    for (const auto& r : splitRecords (text))
    {
        if (r.size() < 5)
            continue;
        // The sections past the piece's largest length are dropped and the
        // one reaching it is shortened.
        if (total >= maxPieceBars)
            break;
        Section s;
        s.name = r[0];
        // total is below the limit here, so at least one bar remains: at 4090 bars a 16-bar
        // section keeps 6.
        s.bars = (int32_t) std::min<int64_t> (readHeld (r, 1, 1, maxSectionBars), maxPieceBars - total);
        total += s.bars;
        s.keyOffset = readHeld (r, 2, -12, 12);
        s.level = readHeld (r, 3, 0, 2);
        const auto solo = readNumber (r[4]);
        // Compared in 64 bits and not clamped, because an unknown part must become none and not
        // the last part.
        s.soloPart = solo >= 0 && solo < partCount ? (int32_t) solo : -1;
        s.dynamics = readHeld (r, 5, 0, 6);
        s.tempo = readHeld (r, 6, 0, 240);
        s.meterNum = readHeld (r, 7, 0, 32);
        s.meterDen = readHeld (r, 8, 0, 32);
        s.modeChange = readHeld (r, 9, 0, 2);
        plan.sections.push_back (std::move (s));
    }
    return plan;
}
