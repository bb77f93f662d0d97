// The fugue's sections by their names: an exposition brings the subject in
// violins II, violas and cellos one theme length apart with a countersubject
// in the guide, a stretto brings the entries closer, an episode gets short
// imitations or a free counter-line.

#include "harmony/CounterLines.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace
{
constexpr int violinsII = 12;

// One voice's entry: the part that plays it, the shift applied to the subject, the pitch range it
// must keep to, and its velocity.
struct Entry
{
    int part = 0;
    int steps = 0;
    int low = 0;
    int high = 0;
    int velocity = 0;
};

// The order is the order of entry: the k-th entry in entriesOf uses element k - 1.
constexpr std::array<Entry, 3> entries{ { { 12, -4, 55, 80, 82 }, { 13, -7, 48, 74, 80 }, { 14, -11, 36, 64, 84 } } };

std::string lowerCased (std::string name)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can yield for bytes outside ASCII.
    std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return name;
}

// Holds the state by reference, so the const methods still change the parts through it. The object
// must not outlive that state.
struct Fugue
{
    RefinementState& r;

    int32_t bar (int64_t index) const
    {
        return barStartTick (r.w.barMap, (int32_t) std::clamp<int64_t> (index, 0, INT32_MAX));
    }

    NoteList imitation (const NoteList& source, int32_t delay, const Entry& e, int32_t from, int32_t to) const
    {
        ImitationJob job;
        job.delay = delay;
        job.shift = e.steps;
        job.low = e.low;
        job.high = e.high;
        job.part = e.part;
        job.velocity = e.velocity;
        job.startTick = from;
        job.endTick = to;
        return writeImitation (source, r.w.chords, r.w.plan.sections, r.w.barMap, r.w.key, r.w.melody.scale, job);
    }

    NoteList counterLine (const NoteList& source, int low, int high, int part, int velocity, int32_t from, int32_t to,
                          bool above) const
    {
        CounterLineJob job;
        job.low = low;
        job.high = high;
        job.part = part;
        // Callers pass a melody or entry velocity less 4, which could fall below 1 for a very soft
        // melody note.
        job.velocity = std::clamp (velocity, 1, 127);
        job.startTick = from;
        job.endTick = to;
        job.above = above;
        return writeCounterMelody (source, r.w.chords, r.w.voicings, r.w.plan.sections, r.w.barMap, r.w.key,
                                   r.w.melody.scale, r.w.ppq, std::max (1, r.w.melody.timeDen), job);
    }

    // Uses the section's first bar as its unit of length. Under three such bars there is no room
    // for imitation and violins II get a free line below the melody; otherwise imitations enter
    // one bar in and then every two bars.
    void episode (int32_t b, int32_t start, int32_t end) const
    {
        const int32_t a = std::max (1, bar ((int64_t) b + 1) - start);
        NoteList notes;
        if ((int64_t) end - start < 3 * (int64_t) a)
            notes = counterLine (r.melody(), 55, 79, violinsII, 78, start, end, false);
        else
            for (int64_t t = (int64_t) start + a, k = 0; t < end; t += 2 * (int64_t) a, ++k)
            {
                // Entries alternate between a lower and a higher placement, so that successive
                // answers differ.
                const bool even = k % 2 == 0;
                const Entry e{ violinsII, even ? -2 : 5, even ? 55 : 62, even ? 81 : 91, 78 };
                // The window opens one bar before the entry because the delay is one bar. With
                // bars of 1920 from tick 0, the entry at 5760 is built from 3840 on, and the
                // filter below drops what sounds before 5760.
                const auto chunk = imitation (r.melody(), a, e, (int32_t) (t - a),
                                              (int32_t) std::min<int64_t> (t + 2 * (int64_t) a, end));
                for (const auto& n : chunk)
                    if (n.start >= t)
                        notes.push_back (n);
            }
        // An empty result leaves violins II with what they already had.
        if (!notes.empty())
            replacePartWindow (r.w.parts, violinsII, start, end, notes);
    }

