// A second line against the melody in every section after the first: an
// imitation one bar later where the section opens with the piece's opening
// motif, a free counter-melody for the rest.

#include "harmony/CounterLines.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/WindWriting.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{
constexpr int corAnglais = 18;

// One section as bars and as a half-open range of ticks: a note starting at end belongs to what
// follows.
struct SectionWindow
{
    int index = 0;
    int firstBar = 0;
    int bars = 0;
    int start = 0;
    int end = 0;
};

// Ends are exclusive, so a note starting just as the other stops does not overlap it. The sums are
// 64-bit so that a late start plus a long length cannot overflow.
bool overlaps (const Note& a, const Note& b)
{
    return a.start < (int64_t) b.start + b.length && b.start < (int64_t) a.start + a.length;
}

// Zero or negative when the notes do not meet, so callers compare it with a minimum of at least 1.
int64_t overlapLength (const Note& a, const Note& b)
{
    return std::min ((int64_t) a.start + a.length, (int64_t) b.start + b.length) - std::max (a.start, b.start);
}

bool chordStartsAt (const ChordList& chords, int tick)
{
    return std::any_of (chords.begin(), chords.end(), [tick] (const Chord& c) { return c.start == tick; });
}

// The chord member within three semitones nearest the pitch, the lower on a
// tie, kept inside the voice's range.
int snappedToChord (const Chord& chord, int pitch, int low, int high)
{
    // Tries one semitone down, one up, two down and so on. The pitch itself is not tried, as the
    // caller passes only pitches outside the chord; with no member in reach it comes back
    // unchanged.
    for (int d = 1; d <= 3; ++d)
        for (int candidate : { pitch - d, pitch + d })
            if (candidate >= low && candidate <= high && isChordMember (chord, candidate))
                return candidate;
    return pitch;
}

bool melodyStartsAt (const CounterMelodySource& melody, int64_t tick)
{
    return std::binary_search (melody.melodyStarts.begin(), melody.melodyStarts.end(), tick);
}

// barMotif of the indexed melody: the notes starting in the bar, in list order.
std::vector<std::pair<int, int>> barMotifOf (const CounterMelodySource& melody, const BarMap& barMap, int bar)
{
    const int64_t from = barStartTick (barMap, bar);
    const int64_t to = from + barLengthAt (barMap, bar);
    const auto& starts = melody.melodyStarts;
    const auto first = std::lower_bound (starts.begin(), starts.end(), from);
    // The max keeps the range from running backwards if the bar's end should come before its
    // start.
    const auto last = std::max (first, std::lower_bound (starts.begin(), starts.end(), to));
    // melodyStarts and melodyOrder run in parallel: a position in the sorted starts gives, at the
    // same position in melodyOrder, the note's index in the melody.
    std::vector<size_t> inBar (melody.melodyOrder.begin() + (first - starts.begin()),
                               melody.melodyOrder.begin() + (last - starts.begin()));
    std::sort (inBar.begin(), inBar.end());
    std::vector<std::pair<int, int>> motif;
    for (const size_t i : inBar)
    {
        const Note& n = melody.melody[i];
        // Each entry is the tick offset in the bar and the interval from the bar's first listed
        // note, so a transposed return still matches: 60 62 64 and 67 69 71 both give 0, 2, 4.
        motif.emplace_back ((int) (n.start - from), n.pitch - melody.melody[inBar.front()].pitch);
    }
    return motif;
}

// True when a melody note overlapping the note passes the test.
template <typename P> bool anyMelodyOverlapping (const CounterMelodySource& melody, const Note& n, P&& test)
{
    const auto& starts = melody.melodyStarts;
    // The scan begins melody.longest ticks before the note, to catch a melody note that started
    // earlier and still rings. It misses none as long as no melody note is longer than that.
    for (auto k = (size_t) (std::lower_bound (starts.begin(), starts.end(), n.start - melody.longest) - starts.begin());
         k < starts.size() && starts[k] < (int64_t) n.start + n.length; ++k)
        if (const Note& m = melody.melody[melody.melodyOrder[k]]; overlaps (n, m) && test (m))
            return true;
    return false;
}

