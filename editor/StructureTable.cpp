/*
 * Calculations for the section table, kept free of widgets: each function works from its arguments
 * and holds no state. They split a row's width into columns, pair the chord lines of a report with
 * the sections by position, fold repeated chords and look up a tempo. Column positions are
 * relative to the row's content, which starts at 0.
 */
#include "editor/StructureTable.h"

#include <algorithm>

// On one line the columns after the name sit at fixed distances from the right edge, and the name
// takes the rest: 94 pixels at a width of 1000.
StructureColumns tableColumns (int a)
{
    StructureColumns c;
    if (a > 995)
    {
        c.oneLine = true;
        c.name = { 0, a - 906 };
        c.bars = { a - 900, a - 808 };
        c.metre = { a - 802, a - 732 };
        c.tempo = { a - 726, a - 642 };
        c.key = { a - 636, a - 466 };
        c.level = { a - 460, a - 382 };
        c.dynamics = { a - 376, a - 312 };
        c.transposition = { a - 306, a - 248 };
        c.solo = { a - 242, a - 110 };
        c.buttons = { a - 104, a };
        return c;
    }
    // Full size from 620 pixels, shrinking to 0.6 at 400 and staying there below.
    const double s = std::clamp ((a - 70) / 550.0, 0.6, 1.0);
    const auto scaled = [s] (int nominal) { return std::max (14, (int) (nominal * s)); };
    int buttons = scaled (104), metre = scaled (70);
    const int key = scaled (170), tempo = scaled (84), bars = scaled (92);
    // The row buttons and the metre box keep room for their glyph and "auto"
    // while the name column can give it.
    const int extra = std::max (88 - buttons, 0) + std::max (56 - metre, 0);
    // The 30 is five gaps of 6, and the 40 is the least width of the name. At 500 the name would
    // keep 58, so the buttons grow from 81 to 88 and the metre from 54 to 56.
    if (a - (buttons + key + tempo + metre + bars) - extra - 30 >= 40)
    {
        buttons = std::max (buttons, 88);
        metre = std::max (metre, 56);
    }
    const int d = a - (buttons + key + tempo + metre + bars);
    const int name = d - 30 > 40 ? d - 30 : 40;
    int x = 0;
    const auto next = [&x] (int width)
    {
        const ColumnSpan span{ x, x + width };
        x += width + 6;
        return span;
    };
    c.name = next (name);
    c.bars = next (bars);
    c.metre = next (metre);
    c.tempo = next (tempo);
    c.key = next (key);
    // In a very narrow row the other columns use up everything: at 300 the next free position is
    // 319, and the buttons get an empty span.
    c.buttons = { x, std::max (a, x) };

    // Four equal cells with three gaps of 6. A width of 618 gives cells of 150, where the level
    // box gets 78 and its caption 72 less a gap of 4. A caption is capped at half a cell, and the
    // box takes what remains.
    const int v = (a - 18) / 4;
    const int cap = (a - 18) / 8;
    const int nominal[] = { 78, 64, 58, 132 };
    ColumnSpan* combos[] = { &c.level, &c.dynamics, &c.transposition, &c.solo };
    ColumnSpan* captions[] = { &c.levelCaption, &c.dynamicsCaption, &c.transpositionCaption, &c.soloCaption };
    for (int i = 0; i < 4; ++i)
    {
        const int cellStart = i * (v + 6);
        const int w = std::min (nominal[i], v - 40);
        const int captionWidth = std::min (std::max (v - w, 40), cap);
        *captions[i] = { cellStart, cellStart + captionWidth - 4 };
        *combos[i] = { cellStart + captionWidth, cellStart + v };
    }
    return c;
}

std::vector<SectionChordLine> sectionChordLines (const std::string& report, const FormPlan& lastPlan,
                                                 const FormPlan& editedForm)
{
    std::vector<SectionChordLine> lines;
    juce::StringArray text;
    text.addLines (juce::String::fromUTF8 (report.c_str()));
    for (const auto& line : text)
    {
        const int close = line.lastIndexOf ("): ");
        if (close < 0)
            continue;
        const auto before = line.substring (0, close);
        const int open = before.lastIndexOfChar ('(');
        if (open < 0)
            continue;
        const auto inside = before.substring (open + 1);
        const int mark = inside.indexOf ("c, ");
        if (mark <= 0)
            continue;
        const auto digits = inside.substring (0, mark);
        if (!digits.containsOnly ("0123456789"))
            continue;
        lines.push_back ({ digits.getIntValue(), line.substring (close + 3).trim() });
    }
    // Lines are tied to sections by position, so one difference in count or name drops them all;
    // otherwise chords could appear under the wrong section.
    bool matches = lines.size() == lastPlan.sections.size() && editedForm.sections.size() == lastPlan.sections.size();
    for (size_t i = 0; matches && i < lastPlan.sections.size(); ++i)
        matches = lastPlan.sections[i].name == editedForm.sections[i].name;
    if (!matches)
        lines.clear();
    return lines;
}

juce::String compactChordText (const juce::String& text)
{
    juce::StringArray chords;
    chords.addTokens (text, " -", "");
    chords.removeEmptyStrings();
    const int n = chords.size();
    const juce::String joint = juce::String::fromUTF8 ("  \xe2\x80\x93  ");
    const auto joined = [&] (int from, int to)
    {
        juce::StringArray part;
        for (int i = from; i < to; ++i)
            part.add (chords[i]);
        return part.joinIntoString (joint);
    };

    int bestStart = -1, bestPeriod = 0, bestCount = 0;
    // Tries starts among the first five chords and periods of two or more, and keeps the run
    // covering the most chords. On a tie the earlier start and the shorter period win: Do Sol four
    // times over gives a period of 2, not 4. Fewer than four chords are never folded.
    for (int s = 0; s <= std::min (n - 4, 4) && s + 4 <= n; ++s)
        for (int q = 2; s + 2 * q <= n; ++q)
        {
            int count = 1;
            // Compares each following block with the first. An incomplete last block is not
            // counted and ends up in the tail: A B A B A becomes (A B) ×2 and then A.
            while (s + (count + 1) * q <= n)
            {
                bool same = true;
                for (int k = 0; k < q && same; ++k)
                    same = chords[s + count * q + k] == chords[s + k];
                if (!same)
                    break;
                ++count;
            }
            if (count > 1 && q * count > bestPeriod * bestCount)
            {
                bestStart = s;
                bestPeriod = q;
                bestCount = count;
            }
        }
    if (bestStart < 0)
        return joined (0, n);

    juce::String out;
    if (bestStart > 0)
        out << joined (0, bestStart) << joint;
    out << "(" << joined (bestStart, bestStart + bestPeriod) << ") " << juce::String::fromUTF8 ("\xc3\x97")
        << bestCount;
    const int after = bestStart + bestPeriod * bestCount;
    if (after < n)
        out << joint << joined (after, n);
    return out;
}

int styleDefaultTempo (int style)
{
    // Found by position, so the order must match the style numbers, here 0 to 22. Other values get
    // 100.
    static constexpr int tempos[] = { 84, 115, 77, 72,  96,  94,  122, 100, 108, 119, 66, 142,
                                      86, 78,  74, 122, 110, 138, 89,  112, 108, 110, 111 };
    return style >= 0 && style < (int) std::size (tempos) ? tempos[style] : 100;
}
