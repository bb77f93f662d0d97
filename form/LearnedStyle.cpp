/*
 * Tallies the moves between neighbouring notes and turns the tallies into scores for a given move.
 * learnStyleFromNotes adds to one shared record; the probability functions and learnedStyleWeight
 * read it, giving 0 while it is disabled or empty. Saving writes the record as blank-separated
 * text, which loading reads back in the same order. The functions that read or change the record
 * take its mutex, which is not recursive, so code holding it must not call them.
 */
#include "form/LearnedStyle.h"

#include "model/MusicArithmetic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace
{
constexpr int tableValues = LearnedStyle::pitchClasses * LearnedStyle::intervalColumns +
                            LearnedStyle::valueClasses * LearnedStyle::valueClasses;

// The caller must hold the mutex. The enabled flag is left as it was.
void clearTables (LearnedStyle& s)
{
    s.count = 0;
    for (auto& row : s.intervalCounts)
        std::fill (std::begin (row), std::end (row), 0.0);
    for (auto& row : s.valueTransitions)
        std::fill (std::begin (row), std::end (row), 0.0);
    std::fill (std::begin (s.pitchClassTotals), std::end (s.pitchClassTotals), 0.0);
}

// Splits on blanks without the locale: isspace would consult it.
class TokenReader
{
public:
    explicit TokenReader (std::string_view t) : text (t) {}

    std::string_view next()
    {
        while (pos < text.size() && isBlank (text[pos]))
            ++pos;
        const auto start = pos;
        while (pos < text.size() && !isBlank (text[pos]))
            ++pos;
        // At the end of the text this is an empty token, which parseWhole rejects, so truncated
        // data fails to load.
        return text.substr (start, pos - start);
    }

private:
    static bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

    std::string_view text;
    size_t pos = 0;
};

template <typename T> bool parseWhole (std::string_view token, T& out)
{
    if (token.empty())
        return false;
    const auto* first = token.data();
    const auto* last = first + token.size();
    if (*first == '+')
        ++first;
    const auto r = std::from_chars (first, last, out);
    // The whole token must be used up: 12x fails although 12 could be read.
    return r.ec == std::errc() && r.ptr == last;
}

// Counts are tallies: anything negative or not finite is not one.
bool parseCount (std::string_view token, double& out)
{
    return parseWhole (token, out) && std::isfinite (out) && out >= 0.0;
}

void appendFixed3 (std::string& out, double v)
{
    char buffer[64];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, 3);
    // to_chars fails when a huge value does not fit the buffer; writing a zero keeps the number of
    // tokens right for loading.
    if (r.ec == std::errc())
        out.append (buffer, r.ptr);
    else
        out += "0.000";
}
} // namespace

LearnedStyle& learnedStyle()
{
    static LearnedStyle style;
    return style;
}

int learnedValueClass (int ticks, int ppq)
{
    // At 960 ticks per quarter, 480 ticks scale to 240 and fall in class 1, as the limits are
    // inclusive.
    const double y = (double) ticks * 480.0 / (double) std::max (1, ppq);
    if (y <= 120.0)
        return 0;
    if (y <= 240.0)
        return 1;
    if (y <= 480.0)
        return 2;
    if (y <= 960.0)
        return 3;
    return 4;
}

void learnStyleFromNotes (const NoteList& notes, int ppq)
{
    if (notes.size() <= 2)
        return;
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    for (size_t i = 1; i < notes.size(); ++i)
    {
        const auto& a = notes[i - 1];
        const auto& b = notes[i];
        // Notes that start together form no melodic move.
        if (b.start <= a.start)
            continue;
        const int64_t interval = (int64_t) b.pitch - (int64_t) a.pitch;
        if (interval < -7 || interval > 7)
            continue;
        const int pc = pc12 (a.pitch);
        s.intervalCounts[pc][interval + 7] += 1.0;
        s.pitchClassTotals[pc] += 1.0;
        // Capped because learnedValueClass takes an int; so long a gap is in the top class anyway.
        const auto gap = (int) std::min<int64_t> ((int64_t) b.start - (int64_t) a.start, INT32_MAX);
        s.valueTransitions[learnedValueClass (a.length, ppq)][learnedValueClass (gap, ppq)] += 1.0;
        s.count += 1;
    }
}

