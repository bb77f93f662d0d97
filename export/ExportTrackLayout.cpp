/*
 * Turns a part's notes into one to three export tracks: one for the whole part or a long and a
 * short one, and optionally a layer. layoutExportTracks settles the articulation of the notes
 * first, since the split, the lead times and the keyswitches depend on it, and then hands the
 * lists to buildKeyswitchTrack. That function moves the notes earlier, sorts them, puts a
 * keyswitch before a change of technique, folds rolls and tremolos into single notes, adds the
 * controllers and appends the finished track to the shared output list.
 */
#include "export/ExportTrackLayout.h"

#include "export/ExportTiming.h"
#include "export/LayerNotes.h"
#include "export/MidiChannels.h"
#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "orchestration/score/ForegroundExpression.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int legatoColumn = 1, longColumn = 2, staccatoColumn = 4, tremoloColumn = 6;
// Timpani have their own meaning for columns 1 and 2, so a column number is usable only together
// with its part.
constexpr int directStrokeColumn = 1, strongStrokeColumn = 2, rollColumn = 5;

bool isShortCode (int code)
{
    return code == 2 || code == 7;
}

int autoArticulation (const Note& n, const ExportSettings& s)
{
    // At division 480 and 120 bpm, 96 ticks last 0.1 s and give code 2, 120 ticks give 7, 480
    // ticks give 1 and 960 ticks give 3.
    const double seconds = std::max (0.0, exportTicksToSeconds (s, n.length, n.start));
    return seconds < 0.11 ? 2 : seconds < 0.24 ? 7 : seconds < 0.7 ? 1 : 3;
}

// The allowed code nearest the wanted one; crossing between the short and
// the long class costs more than any distance within a class.
int allowedArticulation (int wanted, int mask)
{
    int best = -1, bestCost = 0;
    for (int i = 1; i <= 7; ++i)
    {
        if ((mask & (1 << i)) == 0)
            continue;
        const int cost = std::abs (i - wanted) + (isShortCode (i) != isShortCode (wanted) ? 100 : 0);
        // Strictly less, so on a tie the lower code wins. Wanted 7 with codes 1 and 2 allowed
        // costs 106 and 5, which picks 2.
        if (best < 0 || cost < bestCost)
        {
            best = i;
            bestCost = cost;
        }
    }
    return best < 0 ? wanted : best;
}

int64_t advanceTicks (const ExportSettings& s, int variant, int part, int64_t tick)
{
    const auto index = (size_t) (variant * partCount + part);
    // Written as a negation so that NaN is refused as well. A lead of 50 ms at 120 bpm and
    // division 480 is 48 ticks.
    if (index >= s.trackAdvanceMs.size() || !(s.trackAdvanceMs[index] > 0.0) ||
        !std::isfinite (s.trackAdvanceMs[index]))
        return 0;
    return exportSecondsToTicks (s, s.trackAdvanceMs[index] / 1000.0, tick);
}

int forcedTechnique (const ExportSettings& s, int part, int32_t start)
{
    if ((size_t) part >= s.techniqueSpans.size())
        return 0;
    // Index of the bar that holds the start: with bars at 0 and 1920, a start of 1920 gives 1. A
    // start before the first bar gives -1.
    const auto bar =
        s.barStarts.empty()
            ? 0
            : (int) (std::upper_bound (s.barStarts.begin(), s.barStarts.end(), start) - s.barStarts.begin()) - 1;
    int technique = 0;
    // The last matching span in list order wins, so the spans have to be stored by ascending bar.
    for (const auto& span : s.techniqueSpans[(size_t) part])
        if (span.bar <= bar)
            technique = span.technique;
    return technique;
}

void addWarningOnce (std::vector<std::string>& warnings, std::string text)
{
    if (std::find (warnings.begin(), warnings.end(), text) == warnings.end())
        warnings.push_back (std::move (text));
}
} // namespace

int keyswitchNoteFor (int part, int column, const ExportSettings& s)
{
    if (column <= 0 || part < 0 || (size_t) part >= s.keyswitchNotes.size())
        return -1;
    const auto& list = s.keyswitchNotes[(size_t) part];
    const auto index = (size_t) techniqueListIndex (column);
    if (index >= list.size())
        return -1;
    const int note = list[index].note;
    return note >= 0 && note <= 127 ? note : -1;
}

