/*
 * Turns a source phrase into the phrase one repetition plays, then lays that phrase into real
 * bars. applyPhraseTreatment runs seven ordered steps on notes that each carry a step offset: the
 * first ones change which notes exist and where they lie, the later ones turn pitches into scale
 * degrees, move them and write them back. Helpers for a variation kind edit that note list in
 * place and leave it as it was when their result would not fit. Random choices come from the
 * generator in the context, so the order and number of draws decide the outcome for a given seed.
 * placePhraseInBars takes relative starts and makes them absolute.
 */
#include "orchestration/development/PhraseTreatments.h"

#include <algorithm>
#include <cmath>

int64_t floorDiv (int64_t a, int64_t b)
{
    // Integer division truncates toward zero, so -1 / 12 gives 0; the correction makes it -1, and
    // floorMod then yields 11. Degrees below the key depend on this. b must not be zero.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t floorMod (int64_t a, int64_t b)
{
    return a - floorDiv (a, b) * b;
}

int64_t nearestInteger (double x)
{
    return (int64_t) std::llround (x);
}

namespace
{
int32_t toInt (int64_t v)
{
    // Saturates at the int32 limits instead of wrapping, so the sums above can be done in 64 bits
    // and narrowed last.
    return (int32_t) std::clamp<int64_t> (v, INT32_MIN, INT32_MAX);
}

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

uint32_t draw (std::mt19937* generator)
{
    // Without a generator each draw is 0, which makes the treatment deterministic: a step shift is
    // then 1 and a displacement is half a division.
    return generator != nullptr ? (uint32_t) (*generator)() : 0u;
}

int32_t sign (int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// A note with the scale steps its variation adds. The pitch itself stays untouched until the last
// step of applyPhraseTreatment, so offsets can be set before degrees are known.
struct Degreed
{
    Note note;
    int32_t offset = 0;
};

// The notes starting before the cut, each ending there at the latest.
std::vector<Degreed> cutAt (const std::vector<Degreed>& notes, int64_t cut, int64_t shift, int32_t offset)
{
    std::vector<Degreed> out;
    for (const auto& d : notes)
    {
        if (d.note.start >= cut)
            continue;
        Degreed c = d;
        // The length is measured against the unshifted start, so it must be computed before the
        // shift. A note at 900 lasting 300 and cut at 960 keeps 60.
        c.note.length = toInt (std::max<int64_t> (1, std::min (endOf (d.note), cut) - d.note.start));
        c.note.start = toInt (d.note.start + shift);
        c.offset = offset;
        out.push_back (c);
    }
    return out;
}

void reachEnd (std::vector<Degreed>& notes, int64_t b)
{
    // Lengthens the final note and never shortens it; the list has to be in time order for back()
    // to be the last one sounding.
    if (!notes.empty() && endOf (notes.back().note) < b)
        notes.back().note.length = toInt (b - notes.back().note.start);
}

// Kind 4: a liquidation into halving windows when the phrase leads back,
// else the fragment written three times a step lower each time.
bool fragmentSequenceOf (const PhraseTreatmentContext& c, std::vector<Degreed>& notes, int64_t b, int64_t unit)
{
    // The fragment is the larger half of an odd unit, so one starting at unit / 2 still reaches
    // the unit's end.
    const int64_t e = std::max<int64_t> (c.minimumLength, unit - unit / 2);
    // Both draws are made before the branch, so either path uses up two numbers. The fragment
    // comes from the second half of the unit in two cases out of three, and the drop is one degree
    // per level in two out of three, else two.
    const int64_t f = draw (c.generator) % 3 != 0 ? unit / 2 : 0;
    const uint32_t g = draw (c.generator) % 3;
    const auto lower = [g] (int64_t level) { return (int32_t) (g != 0 ? -level : -2 * level); };

    if (c.leadsBack && unit >= c.division)
    {
        std::vector<Degreed> copy;
        int64_t h = unit, m = 0, level = 0;
        // Each window repeats the phrase's opening, cut shorter and set lower. With unit 1920,
        // division 480 and b 3840 the windows are 1920 at 0, 960 at 1920 and 480 at 2880; the next
        // would be 240, below a division, so the loop ends with level 3.
        while (h + m <= b)
        {
            const auto window = cutAt (notes, h, m, lower (level));
            copy.insert (copy.end(), window.begin(), window.end());
            m += h;
            ++level;
            h /= 2;
            if (h < c.division)
                break;
        }
        // Fewer than three windows are not kept, and control falls through to the threefold
        // fragment. In the example above the last note is drawn out from 3360 to 3840.
        if (level >= 3 && !copy.empty())
        {
            reachEnd (copy, b);
            notes = std::move (copy);
            return true;
        }
    }

    std::vector<Degreed> fragment;
    for (const auto& d : notes)
        if (d.note.start >= f && d.note.start < f + e)
        {
            Degreed x = d;
            x.note.start = toInt (d.note.start - f);
            x.note.length = toInt (std::max<int64_t> (1, std::min<int64_t> (endOf (x.note), e) - x.note.start));
            fragment.push_back (x);
        }
    // Three copies have to fit into the phrase; otherwise the notes are left untouched.
    if (fragment.empty() || 3 * e > b)
        return false;
    // A fragment taken from the opening starts one level down at once, giving -1, -2, -3 with
    // single steps. One from the second half starts at its own pitch, giving 0, -1, -2.
    const int64_t s = f == 0 ? 1 : 0;
    std::vector<Degreed> copy;
    for (int64_t i = 0; i < 3; ++i)
        for (auto x : fragment)
        {
            x.note.start = toInt (x.note.start + i * e);
            x.offset = lower (i + s);
            copy.push_back (x);
        }
    reachEnd (copy, b);
    notes = std::move (copy);
    return true;
}

void tailTurnOf (std::vector<Degreed>& notes, int64_t unit)
{
    // The tail is what starts at or after the first unit. It moves one degree against its own
    // direction: up when its last note lies below its first, otherwise down, which includes a
    // level tail. A phrase without a tail is left alone.
    int first = -1, last = -1;
    for (int i = 0; i < (int) notes.size(); ++i)
        if (notes[(size_t) i].note.start >= unit)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return;
    const int32_t turn = notes[(size_t) last].note.pitch < notes[(size_t) first].note.pitch ? 1 : -1;
    for (size_t i = (size_t) first; i < notes.size(); ++i)
        notes[i].offset = turn;
}

void displacementOf (const PhraseTreatmentContext& c, std::vector<Degreed>& notes, int64_t b)
{
    // An odd draw delays the phrase by a whole division, an even one by half. Notes pushed to b or
    // beyond are dropped.
    const int64_t shift = (draw (c.generator) & 1u) != 0 ? std::max (1, c.division) : std::max (1, c.division / 2);
    std::vector<Degreed> moved;
    for (auto d : notes)
    {
        const int64_t start = d.note.start + shift;
        if (start >= b)
            continue;
        d.note.start = toInt (start);
        d.note.length = toInt (std::max<int64_t> (1, std::min<int64_t> (d.note.length, b - start)));
        d.offset = 0;
        moved.push_back (d);
    }
    // A single surviving note would no longer be a phrase, so the undisplaced notes stay.
    // Otherwise the last note is held to the phrase end.
    if (moved.size() <= 1)
        return;
    moved.back().note.length = toInt (std::max<int64_t> (1, b - moved.back().note.start));
    notes = std::move (moved);
}
} // namespace

ScaleDegree scaleDegreeOf (int32_t key, const std::vector<int32_t>& scale, int32_t pitch)
{
    // With no scale a degree is simply a semitone, and degreePitch mirrors this so the pair still
    // round-trips.
    if (scale.empty())
        return { pitch - key, 0 };
    const int64_t r = (int64_t) pitch - key;
    const int64_t o = floorDiv (r, 12);
    const int64_t within = r - 12 * o;
    size_t j = 0;
    // Picks the last scale tone not above the pitch, which relies on ascending intervals. For key
    // 60, a major scale and pitch 58: r is -2, the octave -1, within 10, so j is 5 and the result
    // is degree -2 with chromatic 1. degreePitch gives -3 for that degree, and 60 - 3 + 1 is 58
    // again.
    for (size_t k = 0; k < scale.size(); ++k)
        if (scale[k] <= within)
            j = k;
    return { toInt ((int64_t) j + (int64_t) scale.size() * o), toInt (within - scale[j]) };
}

int32_t degreePitch (const std::vector<int32_t>& scale, int64_t degree)
{
    if (scale.empty())
        return toInt (degree);
    const auto n = (int64_t) scale.size();
    return toInt (scale[(size_t) floorMod (degree, n)] + 12 * floorDiv (degree, n));
}

NoteList transposeBySteps (const NoteList& notes, int32_t key, const std::vector<int32_t>& scale, int32_t steps)
{
    NoteList out = notes;
    for (auto& n : out)
    {
        const auto d = scaleDegreeOf (key, scale, n.pitch);
        // The chromatic part is carried over unchanged, so an altered note keeps its distance from
        // the degree it lands on.
        n.pitch = toInt ((int64_t) key + degreePitch (scale, (int64_t) d.degree + steps) + d.chromatic);
    }
    return out;
}

int32_t nearestDegreeOfClass (double mean, int32_t degreeClass)
{
    const auto base = (int64_t) std::floor (mean);
    // The eight candidates hold the class of base - 3 twice, seven apart, and the distance test
    // picks between them. For mean 2.7 and class 6, -1 is 3.7 away and fails while 6 passes; at
    // exactly 2.5 both are 3.5 away and the lower wins. A class outside 0 to 6 falls to base - 3.
    for (int64_t i = base - 3; i <= base + 4; ++i)
        if (floorMod (i, 7) == degreeClass && std::abs ((double) i - mean) <= 3.5)
            return toInt (i);
    return toInt (base - 3);
}

std::vector<int32_t> phraseFingerprint (const NoteList& notes)
{
    // Lengths are left out, so phrases that differ only in how long notes are held share a
    // fingerprint.
    std::vector<int32_t> out;
    out.reserve (notes.size() * 2);
    for (const auto& n : notes)
    {
        out.push_back (n.start);
        out.push_back (n.pitch);
    }
    return out;
}

NoteList applyPhraseTreatment (const PhraseTreatmentContext& c, int32_t kind)
{
    if (c.source == nullptr)
        return {};
    const int64_t full = c.sourceLength;
    std::vector<Degreed> notes;
    for (const auto& n : *c.source)
        notes.push_back ({ n, 0 });

    // 1. The first half only.
    if (c.half)
    {
        const int64_t cut = full / 2;
        auto halved = cutAt (notes, cut, 0, 0);
        if (!halved.empty())
            notes = std::move (halved);
    }
    // 2. Retrograde on odd repetitions.
    if (c.treatment == 3 && c.repetition % 2 != 0)
    {
        // The order is reversed along with the times so that starts still ascend, as the later
        // steps expect. In a phrase of 1920, a note at 0 lasting 480 moves to 1440.
        std::reverse (notes.begin(), notes.end());
        for (auto& d : notes)
            d.note.start = toInt (std::max<int64_t> (0, full - d.note.length - d.note.start));
    }
    // 3. Phrase length and unit.
    const int64_t b = c.half ? full / 2 : full;
    // At most two bars and at most half the phrase, so a second half remains for the tail and for
    // further windows. With bars of 1920, a four-bar phrase gives 3840 and a two-bar phrase 1920.
    const int64_t unit = std::max<int64_t> (c.minimumLength, std::min<int64_t> (2LL * c.barLength, b / 2));

    // 4. The kind's own change.
    switch (kind)
    {
    case fragmentSequence:
        fragmentSequenceOf (c, notes, b, unit);
        break;
    case tailTurn:
        tailTurnOf (notes, unit);
        break;
    case displacement:
        displacementOf (c, notes, b);
        break;
    case stepShift:
    {
        static constexpr int32_t shifts[] = { 1, 1, 2, 2, -1, 3 };
        const int32_t shift = shifts[draw (c.generator) % 6];
        for (auto& d : notes)
            d.offset = shift;
        break;
    }
    default:
        break;
    }

    // 5. Degrees: the treatment's base, then the kind's offset.
    const size_t count = notes.size();
    // base holds the degree after the treatment alone, changed adds the variation. Keeping both
    // lets the last step tell which notes the variation really moved. Treatment 1 mirrors around
    // the pivot, so pivot 4 turns degree 6 into 2; treatment 2 rises by 1, 2 or 3 degrees in
    // rotation.
    std::vector<ScaleDegree> source (count);
    std::vector<int64_t> base (count), changed (count);
    for (size_t i = 0; i < count; ++i)
    {
        source[i] = scaleDegreeOf (c.key, c.melodyScale, notes[i].note.pitch);
        int64_t d = source[i].degree;
        if (c.treatment == 1)
            d = 2LL * c.pivot - d;
        else if (c.treatment == 2)
            d += floorMod (c.repetition, 3) + 1;
        base[i] = d;
        changed[i] = d + notes[i].offset;
    }

    // 6. Interval variation: steps widened or narrowed, then one static
    // window per unit given a neighbour.
    if (kind == intervalVariation && count >= 3)
    {
        for (size_t i = 1; i < count; ++i)
        {
            int64_t step = base[i] - base[i - 1];
            // A step shrinks by one, stays or grows by one, keeps its direction and never
            // vanishes: 2 becomes 1, 2 or 3. Repeated notes stay repeated and use no draw.
            if (step != 0)
                step = sign (step) * std::max<int64_t> (1, std::abs (step) - 1 + (int64_t) (draw (c.generator) % 3));
            // Steps build on the already varied neighbour, so errors would add up; the clamp holds
            // each note within three degrees of its base.
            changed[i] = std::clamp (changed[i - 1] + step, base[i] - 3, base[i] + 3);
        }
        for (int64_t w = 0; w < b; w += unit)
        {
            std::vector<size_t> inWindow;
            bool moved = false;
            for (size_t i = 0; i < count; ++i)
                if (notes[i].note.start >= w && notes[i].note.start < w + unit)
                {
                    inWindow.push_back (i);
                    moved = moved || changed[i] != base[i];
                }
            // Requiring two notes also guarantees that the middle one is not the phrase's first,
            // so reading changed[middle - 1] is valid. The middle note moves away from its
            // predecessor, upward when they are equal.
            if (inWindow.size() < 2 || moved)
                continue;
            const size_t middle = inWindow[inWindow.size() / 2];
            changed[middle] += changed[middle] < changed[middle - 1] ? -1 : 1;
        }
    }

    // 7. Time scaled on the minimum grid, pitches rewritten from degrees.
    const int64_t grid = std::max (1, c.minimumLength);
    const auto& pitchScale = c.modeChanged ? c.sectionScale : c.melodyScale;
    // When this is false, notes the variation did not move keep their source pitch exactly.
    const bool repitchAll = c.treatment == 1 || c.treatment == 2 || c.modeChanged;
    NoteList out;
    out.reserve (count);
    for (size_t i = 0; i < count; ++i)
    {
        Note n = notes[i].note;
        // With factor 0.5 and grid 120, a start of 360 becomes 180 and rounds up to 240. Lengths
        // are rounded the same way but never below one grid step.
        n.start = toInt (nearestInteger ((double) n.start * c.factor / (double) grid) * grid);
        n.length =
            toInt (std::max<int64_t> (grid, nearestInteger ((double) n.length * c.factor / (double) grid) * grid));
        // A chromatic alteration survives only where the variation left the degree alone; moved
        // notes land on plain scale tones.
        const bool same = changed[i] == base[i];
        if (repitchAll)
            n.pitch = toInt ((int64_t) c.key + degreePitch (pitchScale, changed[i]) + (same ? source[i].chromatic : 0));
        else if (!same)
            n.pitch = toInt ((int64_t) c.key + degreePitch (pitchScale, changed[i]));
        out.push_back (n);
    }
    return out;
}

NoteList placePhraseInBars (const NoteList& phrase, int32_t division, int32_t nominalBar, int64_t start, int64_t end,
                            int32_t actualBar)
{
    NoteList out;
    if (phrase.empty() || start >= end)
        return out;
    const int64_t actual = std::max (1, actualBar);
    const int64_t nominal = std::max (1, nominalBar);
    // Rounded up so that a partial last bar is filled too: a span of 4000 with bars of 1920 gives
    // 3. Bars beyond the phrase's own length stay empty, as the phrase is not looped.
    const int64_t bars = std::max<int64_t> (1, (end - start + actual - 1) / actual);
    const bool sameMetre = nominalBar == actualBar;
    const int64_t q = sameMetre ? std::max (1, division / 2) : std::max (1, division / 4);
    const double ratio = (double) actual / (double) nominal;

    for (int64_t i = 0; i < bars; ++i)
    {
        const int64_t barStart = start + i * actual;
        if (barStart >= end)
            break;
        const size_t firstOfBar = out.size();
        bool dropped = false;
        for (const auto& n : phrase)
        {
            if (n.start < i * nominal || n.start >= i * nominal + nominal)
                continue;
            int64_t m = n.start - i * nominal;
            if (!sameMetre)
            {
                // From a 1920 bar to a 1440 bar with division 480, q is 120 and the ratio 0.75: a
                // note at 1800 lands on 1320, but one at 1900 rounds to 1440, the next bar line,
                // and is dropped. Stopping there relies on ascending starts.
                m = nearestInteger ((double) m * ratio / (double) q) * q;
                if (m >= actual)
                {
                    dropped = true;
                    break;
                }
            }
            Note placed = n;
            const int64_t at = m <= 0 ? barStart : barStart + m;
            // A span that ends inside a bar keeps nothing past its end.
            if (at >= end)
                break;
            int64_t length = n.length;
            if (!sameMetre)
                length = std::max<int64_t> (q, nearestInteger ((double) n.length * ratio / (double) q) * q);
            placed.start = toInt (at);
            placed.length = toInt (std::max<int64_t> (1, std::min (length, end - at)));
            out.push_back (placed);
        }
        // Only rescaled bars are closed here. After a drop the last kept note is stretched to the
        // bar line to cover the gap; otherwise it is just kept from ringing across it.
        if (!sameMetre && out.size() > firstOfBar)
        {
            auto& last = out.back();
            const int64_t barEnd = std::min (barStart + actual, end);
            if (dropped)
                last.length = toInt (std::max<int64_t> (1, barEnd - last.start));
            else
                last.length = toInt (std::max<int64_t> (1, std::min (endOf (last), barEnd) - last.start));
        }
    }
    return out;
}

int32_t highestPitch (const NoteList& notes)
{
    int32_t h = -1;
    for (const auto& n : notes)
        h = std::max (h, n.pitch);
    return h;
}

int32_t lowestPitch (const NoteList& notes)
{
    int32_t l = 999;
    for (const auto& n : notes)
        l = std::min (l, n.pitch);
    return l;
}

double meanPitch (const NoteList& notes)
{
    if (notes.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& n : notes)
        sum += n.pitch;
    return sum / (double) notes.size();
}

std::vector<int32_t> sectionScaleIntervals (ScaleType type)
{
    return scaleIntervals (type);
}