// Imitation notes that survive the checks; moves the counter-melody's start
// past them. Empty when the imitation would not last two bars.
NoteList imitationFor (const PartWriterState& s, const CounterMelodySource& source, const SectionWindow& w,
                       const CounterVoice& voice, uint32_t h, int& counterStart)
{
    const NoteList& melody = source.melody;
    // The length of the section's first bar, used as the delay of the answer and as the unit of
    // the two-bar test below.
    const int bar = barStartTick (s.barMap, w.firstBar + 1) - w.start;
    // One beat of the time signature in ticks: ppq 480 with a denominator of 8 gives 240. Both max
    // calls guard against zero, the inner one in the division.
    const int beat = std::max (1, s.ppq * 4 / std::max (1, s.melody.timeDen));
    ImitationJob job;
    job.delay = bar;
    // The caller has spent bit 0 of the hash on whether to imitate, so a different bit chooses the
    // shift.
    job.shift = (h & 8u) != 0 ? -4 : -7;
    job.low = voice.low;
    job.high = voice.high;
    job.part = voice.part;
    job.velocity = voice.velocity;
    job.startTick = w.start;
    // With the one-bar delay, the answer fills at most the section's second and third bars.
    job.endTick = std::min (w.end, barStartTick (s.barMap, w.firstBar + 3));
    NoteList notes = writeImitation (melody, s.chords, s.plan.sections, s.barMap, s.key, s.melody.scale, job);
    int stop = job.endTick;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        Note& n = notes[i];
        const Chord* chord = chordAtTick (s.chords, n.start);
        // A note outside the chord may stay if it lies within two semitones of the note before, as
        // a passing tone does. That note has already been corrected, so the distance is measured
        // from its final pitch; the first note has none before it and must fit the chord.
        if (chord != nullptr && !isChordMember (*chord, n.pitch) &&
            (i == 0 || std::abs (n.pitch - notes[i - 1].pitch) > 2))
            n.pitch = snappedToChord (*chord, n.pitch, voice.low, voice.high);
    }

    // An answer that mostly lands with the melody between chord changes is
    // heard as a doubling, not an imitation.
    for (int b : { w.firstBar + 1, w.firstBar + 2 })
    {
        const int from = barStartTick (s.barMap, b);
        const int to = barStartTick (s.barMap, b + 1);
        int all = 0, together = 0;
        for (const auto& n : notes)
        {
            if (n.start < from || n.start >= to)
                continue;
            ++all;
            const bool onMelody = melodyStartsAt (source, n.start);
            if (onMelody && !chordStartsAt (s.chords, n.start))
                ++together;
        }
        // True when more than a third of the bar's notes land with the melody: 3 of 8 ends the
        // imitation at this bar, 2 of 8 does not. An empty bar passes, as 0 is not less than 0.
        if (all < 3 * together)
        {
            stop = std::min (stop, from);
            break;
        }
    }

    bool clashed = false;
    for (const auto& n : notes)
    {
        // Leaving at the first note past stop counts on the notes being in start order.
        if (clashed || n.start >= stop)
            break;
        if (anyMelodyOverlapping (source, n,
                                  [&] (const Note& m)
                                  {
                                      const int diff = m.pitch - n.pitch;
                                      // The answer must stay below the melody, so a melody note at
                                      // or under it clashes however short the overlap. A semitone
                                      // or a minor ninth clashes only when it lasts a beat or
                                      // more.
                                      return diff < 1 || ((diff == 1 || diff == 13) && overlapLength (n, m) >= beat);
                                  }))
        {
            // The cut falls on the bar line before the clash, so the imitation ends with a whole
            // bar.
            stop = std::min (stop, barStartTick (s.barMap, barIndexAtTick (s.barMap, n.start)));
            clashed = true;
        }
    }

    // Measured from the section's start, so the silent bar of delay counts. Returning here leaves
    // counterStart alone, and the free counter-melody then covers the whole section.
    if ((int64_t) stop - w.start < 2 * (int64_t) bar)
        return {};
    NoteList kept;
    for (auto n : notes)
    {
        if (n.start >= stop)
            continue;
        // A note ringing past stop would sound together with the counter-melody that takes over
        // there, so it is shortened.
        n.length = (int) std::min<int64_t> (n.length, (int64_t) stop - n.start);
        if (voice.breathe && kept.size() < 2)
            n.velocity = std::min (127, n.velocity + 6);
        kept.push_back (n);
    }
    counterStart = stop;
    return kept;
}