void buildKeyswitchTrack (const KeyswitchTrackContext& c, NoteList&& notes, const std::string& name, bool isShort,
                          bool isLayer)
{
    const auto& s = c.settings;
    const int P = c.part;
    for (auto& n : notes)
    {
        // Short notes get the short variant's lead even in an unsplit track, so neighbouring notes
        // can move by different amounts and change order.
        const int variant = isLayer ? 2 : (!c.unsplittable && isShortCode (n.articulation) ? 1 : 0);
        n.start = movedEarlier (n.start, advanceTicks (s, variant, P, n.start));
    }
    // The run search and the keyswitches below rely on start order; stable sorting keeps notes
    // with equal starts as they came.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });

    ExportTrack track;
    track.name = name;
    track.part = P;
    track.isShort = isShort;
    track.isLayer = isLayer;
    track.channel = c.channel;
    // A layer also arrives with isShort set, so isLayer decides first. Volume, foreground and
    // controller lead use this one variant for the whole track.
    const int w = isLayer ? 2 : (isShort && s.split ? 1 : 0);
    const auto trackIndex = (size_t) (w * partCount + P);
    if (trackIndex < s.trackVolumes.size() && s.trackVolumes[trackIndex] >= 0)
        track.controllers.push_back ({ 0, 7, std::min (s.trackVolumes[trackIndex], 127), 0 });

    int lowest = 128;
    for (const auto& n : notes)
        lowest = std::min (lowest, (int) n.pitch);
    const bool tremoloKeyswitch =
        !isLayer && P != timpaniPart && !c.percussion && keyswitchNoteFor (P, tremoloColumn, s) >= 0;

    // Repeated notes close together: a roll on the timpani, a tremolo where
    // the part has a tremolo keyswitch.
    std::vector<size_t> runEnd (notes.size(), 0);
    if (!isLayer && (P == timpaniPart || tremoloKeyswitch))
    {
        const int division = exportDivision (s);
        // At division 480 this is 15 + 120 = 135 ticks from one start to the next.
        const int64_t within = division / 32 + division / 4;
        for (size_t b = 0; b < notes.size();)
        {
            size_t last = b;
            while (last + 1 < notes.size() && notes[last + 1].pitch == notes[b].pitch &&
                   (int64_t) notes[last + 1].start - notes[last].start <= within)
                ++last;
            // Four notes are the least that count as a run. Its end is stored at its first note
            // only; the others keep 0.
            if (last - b + 1 >= 4)
                runEnd[b] = last;
            b = last + 1;
        }
    }
    std::vector<bool> marked (notes.size(), false);
    for (size_t b = 0; b < notes.size(); ++b)
        if (runEnd[b] > b)
            std::fill (marked.begin() + (long) b, marked.begin() + (long) runEnd[b] + 1, true);

    track.notes.reserve (notes.size() + notes.size() / 4);
    // 0 means that no keyswitch is in force, so the next note that has one writes it.
    int remembered = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (c.percussion)
        {
            track.notes.push_back (n);
            continue;
        }
        int L = isLayer ? staccatoColumn : forcedTechnique (s, P, n.start);
        if (L < 1)
        {
            if (P == timpaniPart)
                L = marked[i] ? rollColumn : (n.velocity < 108 ? directStrokeColumn : strongStrokeColumn);
            else if (marked[i] && tremoloKeyswitch)
                L = tremoloColumn;
            else
            {
                const int code = n.articulation;
                L = code == 2 || code == 7   ? staccatoColumn
                    : code == 3 || code == 6 ? legatoColumn
                    : code == 4              ? tremoloColumn
                                             : longColumn;
            }
        }
        const int k = keyswitchNoteFor (P, L, s);
        if (k < 0)
        {
            // Forgetting the technique makes the next note with a keyswitch send it again, even if
            // it equals the earlier one.
            remembered = 0;
            track.notes.push_back (n);
            continue;
        }
        if (k >= lowest)
            addWarningOnce (track.warnings, std::string (tr ("la keyswitch ")) + noteName (k) +
                                                tr (" cae dentro del registro que escribe ") + name +
                                                tr (" (la nota más grave es ") + noteName (lowest) +
                                                tr ("): esa nota tocará la articulación equivocada"));
        if (L != remembered)
        {
            // With lead 10 and length 20, a note at 480 gets a keyswitch at 470 lasting 11 ticks,
            // one tick into the note; a note at 4 gets one at 0 lasting 5.
            const int64_t start = (int64_t) n.start - c.lead;
            const int64_t d = n.start > c.lead ? c.lead : n.start;
            track.notes.push_back (Note{ k, start > 0 ? (int32_t) start : 0,
                                         std::max (1, (int) std::min<int64_t> (d + 1, c.length)), 100, n.part, 0 });
            remembered = L;
        }
        const bool rollOrTremolo = (P == timpaniPart && L == rollColumn) || (tremoloKeyswitch && L == tremoloColumn);
        // A run is folded just when its first note resolved to a roll or tremolo that has a
        // keyswitch; under another forced technique the notes stay separate.
        if (runEnd[i] > i && rollOrTremolo)
        {
            const size_t last = runEnd[i];
            int64_t velocities = 0;
            for (size_t j = i; j <= last; ++j)
                velocities += notes[j].velocity;
            Note whole = n;
            whole.velocity = (int32_t) (velocities / (int64_t) (last - i + 1));
            // From the first start to the last note's end: starts 0, 120, 240 and 360 with length
            // 100 give 460.
            whole.length = (int32_t) std::clamp<int64_t> ((int64_t) notes[last].start + notes[last].length - n.start, 1,
                                                          INT32_MAX);
            track.notes.push_back (whole);
            i = last;
            continue;
        }
        track.notes.push_back (n);
    }

    if ((size_t) P < c.controllers.size() && !c.controllers[(size_t) P].empty())
    {
        const auto first = track.controllers.size();
        const auto& events = c.controllers[(size_t) P];
        track.controllers.insert (track.controllers.end(), events.begin(), events.end());
        if (trackIndex < s.foregroundDb.size() && !s.foregroundDb[trackIndex].empty())
        {
            // Only the part's own events are shaped, which leaves the volume event out. The tail
            // is swapped as a whole, which works whatever length the shaped list has. Shaping
            // comes before the lead time because barStarts are unshifted positions.
            ControllerList shaped (track.controllers.begin() + (long) first, track.controllers.end());
            shapeExpressionForForeground (shaped, s.foregroundDb[trackIndex], s.barStarts, exportDivision (s));
            track.controllers.resize (first);
            track.controllers.insert (track.controllers.end(), shaped.begin(), shaped.end());
        }
        for (auto e = track.controllers.begin() + (long) first; e != track.controllers.end(); ++e)
            e->tick = movedEarlier (e->tick, advanceTicks (s, w, P, e->tick));
    }
    c.out.push_back (std::move (track));
}