double intervalProbability (int pitch, int interval)
{
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    if (!s.enabled.load() || s.count <= 0)
        return 0.0;
    const int pc = pc12 (pitch);
    const double total = s.pitchClassTotals[pc];
    if (total < 4.0)
        return 0.0;
    // Wider leaps read the edge columns, so +12 is looked up as +7, though learning leaves such
    // leaps out.
    const int column = std::clamp (interval + 7, 0, LearnedStyle::intervalColumns - 1);
    // A quarter of the moves is enough for the full score: 3 of 12 gives 1.0, 1 of 12 about 0.33.
    // The results for one pitch class therefore need not add up to 1.
    return std::min (1.0, 4.0 * s.intervalCounts[pc][column] / total);
}

double durationTransitionProbability (int earlierTicks, int nextTicks, int ppq)
{
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    if (!s.enabled.load() || s.count <= 0)
        return 0.0;
    const int row = learnedValueClass (std::max (1, earlierTicks), ppq);
    double total = 0.0;
    for (double v : s.valueTransitions[row])
        total += v;
    if (total < 4.0)
        return 0.0;
    // A third of the row is enough here: 2 of 12 gives 0.5, 4 of 12 gives 1.0.
    return std::min (1.0, 3.0 * s.valueTransitions[row][learnedValueClass (std::max (1, nextTicks), ppq)] / total);
}

double learnedStyleWeight()
{
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    if (!s.enabled.load() || s.count <= 0)
        return 0.0;
    // 180 learned moves give 0.3; from 360 on the weight stays at 0.6.
    return std::min ((double) s.count / 600.0, 0.6);
}

int64_t learnedStyleCount()
{
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    return s.count;
}

void resetLearnedStyle()
{
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    clearTables (s);
}

std::string saveLearnedStyle()
{
    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);
    std::string out = "A1 ";
    out += s.enabled.load() ? '1' : '0';
    out += ' ';
    out += std::to_string (s.count);
    for (const auto& row : s.intervalCounts)
        for (double v : row)
        {
            out += ' ';
            appendFixed3 (out, v);
        }
    for (const auto& row : s.valueTransitions)
        for (double v : row)
        {
            out += ' ';
            appendFixed3 (out, v);
        }
    return out;
}

void loadLearnedStyle (const std::string& text)
{
    TokenReader reader (text);
    if (reader.next() != "A1")
        return;

    auto& s = learnedStyle();
    const std::lock_guard<std::mutex> lock (s.mutex);

    int64_t enabledValue = 0;
    bool ok = parseWhole (reader.next(), enabledValue);
    if (ok)
        s.enabled.store (enabledValue != 0);

    int64_t count = 0;
    ok = ok && parseWhole (reader.next(), count);

    double values[tableValues]{};
    for (int i = 0; ok && i < tableValues; ++i)
        ok = parseCount (reader.next(), values[i]);

    // Cleared on failure too: after a good header, a bad or missing token leaves the tables empty,
    // while a wrong header changes nothing.
    clearTables (s);
    if (!ok)
        return;

    s.count = count;
    int i = 0;
    for (auto& row : s.intervalCounts)
        for (auto& v : row)
            v = values[i++];
    for (auto& row : s.valueTransitions)
        for (auto& v : row)
            v = values[i++];
    // The totals are not in the text, so they are rebuilt from the rows, on top of the zeros left
    // by clearTables.
    for (int pc = 0; pc < LearnedStyle::pitchClasses; ++pc)
        for (double v : s.intervalCounts[pc])
            s.pitchClassTotals[pc] += v;
}
