/*
 * Replaces whole beats of a line with short runs that start around the note sounding there and
 * lead by scale step towards the one after it. figureWindows first turns the plan's variation and
 * cadenza sections into windows of one beat, each with its key, scale and figure shape.
 * buildThemeVariations writes the runs from the untouched line, then cuts the filled windows out
 * of the old notes and merges both. A window that yields no run keeps its old notes.
 */
#include "orchestration/development/ThemeVariations.h"

#include "form/FormFitting.h"
#include "form/Metre.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "model/NoteLine.h"
#include "orchestration/development/PhraseTreatments.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cctype>

namespace
{
// One beat [start, end) to be figured. startOffset is the index of the run note that keeps the
// source pitch; direction is the side from which the notes before it approach, 1 from above and -1
// from below.
struct FigureWindow
{
    int64_t start = 0;
    int64_t end = 0;
    int32_t perBeat = 2;
    int32_t key = 0;
    ScaleType scale = 0;
    int32_t startOffset = 0;
    int32_t direction = 1;
};

bool startsWith (const std::string& s, const char* token)
{
    return s.rfind (token, 0) == 0;
}

bool startsWithVariationNumber (const std::string& s)
{
    return s.size() >= 2 && (s[0] == 'v' || s[0] == 'V') && std::isdigit ((unsigned char) s[1]) != 0;
}

// The number after the "v", saturating: a user may type any digits.
int64_t variationNumber (const std::string& key)
{
    int64_t v = 0;
    // Clamping after each digit keeps the product within INT32_MAX * 10 + 9, which int64_t holds.
    for (size_t i = 1; i < key.size() && std::isdigit ((unsigned char) key[i]) != 0; ++i)
        v = std::min<int64_t> (v * 10 + (key[i] - '0'), INT32_MAX);
    return v;
}

int32_t beatTicks (const Melody& melody, int32_t division)
{
    const Metre metre = pieceMetre (melody.timeNum, melody.timeDen);
    // Metres over 8 whose numerator divides by three beat in dotted quarters: at division 480, 6/8
    // gives 720, while 4/4 gives 480 and 2/2 gives 960.
    if (metre.denominator == 8 && metre.numerator % 3 == 0)
        return std::max (1, division * 3 / 2);
    return std::max (1, division * 4 / std::max (1, metre.denominator));
}

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

// Of several notes sounding at the tick, the last in the list wins. In cello mode a rest falls
// back to the latest note begun at most two beats earlier, so a beat after a short note can still
// be figured.
const Note* sourceNote (const NoteList& line, int64_t at, bool celloMode, int64_t beat)
{
    const Note* found = nullptr;
    for (const auto& n : line)
        if (n.start <= at && endOf (n) > at)
            found = &n;
    if (found != nullptr || !celloMode)
        return found;
    for (const auto& n : line)
        if (n.start <= at && n.start >= at - 2 * beat)
            found = &n;
    return found;
}

const Note* nextNote (const NoteList& line, int64_t at)
{
    const Note* found = nullptr;
    for (const auto& n : line)
        if (n.start <= at && endOf (n) > at)
            found = &n;
    if (found != nullptr)
        return found;
    // Relies on the line being sorted by start: the first match is then the nearest note.
    for (const auto& n : line)
        if (n.start >= at)
            return &n;
    return nullptr;
}

std::vector<FigureWindow> figureWindows (const FormPlan& plan, const BarMap& barMap, int key, const Melody& melody,
                                         bool celloMode, int32_t beat)
{
    std::vector<FigureWindow> windows;
    const bool variationsForm = startsWith (plan.name, "Tema y variaciones");
    int variations = 0;
    for (const auto& s : plan.sections)
        variations += startsWithVariationNumber (s.name) ? 1 : 0;
    // Only a form with three or more numbered variations hands its second one to the cellos; with
    // fewer, the cello mode gets no windows and the guide keeps the second as well.
    const bool variationSet = variationsForm && variations >= 3;
    if (celloMode && !variationSet)
        return windows;

    int32_t bar = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& section = plan.sections[i];
        const int32_t firstBar = bar;
        // Advances before the continue below, so that sections left plain still move the next
        // one's first bar.
        bar += std::max (0, section.bars);
        const auto name = normalizedSectionName (section.name);
        FigureWindow w;
        bool figured = false, variation = false;
        if (variationsForm && name.size() >= 2 && name[0] == 'v' && std::isdigit ((unsigned char) name[1]) != 0)
        {
            const int64_t v = variationNumber (name);
            const bool inCellos = variationSet && v == 2;
            figured = inCellos == celloMode;
            variation = true;
            // Later variations move faster: v1 gets 2 notes per beat, v2 gets 3, v3 and above get
            // 4.
            w.perBeat = (int32_t) std::clamp<int64_t> (v + 1, 2, 4);
            if (celloMode)
            {
                w.startOffset = 0;
                w.direction = 1;
            }
            else
            {
                const int32_t offsets[] = { 0, 1, w.perBeat - 1 };
                // Seed and variation number alone choose the shape, so the same plan gives the
                // same figures. With 4 notes per beat the source note comes first, second or last.
                w.startOffset = offsets[floorMod ((int64_t) plan.seed + v, 3)];
                const uint32_t h = (uint32_t) v * 40503u - (uint32_t) plan.seed * 1640531535u;
                w.direction = (h & (1u << 9)) != 0 ? 1 : -1;
            }
        }
        else if (!celloMode && startsWith (name, "cadenz"))
        {
            figured = true;
            w.perBeat = 4;
        }
        if (!figured || section.bars < 2)
            continue;
        w.key = (int32_t) floorMod ((int64_t) key + section.keyOffset, 12);
        w.scale = sectionMode (plan, (int32_t) i, melody.scale);
        // The section's last bar stays plain, and in a variation so does each fourth: of 8 bars, k
        // runs from 0 to 6 and skips 3, which leaves six figured.
        for (int32_t k = 0; k <= section.bars - 2; ++k)
        {
            if (variation && k % 4 == 3)
                continue;
            const int64_t t = barStartTick (barMap, firstBar + k);
            const int64_t length = barLengthAt (barMap, firstBar + k);
            for (int64_t j = 0; (j + 1) * beat <= length; ++j)
            {
                w.start = t + j * beat;
                w.end = w.start + beat;
                windows.push_back (w);
            }
        }
    }
    return windows;
}
} // namespace