bool startsBefore (const Note& a, const Note& b)
{
    return a.start < b.start;
}

// Needs the notes in start order. As a template it returns an iterator for editing from a mutable
// list and a read-only one from a const list.
template <typename List> auto firstStartingAt (List& notes, int32_t tick)
{
    return std::lower_bound (notes.begin(), notes.end(), tick, [] (const Note& n, int32_t t) { return n.start < t; });
}

// The window's notes make way for the lines, the notes ringing into it are
// cut, and the part ends in start order. A part in start order whose lines
// fall inside the window is edited in place, as sorting the whole part again
// would give the same list: the section loop calls this once per section.
void replaceWindow (NoteList& part, const SectionWindow& w, const NoteList& lines, bool& partInOrder)
{
    const auto insideWindow = [&] (const Note& n) { return n.start >= w.start && n.start < w.end; };
    if (partInOrder && std::all_of (lines.begin(), lines.end(), insideWindow))
    {
        const auto first = firstStartingAt (part, w.start);
        // Notes before first start earlier than the window, so a shortened one keeps a length of
        // at least 1.
        for (auto n = part.begin(); n != first; ++n)
            if ((int64_t) n->start + n->length > w.start)
                n->length = w.start - n->start;
        NoteList sortedLines = lines;
        // The part is not sorted again on this path, so the lines must be put in order before they
        // go in; the stable sort keeps notes with the same start in the order given.
        std::stable_sort (sortedLines.begin(), sortedLines.end(), startsBefore);
        const auto at = part.erase (first, firstStartingAt (part, w.end));
        part.insert (at, sortedLines.begin(), sortedLines.end());
        return;
    }
    // Slow path for a part out of order or a line starting outside the window. It rebuilds and
    // sorts the whole part and then sets the flag, so later sections can take the quick path.
    NoteList out;
    for (auto n : part)
    {
        if (insideWindow (n))
            continue;
        if (n.start < w.start && (int64_t) n.start + n.length > w.start)
            n.length = w.start - n.start;
        out.push_back (n);
    }
    out.insert (out.end(), lines.begin(), lines.end());
    sortByStart (out);
    part = std::move (out);
    partInOrder = true;
}

// Only pitches change here, so a part in start order stays in it and its
// window is found by halving.
void moveUnisons (PartWriterState& s, int part, const SectionWindow& w, const NoteList& lines, bool partInOrder)
{
    // Half a quarter note, 240 ticks at ppq 480; shorter meetings on the same pitch are left
    // alone.
    const int overlapNeeded = std::max (1, s.ppq / 2);
    const int low = partCatalogue()[(size_t) part].lowNote;
    auto& notes = s.parts[(size_t) part];
    const auto from = partInOrder ? firstStartingAt (notes, w.start) : notes.begin();
    const auto to = partInOrder ? firstStartingAt (notes, w.end) : notes.end();
    for (auto n = from; n != to; ++n)
    {
        // Needed for a part out of order, where the loop runs over all its notes and not just the
        // window's.
        if (n->start < w.start || n->start >= w.end)
            continue;
        // Only the very same pitch counts; an octave between the two is no unison.
        const bool unison =
            std::any_of (lines.begin(), lines.end(),
                         [&] (const Note& l) { return l.pitch == n->pitch && overlapLength (*n, l) >= overlapNeeded; });
        if (!unison)
            continue;
        if (const Chord* chord = chordAtTick (s.chords, n->start))
            n->pitch = pitchOutOfUnison (*chord, n->pitch, low);
    }
}
} // namespace

CounterLineJob counterLineJobFor (const CounterVoice& voice, int start, int end)
{
    CounterLineJob job;
    job.low = voice.low;
    job.high = voice.high;
    job.part = voice.part;
    job.velocity = voice.velocity;
    job.breathe = voice.breathe;
    job.startTick = start;
    job.endTick = end;
    return job;
}

