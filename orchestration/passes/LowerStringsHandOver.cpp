#include "model/Hash.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"

namespace
{
constexpr int violinsI = 11, violinsII = 12, violas = 13, cellos = 14;
} // namespace

// Quiet and normal sections lend the melody to the cellos, violins II or
// violas, and violins I rest there.
void handMelodyToLowerStrings (RefinementState& r)
{
    const uint32_t h = foldPitches (17u, r.melody());
    int number = 0;
    bool secondHandedOver = false;
    for (size_t i = 0; i < r.spans.size() && number < 3; ++i)
    {
        const SectionSpan& span = r.spans[i];
        const TickWindow window = spanWindow (r, span);
        if (window.empty() || span.level < 0 || span.level > 1 || spanHasSolo (r, i))
            continue;
        // A suitable section uses up its turn even when no part takes the melody below.
        const int n = number++;
        int part = -1, low = 0, high = 0;
        if (n == 0)
        {
            if (span.level == 0 && melodyMostlyWithinRange (r.melody(), window.from, window.to, 48, 76))
                part = cellos, low = 48, high = 76;
        }
        else if (n == 1)
        {
            if (hashNoise (h, 41, 1) < 0.7)
                part = violinsII, low = 55, high = 100;
        }
        else if (!(hashNoise (h, 41, 2) >= 0.7 && secondHandedOver))
        {
            if (melodyMostlyWithinRange (r.melody(), window.from, window.to, 55, 84))
                part = violas, low = 55, high = 84;
            else
                part = violinsII, low = 55, high = 100;
        }
        if (part < 0)
            continue;
        if (n == 1)
            secondHandedOver = true;
        doubleMelody (r.doubling, part, window.from, window.to, 0, low, high, 0, false);
        clearPartWindow (r.w.parts, violinsI, window.from, window.to);
    }
}
