#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"

namespace
{
struct Candidate
{
    int part, shift, low, high;
};
constexpr Candidate candidates[] = { { 14, 0, 48, 76 }, { 14, -12, 48, 76 }, { 4, 0, 50, 77 }, { 4, -12, 50, 77 } };
} // namespace

// The second quiet or normal section gives the melody to the cellos or the
// horns, at pitch or an octave down, where it fits whole.
void handMelodyOverInCineModerno (RefinementState& r)
{
    int number = 0;
    for (size_t i = 0; i < r.spans.size(); ++i)
    {
        const SectionSpan& span = r.spans[i];
        const TickWindow window = spanWindow (r, span);
        if (window.empty() || span.level < 0 || span.level > 1 || spanHasSolo (r, i))
            continue;
        if (number++ != 1)
            continue;
        for (const auto& c : candidates)
            if (melodyWithinRange (r.melody(), window.from, window.to, c.low - c.shift, c.high - c.shift))
            {
                doubleMelody (r.doubling, c.part, window.from, window.to, c.shift, c.low, c.high, 0, false);
                clearPartWindow (r.w.parts, 11, window.from, window.to);
                break;
            }
        return;
    }
}