    // Places up to three entries, then adjusts the voices around them. The window given to the
    // imitation starts at the section, with a delay equal to the entry's distance from there, so
    // the voices answer the melody from the section's opening.
    void entriesOf (int32_t b, int32_t n, int32_t start, int32_t end, bool exposition, bool stretto) const
    {
        const int32_t theme = std::max (1, r.w.melody.bars);
        // With a theme of 8 bars, entries come 8, 16 and 24 bars into an exposition but 2, 4 and 6
        // bars into a stretto.
        const int32_t distance = std::max (1, stretto ? theme / 4 : theme);
        std::array<int64_t, 3> entryBars{ -1, -1, -1 };
        for (int k = 1; k <= 3; ++k)
        {
            const int64_t entryBar = (int64_t) b + (int64_t) distance * k;
            if (entryBar >= (int64_t) b + n)
                break;
            const int32_t t = bar (entryBar);
            if (t >= end)
                break;
            const Entry& e = entries[(size_t) k - 1];
            // In an exposition an answer lasts one theme length and a free line fills the rest of
            // the section; otherwise the imitation runs to the end.
            const int32_t answerEnd =
                exposition ? std::min (bar ((int64_t) b + theme + (int64_t) distance * k), end) : end;
            NoteList notes = imitation (r.melody(), t - start, e, start, answerEnd);
            if (exposition && answerEnd < end)
            {
                const auto line =
                    counterLine (r.melody(), e.low, e.high, e.part, e.velocity - 4, answerEnd, end, false);
                notes.insert (notes.end(), line.begin(), line.end());
            }
            // A voice without notes keeps its old music, and its entry bar stays -1 so that the
            // steps after the loop do not count it.
            if (notes.empty())
                continue;
            replacePartWindow (r.w.parts, e.part, t, end, notes);
            entryBars[(size_t) k - 1] = entryBar;
        }
        if (entryBars[0] < 0)
            return;
        // Has to follow the loop, because the countersubject is written against the answer now
        // standing in violins II.
        if (exposition)
            countersubject (entryBars[0], theme, end);
        if (entryBars[2] >= 0)
        {
            // Once the third voice is in, violins II drop out, but not before their own answer has
            // had a full theme length. For a stretto with theme 8 in 16 bars from bar 0, entries
            // fall on bars 2, 4 and 6, so they rest from bar 10 and return in bar 15.
            const int64_t c = std::max (entryBars[2], entryBars[0] + theme);
            const int64_t last = (int64_t) b + n - 1;
            if (last > c)
                clearPartWindow (r.w.parts, violinsII, bar (c), bar (last));
        }
    }

    // While the first answer sounds, the guide itself turns into a line
    // against it.
    void countersubject (int64_t entryBar, int32_t theme, int32_t end) const
    {
        const int32_t from = bar (entryBar), to = std::min (bar (entryBar + theme), end);
        const NoteList answer = notesStartingIn (r.part (violinsII), from, to);
        // The reversed limits mark an empty range: with no melody note in the window hi stays
        // below lo and the guide is left alone.
        int lo = 127, hi = 0, velocity = 80;
        for (const auto& m : r.melody())
            if (m.start >= from && m.start < to)
            {
                lo = std::min (lo, m.pitch);
                hi = std::max (hi, m.pitch);
                velocity = m.velocity;
            }
        if (answer.empty() || hi < lo)
            return;
        const int low = std::max (55, lo - 4);
        // Keeps at least nine semitones of room unless the cap at 88 cuts in. A melody from 60 to
        // 72 gives 56 to 76; a single pitch 57 gives 55 to 64.
        const int high = std::min (88, std::max (lo - 4 > 55 ? lo + 5 : 64, hi + 4));
        const auto line = counterLine (answer, low, high, melodyGuidePart, velocity - 4, from, to, true);
        if (!line.empty())
            replacePartWindow (r.w.parts, melodyGuidePart, from, to, line);
    }
};
} // namespace

void writeFugueSections (RefinementState& r)
{
    const Fugue fugue{ r };
    int64_t b = 0;
    for (const auto& section : r.w.plan.sections)
    {
        const int32_t n = std::max (0, section.bars);
        const int32_t first = (int32_t) std::min<int64_t> (b, INT32_MAX);
        // Advanced before the checks below, so skipped sections still move the position of later
        // ones.
        b += n;
        const int32_t start = fugue.bar (first);
        // The cap keeps the fugue's windows out of the piece's last bar.
        const int32_t end = std::min (fugue.bar ((int64_t) first + n), r.lastBarStart);
        if (start >= end)
            continue;
        const std::string name = lowerCased (section.name);
        // Matching is by substring in lower case. A name that fits several patterns is treated as
        // exposition or stretto before episode.
        const bool exposition = name.find ("exposic") != std::string::npos;
        const bool stretto = name.find ("stretto") != std::string::npos;
        if (exposition || stretto)
            fugue.entriesOf (first, n, start, end, exposition, stretto);
        else if (name.find ("episod") != std::string::npos)
            fugue.episode (first, start, end);
    }
}
