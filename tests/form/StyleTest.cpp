/*
 * Pins the style table: names, tempo ranges, duration factors, endings and ensembles. Expected
 * slots and parts are written as short range texts in styleCases, and expand() turns them into
 * number lists for the comparison. A second test checks rules that each ensemble of parts has to
 * keep, whatever its row says.
 */
#include "form/Style.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// "0-3,7" -> 0, 1, 2, 3, 7
std::vector<int32_t> expand (const std::string& text)
{
    // Numbers keep the order of the text, so the table has to list them in the order the style
    // functions return them.
    std::vector<int32_t> out;
    std::stringstream in (text);
    std::string item;
    while (std::getline (in, item, ','))
    {
        // Without a dash, find gives npos and substr (0, npos) takes the whole item, so "7"
        // becomes the range 7 to 7.
        const auto dash = item.find ('-');
        const int first = std::stoi (item.substr (0, dash));
        const int last = dash == std::string::npos ? first : std::stoi (item.substr (dash + 1));
        for (int v = first; v <= last; ++v)
            out.push_back (v);
    }
    return out;
}

struct StyleCase
{
    Style style;
    const char* name;
    int tempoMin, tempoMax;
    double factor;
    int ending;
    bool constant, popular;
    // Slots and parts are numbered differently: style 13 has slots 10-13 and 15 but parts 11-14
    // and 16. Both texts use the notation that expand() reads.
    const char* slots;
    const char* parts;
};

// The rows for 23, -1 and 1000 hold the same fallback values, so ids below and above the named
// styles 0 to 22 are both covered.
const StyleCase styleCases[] = {
    { 0, "Coral Bach", 72, 96, 0.9, 0, false, false, "0-4,10-15,18", "0-4,11-16,19" },
    { 1, "Clasico Vienes", 104, 126, 1.1, 3, true, false, "0-5,7,10-15", "0-5,8,11-16" },
    { 2, "Romantico Tardio", 66, 88, 1.2, 0, false, false, "0-15,17,19,20,23", "0-16,18,20,23,24,44" },
    { 3, "Impresionista", 60, 84, 1.0, 0, false, false, "0-4,7-15,17,19,20,21", "0-4,8-16,18,20,21,24" },
    { 4, "Cine Moderno", 88, 104, 0.8, 0, true, false, "0-19,21,23", "0-21,23,24,44" },
    { 5, "Fuga Barroca", 84, 104, 1.0, 3, true, false, "0-3,9-15", "0-3,9-16" },
    { 6, "Neoclasico", 112, 132, 1.0, 3, true, false, "0-4,10-15", "0-4,11-16" },
    { 7, "Minimalista", 92, 108, 1.3, 0, true, false, "0,4,9-15", "0,4,9-16" },
    { 8, "Epico Trailer", 96, 120, 0.7, 1, true, false, "0-20,22,23", "0-20,22,23,24,44" },
    { 9, "Marcha", 112, 126, 0.8, 0, false, false, "0-8,10-15", "0-8,11-16,24" },
    { 10, "Nocturno", 60, 72, 1.1, 0, false, false, "0-4,9-15", "0-4,9-16" },
    { 11, "Scherzo", 132, 152, 0.7, 3, true, false, "0-5,7,8,10-15", "0-5,8,11-16,24" },
    { 12, "Camara", 72, 100, 1.0, 3, true, false, "0-3,9-13,15", "0-3,9-14,16" },
    { 13, "Cuarteto de cuerdas", 60, 96, 0.9, 3, true, false, "10-13,15", "11-14,16" },
    { 14, "Solo", 56, 92, 0.6, 0, false, false, "9,15", "9,10,16" },
    { 15, "Banda rock", 96, 148, 0.9, 0, true, true, "5,8-15", "10,16,24,39,40" },
    { 16, "Banda pop", 96, 124, 0.8, 0, true, true, "0,5,8-15", "0,5,10-14,16,24,39,40" },
    { 17, "Banda jazz", 96, 180, 0.9, 0, true, true, "0,4,5,6,8-15", "5,6,10,15,16,24,36-39" },
    { 18, "Blues", 70, 108, 0.8, 0, true, true, "0,4,5,8,9,10,12-15", "10,16,24,37,39,40" },
    { 19, "Folk", 92, 132, 0.9, 0, true, true, "0,1,2,4,8-15", "0,10,11,15,16,24,39" },
    { 20, "Funk", 98, 118, 0.8, 0, true, true, "5,6,8,9,10,12-15", "5,6,10,16,24,36,37,39,40" },
    { 21, "Musica latina", 88, 132, 0.9, 0, true, true, "0-3,5,6,8,9,10,12-15", "0,5,6,10,16,24,36,37,40" },
    { 22, "Banda de marcha", 96, 126, 0.8, 0, false, false, "0,2,4,5,6,8,15,18,19",
      "0,2,4-7,16,19,20,24,36,37,38,41,42,43" },
    { 23, "Desconocido", 90, 110, 1.0, 0, false, false, "0-15", "0-16,24" },
    { -1, "Desconocido", 90, 110, 1.0, 0, false, false, "0-15", "0-16,24" },
    { 1000, "Desconocido", 90, 110, 1.0, 0, false, false, "0-15", "0-16,24" },
};
} // namespace

TEST (Style, EveryTableRow)
{
    for (const auto& c : styleCases)
    {
        // Eight checks share this loop, and the trace tells which style failed.
        SCOPED_TRACE (c.style);
        EXPECT_EQ (styleName (c.style), c.name);
        EXPECT_EQ (styleTempoRange (c.style), std::make_pair (c.tempoMin, c.tempoMax));
        EXPECT_DOUBLE_EQ (styleDurationFactor (c.style), c.factor);
        EXPECT_EQ (styleEndingKind (c.style), c.ending);
        EXPECT_EQ (styleKeepsConstantTempo (c.style), c.constant);
        EXPECT_EQ (isPopularStyle (c.style), c.popular);
        EXPECT_EQ (styleEnsembleSlots (c.style), expand (c.slots));
        EXPECT_EQ (styleEnsembleParts (c.style), expand (c.parts));
    }
}

TEST (Style, EnsemblesStayInsideTheCatalogueAndHoldTheMelodyGuide)
{
    // Runs from one below the first id up to styleCount itself, so the fallback ensemble has to
    // keep the rules too.
    for (Style s = -1; s <= styleCount; ++s)
    {
        const auto parts = styleEnsembleParts (s);
        EXPECT_TRUE (std::is_sorted (parts.begin(), parts.end())) << s;
        // adjacent_find sees only neighbouring duplicates, so it relies on the sorted order
        // checked above. That order also makes front() and back() the smallest and largest part.
        EXPECT_EQ (std::adjacent_find (parts.begin(), parts.end()), parts.end()) << s;
        EXPECT_GE (parts.front(), 0) << s;
        EXPECT_LE (parts.back(), 44) << s;
        // Part 16 is the melody guide that the test name speaks of.
        EXPECT_NE (std::find (parts.begin(), parts.end(), 16), parts.end()) << s;
    }
}