std::vector<ExportTrack> layoutExportTracks (const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                                             const std::vector<ControllerList>& controllers, const ExportSettings& s)
{
    std::vector<ExportTrack> tracks;
    if (parts.empty())
        return tracks;
    const auto channels = assignMidiChannels (parts);
    const int lead = std::max (1, s.keyswitchLead);
    const int length = std::max (1, s.keyswitchLength);

    for (size_t e = 0; e < parts.size(); ++e)
    {
        const int part = (int) e;
        const std::string name = e < names.size() ? names[e] : std::string (tr ("Pista ")) + std::to_string (e);
        const int channel = s.oneChannel ? 0 : (e < channels.size() ? channels[e] : 0);
        // A mask of 0 puts no limit on the articulations.
        const int mask = e < s.allowedArticulations.size() ? s.allowedArticulations[e] : 0;

        NoteList longNotes, shortNotes;
        for (auto n : parts[e])
        {
            int t = n.articulation == 0 ? autoArticulation (n, s) : n.articulation;
            if (mask != 0)
                t = allowedArticulation (t, mask);
            n.articulation = (uint8_t) std::clamp (t, 0, 255);
            (isShortCode (t) ? shortNotes : longNotes).push_back (n);
        }
        // With fullOrchestra a part without notes still gets its tracks.
        if (longNotes.empty() && shortNotes.empty() && !s.fullOrchestra)
            continue;

        const bool percussion = isPercussionPart (part);
        const bool unsplittable = percussion || part == timpaniPart;
        const KeyswitchTrackContext context{ part, unsplittable, percussion, channel, lead, length,
                                             s,    controllers,  tracks };

        // The layer has to be built before the long and short lists are moved into their tracks;
        // it takes both, with their articulations settled.
        NoteList layer;
        const bool withLayer = s.layer && !unsplittable;
        if (withLayer)
        {
            if (!s.layerNotes.empty())
                layer = e < s.layerNotes.size() ? s.layerNotes[e] : NoteList{};
            else
            {
                NoteList all = longNotes;
                all.insert (all.end(), shortNotes.begin(), shortNotes.end());
                layer = buildLayerNotes (all, s);
            }
        }

        if (!s.split || unsplittable)
        {
            longNotes.insert (longNotes.end(), shortNotes.begin(), shortNotes.end());
            buildKeyswitchTrack (context, std::move (longNotes), name, false, false);
        }
        else
        {
            // Both tracks are made even when one list is empty, so a split part keeps the same
            // number of tracks.
            buildKeyswitchTrack (context, std::move (longNotes), name + tr (" (largo)"), false, false);
            buildKeyswitchTrack (context, std::move (shortNotes), name + tr (" (corto)"), true, false);
        }
        if (withLayer)
            buildKeyswitchTrack (context, std::move (layer), name + tr (" (capa)"), true, true);
    }
    return tracks;
}