// Looks for a chord member from one to nine semitones below, then an octave below, and otherwise
// keeps the pitch. In C major, 60 with a low of 55 goes to 55; with a low of 58 neither a member
// nor the octave is in reach, and it stays 60.
int pitchOutOfUnison (const Chord& chord, int pitch, int low)
{
    for (int candidate = pitch - 1; candidate >= std::max (low, pitch - 9); --candidate)
        if (isChordMember (chord, candidate))
            return candidate;
    if (pitch - 12 >= low && pitch - 12 >= 0)
        return pitch - 12;
    return pitch;
}

// Plans each section in turn: an optional imitation first, then the counter-melody from where that
// stopped, then the edit of the voice's part, and last the moving of parts 12 and 13 out of unison
// with the new line.
void writeCounterLines (PartWriterState& s)
{
    const CounterVoice voice = counterMelodyVoice (s.style);
    // Parts 12 and 13 are indexed below without a further test, so there must be at least 14
    // parts.
    if (voice.part < 0 || (size_t) voice.part >= s.parts.size() || s.parts.size() <= 13u)
        return;
    // Cleared for the whole piece, so this part holds only the lines written here, even where a
    // section gets none.
    if (voice.part == corAnglais)
        s.parts[(size_t) corAnglais].clear();

    // A reference into s.parts, not a copy, so the steps below must not write to the guide part or
    // resize the list of parts.
    const NoteList& melody = s.parts[(size_t) melodyGuidePart];
    // Neither the melody nor the chords change while the sections are written.
    const CounterMelodySource source (melody, s.chords);
    const auto opening = barMotif (melody, s.barMap, 0);
    const int barCount = (int) s.barMap.barStarts.size();
    // Windows are clipped at the last start in the bar map, so from there on the parts keep what
    // they had.
    const int lastBarStart = barStartTick (s.barMap, barCount - 1);
    const auto inOrder = [&] (int part)
    { return std::is_sorted (s.parts[(size_t) part].begin(), s.parts[(size_t) part].end(), startsBefore); };
    bool voiceInOrder = inOrder (voice.part);
    std::array<bool, 2> unisonPartInOrder = { inOrder (12), inOrder (13) };
    int firstBar = 0;
    for (size_t i = 0; i < s.plan.sections.size(); ++i)
    {
        SectionWindow w;
        w.index = (int) i;
        w.firstBar = firstBar;
        w.bars = s.plan.sections[i].bars;
        // Advanced before any continue, so that skipped sections still count towards the bars of
        // later ones.
        firstBar += w.bars;
        w.start = barStartTick (s.barMap, w.firstBar);
        w.end = std::min (barStartTick (s.barMap, w.firstBar + w.bars), lastBarStart);
        if (i == 0 || s.plan.sections[i].level <= 0 || w.start >= w.end)
            continue;

        CounterLineJob job = counterLineJobFor (voice, w.start, w.end);
        // Depends only on key, section index and seed, so the same piece gets the same choices
        // every time. The arithmetic is unsigned and may wrap.
        const uint32_t h =
            hashMix32 ((uint32_t) s.key * 13u + (uint32_t) i * 97u - (uint32_t) s.plan.seed * 0x61C8864Fu + 5u);

        NoteList lines;
        // The motif comparison comes last, as it is the costly one. An opening bar of a single
        // note is too little to recognise. On success job.startTick moves to where the imitation
        // stops.
        if (w.bars >= 4 && opening.size() >= 2 && (h & 1u) == 0 && barMotifOf (source, s.barMap, w.firstBar) == opening)
            lines = imitationFor (s, source, w, voice, h, job.startTick);
        if (job.startTick < w.end)
        {
            const NoteList counter = writeCounterMelody (source, s.voicings, s.plan.sections, s.barMap, s.key,
                                                         s.melody.scale, s.ppq, s.melody.timeDen, job);
            lines.insert (lines.end(), counter.begin(), counter.end());
        }
        // Without a line the part is left untouched; replacing the window with nothing would
        // silence its notes.
        if (lines.empty())
            continue;
        for (auto& n : lines)
            n.part = voice.part;
        replaceWindow (s.parts[(size_t) voice.part], w, lines, voiceInOrder);
        for (int part : { 12, 13 })
            if (part != voice.part)
                moveUnisons (s, part, w, lines, unisonPartInOrder[(size_t) (part - 12)]);
    }
}
