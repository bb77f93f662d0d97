#include "model/PartCatalogue.h"
#include "orchestration/passes/LinePasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PitchPlacement.h"

namespace
{
bool octaveStrict (Style style)
{
    return style == 2 || style == 4 || style == 8;
}

bool skipped (int part, int held, bool rootDoubled)
{
    if (part == held || part == timpaniPart || part == melodyGuidePart || isPercussionPart (part))
        return true;
    return rootDoubled && (part == 3 || part == 7 || part == 14 || part == 15 || part == 17);
}

bool suspensionHeld (const NoteList& part, const SuspensionRecord& s)
{
    for (const auto& n : part)
        if (n.start <= s.changeTick && s.changeTick < (int64_t) n.start + n.length &&
            (int64_t) n.start + n.length == s.resolutionTick && n.pitch != s.resolutionPitch)
            return true;
    return false;
}

bool melodyStartsWithClass (const NoteList& melody, int32_t tick, int pc)
{
    for (const auto& m : melody)
        if (m.start == tick && pitchClassOf (m.pitch) == pc)
            return true;
    return false;
}

// The nearest chord tone within a fourth that is not the resolution's class.
int movedPitch (const Chord& chord, int pitch, int resolutionClass, int low, int high)
{
    for (int d = 1; d <= 5; ++d)
        for (int candidate : { pitch - d, pitch + d })
            if (candidate >= low && candidate <= high && isChordMember (chord, candidate) &&
                pitchClassOf (candidate) != resolutionClass)
                return candidate;
    return pitch;
}
} // namespace

void avoidDoubledResolutions (std::vector<NoteList>& parts, const ChordList& chords,
                              const std::vector<SuspensionRecord>& suspensions, Style style)
{
    if (suspensions.empty() || parts.size() <= (size_t) melodyGuidePart)
        return;
    const NoteList& melody = parts[(size_t) melodyGuidePart];
    for (const auto& s : suspensions)
    {
        const Chord* chord = chordAtTick (chords, s.changeTick);
        if (chord == nullptr || s.part < 0 || (size_t) s.part >= parts.size() ||
            !suspensionHeld (parts[(size_t) s.part], s))
            continue;
        const int resolutionClass = pitchClassOf (s.resolutionPitch);
        for (int i = 0; i < (int) parts.size(); ++i)
        {
            if (skipped (i, s.part, s.rootDoubled))
                continue;
            const PartInfo* info = partInfo (i);
            const int low = info != nullptr ? info->lowNote : 0;
            const int high = info != nullptr ? info->highNote : 127;
            for (auto& n : parts[(size_t) i])
                if (n.start == s.changeTick && pitchClassOf (n.pitch) == resolutionClass &&
                    (!octaveStrict (style) || n.pitch > s.resolutionPitch - 12) &&
                    !melodyStartsWithClass (melody, s.changeTick, resolutionClass))
                    n.pitch = movedPitch (*chord, n.pitch, resolutionClass, low, high);
        }
    }
}