void buildThemeVariations (NoteList& line, const FormPlan& plan, const BarMap& barMap, int key, const Melody& melody,
                           bool celloMode)
{
    if (line.empty())
        return;
    const int32_t division = std::max (1, melody.ppq);
    const int32_t beat = beatTicks (melody, division);
    const int32_t minimumPiece = std::max (1, division / 12);
    // Both windows start at 36, the cello's lowest note: a figure below it
    // would be unplayable.
    const int32_t low = 36;
    const int32_t high = celloMode ? 64 : 96;

    // Runs collect here because source and next point into line, which must not change before the
    // loop ends.
    NoteList written;
    std::vector<std::pair<int64_t, int64_t>> replaced;
    for (const auto& w : figureWindows (plan, barMap, key, melody, celloMode, beat))
    {
        const Note* source = sourceNote (line, w.start, celloMode, beat);
        if (source == nullptr)
            continue;
        const Note* next = nextNote (line, w.end);
        const auto scale = scaleIntervals (w.scale);
        if (scale.size() < 5)
            continue;
        const int64_t from = scaleDegreeOf (w.key, scale, source->pitch).degree;
        const int64_t to = next != nullptr ? scaleDegreeOf (w.key, scale, next->pitch).degree : from;
        const int64_t sub = (w.end - w.start) / w.perBeat;
        // At division 480 the shortest run note allowed is 40 ticks; a beat that would need
        // shorter ones keeps its old notes.
        if (sub < minimumPiece)
            continue;

        // After the source note the run steps towards the target until one degree away, then
        // alternates between a neighbour on the side away from the target and its resting degree.
        // Four notes starting on degree 10 give 10, 11, 12, 13 for a target of 14, but 10, 9, 10,
        // 9 for 11 and 10, 11, 10, 11 for 10.
        int64_t walk = from;
        bool circling = false, neighbourTurn = true;
        int64_t resting = from;
        for (int32_t q = 0; q < w.perBeat; ++q)
        {
            int64_t degree = from;
            // Notes before the source note lead into it by step: offset 3 with direction -1 gives
            // 7, 8, 9 before degree 10.
            if (q < w.startOffset)
                degree = from + (int64_t) w.direction * (w.startOffset - q);
            else if (q > w.startOffset)
            {
                if (!circling && std::abs (to - walk) > 1)
                {
                    walk += to > walk ? 1 : -1;
                    degree = walk;
                    if (std::abs (to - walk) <= 1)
                    {
                        circling = true;
                        resting = walk;
                    }
                }
                else
                {
                    if (!circling)
                    {
                        circling = true;
                        resting = walk;
                    }
                    degree = neighbourTurn ? (to > resting ? resting - 1 : resting + 1) : resting;
                    neighbourTurn = !neighbourTurn;
                }
            }
            Note n = *source;
            n.start = (int32_t) (w.start + q * sub);
            // The last note takes the rounding remainder: 100 ticks in three give 33, 33, 34.
            n.length = (int32_t) (q == w.perBeat - 1 ? (w.end - w.start) - (w.perBeat - 1) * sub : sub);
            // On the source's own degree the copied pitch stays, accidental and octave included;
            // only other degrees are rebuilt from the scale and folded into range.
            if (degree != from)
                n.pitch = foldIntoRange (w.key + degreePitch (scale, degree), low, high);
            if (q != w.startOffset)
                n.velocity = std::max (1, source->velocity - 8);
            written.push_back (n);
        }
        replaced.push_back ({ w.start, w.end });
    }
    if (replaced.empty())
        return;

    // Old notes lose what the figured beats cover: a note from 0 to 1920 with the beat 480 to 960
    // replaced leaves 0 to 480 and 960 to 1920. The sweep needs the windows in time order, and
    // fragments under minimumPiece are dropped.
    NoteList rebuilt;
    for (const auto& n : line)
    {
        int64_t from = n.start;
        const int64_t end = endOf (n);
        for (const auto& [a, b] : replaced)
        {
            if (b <= from || a >= end)
                continue;
            if (a - from >= minimumPiece)
            {
                Note piece = n;
                piece.start = (int32_t) from;
                piece.length = (int32_t) (a - from);
                rebuilt.push_back (piece);
            }
            from = std::max (from, b);
        }
        if (end - from >= minimumPiece && from < end)
        {
            Note piece = n;
            piece.start = (int32_t) from;
            piece.length = (int32_t) (end - from);
            rebuilt.push_back (piece);
        }
    }
    rebuilt.insert (rebuilt.end(), written.begin(), written.end());
    sortByStart (rebuilt);
    NoteList out;
    for (const auto& n : rebuilt)
        if (out.empty() || out.back().start != n.start)
            out.push_back (n);
    cutAtNextStart (out);
    line = std::move (out);
}
