/*
 * Harmonizes a form by laying out time slots, letting several planning passes fix or mark some of
 * them, and then searching for the chord path with the highest total score. Each slot has a list
 * of candidates; a candidate earns points for its own fit and for the step from the chord before
 * it. The search may run a second time after chords of earlier sections with the same name have
 * been noted. Slots must be final before the search is built, since its tables are sized and
 * indexed by slot; the last passes work on the finished chords.
 */
#include "harmony/SectionHarmonizer.h"

#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "form/Style.h"
#include "harmony/ChordCandidates.h"
#include "harmony/ChordsFromPath.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/HarmonicPasses.h"
#include "harmony/HarmonicSlots.h"
#include "harmony/StyleFamily.h"
#include "harmony/StylePasses.h"
#include "harmony/TransitionModel.h"
#include "model/Hash.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Far below any real score, so that a candidate with no predecessor can be told apart from one
// that is merely heavily penalised.
constexpr double unreached = -1e18;

// The chord noted from a matching earlier section. The root of -1 equals no candidate's root, so
// an untouched entry has no effect.
struct ForcedChord
{
    int32_t root = -1;
    bool minor = false;
};

// The key a slot is about to lead into; a key of -1 means that no such change is prepared here.
struct ModulationTarget
{
    int32_t key = -1;
    int32_t scale = 0;
};

// A melody note as one slot sees it.
struct SlotNote
{
    int32_t pc = 0;
    int32_t start = 0;
    int32_t length = 0;
    double overlap = 0;
};

// Expects a pitch class from 0 to 11. The seventh is tested only when the candidate has one, since
// a negative interval means none.
bool isChordToneOf (const Candidato& c, int32_t pc)
{
    return pc == c.root || pc == pc12 (c.root + (c.minor ? 3 : 4)) || pc == pc12 (c.root + c.fifthInterval) ||
           (c.seventhInterval >= 0 && pc == pc12 (c.root + c.seventhInterval));
}

// Dynamic programming over the slots: nodeScore rates a candidate alone, edgeScore rates a pair of
// neighbours, and back remembers the best predecessor. The slots and the plan are held by
// reference, so both must outlive the search and the slots must keep their number and order while
// it is in use.
class LatticeSearch
{
public:
    LatticeSearch (const HarmonicSlotList& s, const NoteList& notes, const FormPlan& p, int32_t st, int32_t k,
                   int32_t ppq, int32_t meterDen) :
        slots (s), plan (p), style (st), key (k), n (s.size())
    {
        family = harmonicFamily (style);
        thirdFactor = style == 3 ? 1.4 : (style == 2 || style == 4 || style == 10) ? 1.25 : 1.0;
        rootFifthFactor = (style == 8 || style == 9) ? 1.15 : 1.0;
        ninthBonus = style == 2 || style == 4;
        beatTicks = beatTicksFor (ppq, meterDen);
        indexMelody (notes);
        buildLists();
        forced.assign (n, {});
        slotWeight.assign (n, 1.0);
        path.assign (n, 0);
        development.resize (n);
        for (size_t f = 0; f < n; ++f)
        {
            const auto sec = slots[f].section;
            development[f] =
                sec >= 0 && sec < (int32_t) plan.sections.size() && isDevelopmentSection (plan.sections[(size_t) sec]);
        }
        // Bars since the start of the slot's phrase group: a group over bars 4 to 7 gives 0, 1, 2,
        // 3. A new section also starts a new count, even when the group number stays the same.
        phraseOffset.assign (n, 0);
        for (size_t f = 0, runStart = 0; f < n; ++f)
        {
            if (f > 0 && (slots[f].section != slots[f - 1].section || slots[f].group != slots[f - 1].group))
                runStart = f;
            phraseOffset[f] = slots[f].bar - slots[runStart].bar;
        }
    }

    // Needs at least one slot and a non-empty candidate list in each. Slots are handled strictly
    // forwards, because edgeScore reads the back pointers of the slot before. On equal totals the
    // earlier candidate in the list wins.
    void findBestPath()
    {
        prepareEdges();
        score.assign (n, {});
        back.assign (n, {});
        for (size_t f = 0; f < n; ++f)
        {
            const auto& list = lists[f];
            score[f].assign (list.size(), unreached);
            back[f].assign (list.size(), -1);
            std::vector<double> node (list.size());
            for (size_t c = 0; c < list.size(); ++c)
                node[c] = nodeScore (f, c);
            if (f == 0)
            {
                score[0] = node;
                continue;
            }
            const auto& prev = score[f - 1];
            for (size_t c = 0; c < list.size(); ++c)
            {
                double best = unreached;
                int32_t from = -1;
                for (size_t k = 0; k < prev.size(); ++k)
                {
                    if (prev[k] <= -1e17)
                        continue;
                    const double total = prev[k] + edgeScore (f, k, c) + node[c];
                    if (from < 0 || total > best)
                    {
                        best = total;
                        from = (int32_t) k;
                    }
                }
                score[f][c] = best;
                back[f][c] = from;
            }
        }
        const auto& lastScores = score[n - 1];
        int32_t best = 0;
        for (size_t c = 1; c < lastScores.size(); ++c)
            if (lastScores[c] > lastScores[(size_t) best])
                best = (int32_t) c;
        path[n - 1] = best;
        // The best last candidate is known, so the rest of the path is read backwards through the
        // stored predecessors.
        for (size_t f = n - 1; f > 0; --f)
        {
            const int32_t b = back[f][(size_t) path[f]];
            path[f - 1] = b < 0 ? 0 : b;
        }
    }

    // Later sections named like an earlier one lean on its chords.
    bool reuseRecapitulation (const BarMap& barMap)
    {
        if (family == 4 || style == 0 || style == 5)
            return false;
        // First bar of each section, counted over the whole form; a negative length counts as zero
        // so that the count never runs backwards.
        std::vector<int32_t> firstBar (plan.sections.size(), 0);
        for (size_t s = 1; s < plan.sections.size(); ++s)
            firstBar[s] = firstBar[s - 1] + std::max (0, plan.sections[s - 1].bars);
        bool any = false;
        for (size_t j = 0; j < n; ++j)
        {
            const auto& slot = slots[j];
            // Slots with a planned root or a held chord are left alone, as their harmony is
            // already decided.
            if (slot.root >= 0 || slot.holdPrevious || slot.section < 0 ||
                slot.section >= (int32_t) plan.sections.size())
                continue;
            const auto& name = plan.sections[(size_t) slot.section].name;
            int32_t a = -1;
            for (int32_t i = 0; i < slot.section; ++i)
                if (plan.sections[(size_t) i].name == name)
                {
                    a = i;
                    break;
                }
            if (a < 0)
                continue;
            // The position is compared in ticks from the section's start: a slot 960 ticks into
            // the repeat looks for one 960 ticks into the first section of that name. Only an
            // exact start matches, so differing slot layouts leave gaps.
            const int64_t off = (int64_t) slot.start - barStartTick (barMap, firstBar[(size_t) slot.section]);
            const int64_t want = barStartTick (barMap, firstBar[(size_t) a]) + off;
            for (size_t k = 0; k < j; ++k)
                if (slots[k].section == a && slots[k].start == want)
                {
                    // Reads the path of the search already done, so findBestPath must have run
                    // before. The weight of 1.5 makes low-weight candidates in this slot likelier
                    // to be admitted in nodeScore.
                    const auto& c = lists[k][(size_t) path[k]];
                    forced[j] = { c.root, c.minor };
                    slotWeight[j] = 1.5;
                    any = true;
                    break;
                }
        }
        return any;
    }

    std::vector<CandidateList> lists;
    std::vector<int32_t> path;

private:
    void indexMelody (const NoteList& notes)
    {
        NoteList sorted = notes;
        std::stable_sort (sorted.begin(), sorted.end(),
                          [] (const Note& a, const Note& b) { return a.start < b.start; });
        int64_t longest = 0;
        for (const auto& nt : sorted)
            longest = std::max<int64_t> (longest, nt.length);
        slotNotes.resize (n);
        for (size_t f = 0; f < n; ++f)
        {
            const int64_t s = slots[f].start, e = s + slots[f].length;
            // No note starting before s - longest can reach into the slot. With a longest note of
            // 1920 and a slot at 3840, the scan starts at 1920 and still finds notes held over
            // from earlier slots.
            auto it = std::lower_bound (sorted.begin(), sorted.end(), s - longest,
                                        [] (const Note& a, int64_t t) { return a.start < t; });
            for (; it != sorted.end() && it->start < e; ++it)
            {
                const int64_t overlap =
                    std::min<int64_t> (e, (int64_t) it->start + it->length) - std::max<int64_t> (s, it->start);
                if (overlap > 0)
                    slotNotes[f].push_back ({ pc12 (it->pitch), it->start, it->length, (double) overlap });
            }
        }
    }

    // An open slot keeps its full candidate list. A slot with a planned root is reduced to a
    // single candidate, so the search must pass through it and scores there cannot change the
    // chord.
    void buildLists()
    {
        lists.resize (n);
        for (size_t f = 0; f < n; ++f)
        {
            const auto& s = slots[f];
            auto list = buildChordCandidates (s.key, s.scale, style);
            if (s.root >= 0)
            {
                const int32_t i = pc12 (s.root - s.key);
                // Candidates tied to a target, augmented sixths and Neapolitans are passed over,
                // so that a planned root is matched with its ordinary reading first.
                auto it = std::find_if (list.begin(), list.end(),
                                        [&] (const Candidato& c) {
                                            return c.root == s.root && c.minor == s.minor && c.kind != 2 &&
                                                   !c.augmentedSixth && !c.neapolitan;
                                        });
                Candidato c;
                const bool found = it != list.end();
                if (found)
                    c = *it;
                else
                {
                    c.root = s.root;
                    c.minor = s.minor;
                    c.kind = 1;
                    c.weight = 1.0;
                    // The degree follows from the distance to the key: in C, a G major chord gets
                    // 4, A gets 5, and D falls through to 6.
                    c.degree = i == 0 ? 0 : i == 7 ? (s.minor ? 6 : 4) : (i == 8 || i == 9) ? 5 : 6;
                }
                // The target is an index into the full list, which is about to shrink to one
                // entry, so it would no longer point at the right chord.
                c.target = -1;
                c.bonus = 0.0;
                if (s.dominant)
                {
                    c.dominant = true;
                    // A dominant on any root but the key's own fifth is marked as chromatic: in C,
                    // D as a dominant gets kind 3 and no degree, while G keeps both.
                    if (i != 7)
                    {
                        c.kind = 3;
                        c.degree = -1;
                    }
                }
                else if (!found)
                    c.dominant = false;
                list = { c };
            }
            lists[f] = std::move (list);
        }
    }

    // Works out what nodeScore needs to know about neighbouring slots, so it must run before any
    // scoring.
    void prepareEdges()
    {
        modulation.assign (n, {});
        pedalEdge.assign (n, false);
        // First slot after f whose key differs from slot f's.
        std::vector<size_t> nextKeyChange (n, n);
        // Filled from the back so that each slot can take over its successor's answer; n means
        // that no key change follows.
        for (size_t f = n; f-- > 0;)
            nextKeyChange[f] = (f + 1 < n && slots[f + 1].key != slots[f].key) ? f + 1
                               : f + 1 < n                                     ? nextKeyChange[f + 1]
                                                                               : n;
        for (size_t f = 0; f + 1 < n; ++f)
        {
            const auto& a = slots[f];
            const auto& b = slots[f + 1];
            if (b.root < 0 || !b.dominant || b.section != a.section || b.key != a.key)
                continue;
            // The planned dominant names the key it leads to: in C, a dominant on D gives G. If
            // the next key change does arrive in G, the slot before that dominant is scored as a
            // pivot between the two keys.
            const int32_t t = pc12 (b.root - 7);
            if (t == b.key)
                continue;
            const size_t m = nextKeyChange[f + 1];
            if (m < n && slots[m].key == t)
                modulation[f] = { t, slots[m].scale };
        }
        for (size_t f = 0; f < n; ++f)
        {
            const auto& s = slots[f];
            if (s.pedal < 0)
                continue;
            // Only the first and last slots of a pedal run are marked. Chords inside the run may
            // clash with the pedal freely, but its entry and exit should agree with it.
            const bool before = f == 0 || slots[f - 1].pedal != s.pedal || slots[f - 1].section != s.section;
            const bool after = f + 1 >= n || slots[f + 1].pedal != s.pedal || slots[f + 1].section != s.section;
            pedalEdge[f] = before || after;
        }
    }

    // Adds each note's share of the slot, as a gain for chord tones and a loss for other notes,
    // apart from a small gain for ninths in some styles. The order of the tests matters: chord
    // tones come first, so a third or fifth outside the scale still counts as a gain.
    double melodyFit (size_t f, const Candidato& c) const
    {
        const auto& s = slots[f];
        const bool chromaticOk = c.dominant || c.degree == 4 || c.kind == 2 || c.kind == 3;
        const int32_t third = pc12 (c.root + (c.minor ? 3 : 4));
        const int32_t fifth = pc12 (c.root + c.fifthInterval);
        std::array<bool, 12> scaleSet{};
        for (auto off : scaleIntervals (s.scale))
            scaleSet[(size_t) pc12 (s.key + off)] = true;
        double sum = 0;
        for (const auto& nt : slotNotes[f])
        {
            // A note filling the whole slot from its start weighs 1.6, so as the root it gives 1.6
            // here and 4.8 after nodeScore triples it, where the root factor is 1. Notes entering
            // on a later beat weigh slightly more than those between beats.
            double u = nt.overlap / std::max (1, s.length);
            if (nt.start == s.start)
                u *= 1.6;
            else if (nt.start > s.start && (nt.start - s.start) % beatTicks == 0)
                u *= 1.15;
            const int32_t v = nt.pc;
            const int32_t iv = pc12 (v - c.root);
            if (v == third)
                sum += u * thirdFactor;
            else if (v == c.root || v == fifth)
                sum += u * rootFifthFactor;
            else if (iv == 1 && !chromaticOk)
                sum -= u;
            else if (!scaleSet[(size_t) v])
                sum -= 0.8 * u;
            else if (iv == 2)
                sum += ninthBonus ? 0.05 * u : -0.1 * u;
            else if (iv == 9)
                sum -= (c.minor ? 0.45 : 0.2) * u;
            else if (iv == 5)
            {
                // A fourth above the root rubs against a major third, so it costs 1.2 in full. It
                // costs only 0.3 when it enters after the slot's start and is shorter than a beat,
                // as a passing note would.
                if (c.minor)
                    sum -= (style == 0 ? 0.45 : 0.15) * u;
                else
                    sum -= (nt.start != s.start && nt.length < beatTicks ? 0.3 : 1.2) * u;
            }
            else if (iv == 11)
                sum -= (c.minor ? 0.45 : 0.25) * u;
            else
                sum -= 0.45 * u;
        }
        return sum;
    }

    // Adds up everything that depends on this slot and its fixed surroundings, but not on which
    // candidate was chosen before. Terms guarded by freeRoot are skipped for planned slots, whose
    // single candidate leaves nothing to choose.
    double nodeScore (size_t f, size_t ci) const
    {
        const auto& s = slots[f];
        const auto& list = lists[f];
        const auto& c = list[ci];
        const bool freeRoot = s.root < 0;
        const bool targetInList = c.target >= 0 && c.target < (int32_t) list.size();
        double m = 3.0 * melodyFit (f, c) + c.bonus;
        if (forced[f].root == c.root && forced[f].minor == c.minor && freeRoot)
            m += std::log (0.7);
        if (c.weight < 1.0 && freeRoot)
        {
            double F = 1.0;
            // Favours the dominant on the second step when a planned V follows and closes its
            // phrase group, as in a half cadence: in C, D leading to G.
            if (c.kind == 2 && c.dominant && targetInList && f + 1 < n && slots[f + 1].section == s.section &&
                slots[f + 1].root == pc12 (s.key + 7) && !slots[f + 1].minor && c.root == pc12 (s.key + 2) &&
                (f + 2 >= n ||
                 !(slots[f + 2].section == slots[f + 1].section && slots[f + 2].group == slots[f + 1].group)))
                F = 1.5;
            // Acts as a repeatable draw that keeps rarer chords rare. A weight of 0.5 at intensity
            // 0.5 gives p = 0.5, so a hash remainder below 500 earns 0.8 and any other costs 3.
            // The hash uses the slot number, so the same chord can be admitted in one slot and
            // refused in another, yet both searches draw alike.
            const double p = std::min (0.95, c.weight * F * (0.8 * s.intensity + 0.6) * slotWeight[f]);
            const uint32_t h = hashMix32 ((uint32_t) c.kind * 17u + (uint32_t) c.root * 131u + (uint32_t) f * 7919u +
                                          (c.minor ? 3u : 0u));
            m += (int64_t) (h % 1000) < (int64_t) std::floor (p * 1000.0) ? 0.8 : -3.0;
        }
        if ((f == 0 || s.section != slots[f - 1].section) && c.root == s.key && c.degree == 0)
            m += f == 0 ? 2.5 : 1.0;
        if (s.sequence && freeRoot)
        {
            if (c.kind != 0)
                m -= 0.6;
            else if (c.degree == 0 || c.degree == 4)
                m += 0.6;
            else if (c.degree != 3)
                m -= 0.6;
        }
        if (s.recapOpening && freeRoot)
        {
            if (c.kind == 0 && c.degree == 3)
                m += 1.8;
            else if (c.kind == 2 && targetInList && list[(size_t) c.target].kind == 0 &&
                     list[(size_t) c.target].degree == 3)
                m += 1.4;
        }
        // In this style such chords are held back on even bars of the group, counted from 0, at a
        // cost of about 1.05.
        if (style == 17 && c.kind == 2 && freeRoot && phraseOffset[f] % 2 == 0)
            m += std::log (0.35);
        if (c.kind == 2)
        {
            // These chords need their target next. The last slot cannot provide it, and a planned
            // slot or one in another section is checked here; an open slot in the same section is
            // not, since its chord is still undecided.
            if (f + 1 >= n)
                m -= 6;
            else if (!(slots[f + 1].section == s.section && slots[f + 1].root < 0))
            {
                const auto& next = slots[f + 1];
                bool ok = false;
                if (targetInList)
                {
                    const auto& T = list[(size_t) c.target];
                    // A tonic over a dominant pedal also counts as V, so a chord aimed at G may
                    // resolve to a C six-four in C.
                    ok = (T.root == next.root && T.minor == next.minor) ||
                         (next.root == next.key && next.pedal == pc12 (next.key + 7) && !next.dominantPedal &&
                          T.root == pc12 (next.key + 7) && !T.minor);
                }
                if (!ok)
                    m -= 6;
            }
        }
        else if (c.fifthInterval == 6 && (c.seventhInterval == 9 || (c.seventhInterval < 0 && c.degree == 4)))
        {
            // A diminished chord of this type leads to the tonic, so a different planned root
            // next, or no next slot, costs 6.
            if (f + 1 >= n || (slots[f + 1].root >= 0 && slots[f + 1].root != s.key))
                m -= 6;
        }
        if (c.augmentedSixth)
        {
            // An augmented sixth must move to the dominant of the same key, or to the tonic with
            // the dominant in the bass or as pedal, and may not itself stand over a pedal.
            bool ok = false;
            if (f + 1 < n && slots[f + 1].key == s.key && s.pedal < 0)
            {
                const auto& next = slots[f + 1];
                const int32_t dom = pc12 (s.key + 7);
                ok = next.root == dom || (next.root == s.key && (next.bass == dom || next.pedal == dom));
            }
            if (!ok)
                m -= 6;
        }
        if (pedalEdge[f] && freeRoot)
            m += isChordToneOf (c, s.pedal) ? 1.5 : -2.0;
        if (s.heldPitch >= 0)
            m += isChordToneOf (c, s.heldPitch) ? 0.5 : -4.0;
        // Steers the pivot slot before a change of key. From C to G, A minor lies wholly in G
        // major and sits two semitones above the new tonic, so it gains 1.8. F major holds an F
        // that belongs only to the old key and loses 4.
        if (modulation[f].key >= 0 && freeRoot)
        {
            const int32_t t = modulation[f].key;
            std::array<bool, 12> target{};
            for (auto off : scaleIntervals (modulation[f].scale))
                target[(size_t) pc12 (t + off)] = true;
            const int32_t tones[3] = { c.root, pc12 (c.root + (c.minor ? 3 : 4)), pc12 (c.root + c.fifthInterval) };
            bool allIn = true, ownOnly = false;
            for (auto tone : tones)
            {
                allIn &= target[(size_t) tone];
                ownOnly |= inSlotScale (s, tone) && !target[(size_t) tone];
            }
            if (c.kind == 0 && allIn)
            {
                const int32_t r = pc12 (c.root - t);
                m += (r == 2 || r == 5) ? 1.8 : 1.0;
            }
            if (ownOnly)
                m -= 4;
        }
        return m;
    }

    // Rates the step from candidate k of the slot before to candidate ci of this one. It needs f
    // of at least 1.
    double edgeScore (size_t f, size_t k, size_t ci) const
    {
        const auto& a = slots[f - 1];
        const auto& s = slots[f];
        const auto& P = lists[f - 1][k];
        const auto& c = lists[f][ci];
        const bool sameSection = a.section == s.section;
        double K = 0;
        // The transition model is used only inside one key and scale. Across a change, a dominant
        // of the new key costs about 0.1 when it reaches the new tonic and 3.0 when it does not;
        // other changes cost about 1.2.
        if (a.key == s.key && a.scale == s.scale)
        {
            const Candidato* to = &c;
            Candidato asDominant;
            // A planned tonic over a dominant pedal is judged as the dominant it decorates. The
            // work is done on a copy, so the candidate list keeps the real chord.
            if (s.root == s.key && s.pedal == pc12 (s.key + 7) && !s.dominantPedal)
            {
                asDominant = c;
                asDominant.root = pc12 (s.key + 7);
                asDominant.minor = false;
                asDominant.degree = 4;
                asDominant.kind = 0;
                asDominant.dominant = true;
                asDominant.target = -1;
                asDominant.borrowedRole = -1;
                asDominant.fifthInterval = 7;
                asDominant.augmentedSixth = asDominant.neapolitan = asDominant.flatTwo = false;
                to = &asDominant;
            }
            const bool minorScale = isMinorHeptatonic (s.scale);
            const TransitionModel model{ family, style, development[f] };
            K = model (P, *to, lists[f - 1], lists[f], minorScale);
            // In a major key this discourages the lowered sixth step followed at once by the
            // natural one, as in F minor to F major in C.
            if (!minorScale && isChordToneOf (P, pc12 (s.key + 8)) && isChordToneOf (c, pc12 (s.key + 9)) &&
                !P.dominant && P.kind != 2 && !isChordToneOf (P, pc12 (s.key + 4)))
                K -= 1;
        }
        else if (P.dominant && pc12 (P.root - 7) == s.key)
            K = (c.root == s.key && c.degree == 0) ? std::log (0.9) : std::log (0.05);
        else
            K = std::log (0.3);

        // Repeating a chord from a weak slot into a downbeat blurs the metre, so it costs 1.2
        // instead of 0.3.
        if (P.root == c.root && P.minor == c.minor && sameSection)
            K -= (s.downbeat && !a.downbeat) ? 1.2 : 0.3;
        if (style != 0 && s.downbeat && !a.downbeat && sameSection && s.pedal < 0 && P.root != c.root)
        {
            // Measures the upward distance between the roots at a downbeat: C to E is 4 and costs
            // 0.8, C to F is 5 and gains 0.4, and C to A is 9 and changes nothing.
            const int32_t i = pc12 (c.root - P.root);
            if (i == 3 || i == 4)
                K -= 0.8;
            else if (i == 1 || i == 2 || i == 5 || i == 7 || i == 10 || i == 11)
                K += 0.4;
        }
        if (P.dominant && a.downbeat && !s.downbeat && c.root == s.key && sameSection && s.pedal < 0)
            K -= 0.8;
        // Replaces the sum so far, so only an unchanged chord goes on without loss. The penalty
        // stays above the cut-off for unreached candidates, so the path survives even if no
        // candidate matches.
        if (s.holdPrevious)
            K = (P.root == c.root && P.minor == c.minor && P.kind == c.kind) ? 0.0 : -1e6;
        // Discourages returning to the chord of two slots ago. That chord is looked up through the
        // stored predecessor of candidate k, so the check covers the best way into k, not every
        // possible one.
        if (f >= 2 && slots[f - 2].section == s.section && !s.sequence && s.root < 0)
        {
            const int32_t b = back[f - 1][k];
            if (b >= 0)
            {
                const auto& G = lists[f - 2][(size_t) b];
                if (G.root == c.root && G.minor == c.minor)
                    K -= 0.7;
            }
        }
        return K;
    }

    const HarmonicSlotList& slots;
    const FormPlan& plan;
    int32_t style = 0;
    int32_t key = 0;
    size_t n = 0;
    int32_t family = 0;
    double thirdFactor = 1.0, rootFifthFactor = 1.0;
    bool ninthBonus = false;
    int32_t beatTicks = 480;
    std::vector<std::vector<SlotNote>> slotNotes;
    std::vector<ForcedChord> forced;
    std::vector<double> slotWeight;
    std::vector<int32_t> phraseOffset;
    std::vector<bool> development;
    std::vector<ModulationTarget> modulation;
    std::vector<bool> pedalEdge;
    std::vector<std::vector<double>> score;
    std::vector<std::vector<int32_t>> back;
};
} // namespace

ChordList harmonizeSections (const NoteList& notes, const FormPlan& plan, const BarMap& barMap, int32_t style,
                             int32_t key, int32_t scale, int32_t ppq, int32_t meterDen,
                             const std::vector<double>& intensity, double bpm)
{
    auto slots = layoutHarmonicSlots (plan, barMap, style, key, scale, ppq, meterDen, intensity, bpm);
    if (slots.empty())
        return {};
    planAppliedDominants (slots, notes, barMap, style, ppq, meterDen);
    // One flag per section, in the plan's order, so it can be looked up by section index.
    std::vector<bool> closing;
    for (const auto& s : plan.sections)
        closing.push_back (startsWithAnyOf (normalizedSectionName (s.name), { "cierre", "closing", "coda" }));
    applyHarmonicPatterns (slots, notes, style, ppq, meterDen, closing);
    planParallelSixths (slots, notes, style, ppq, meterDen);
    adjustHarmonicRhythm (slots, notes, style, ppq, meterDen);
    if (plan.literal)
        fitForcedChordsToMelody (slots, notes, ppq, meterDen);
    // The passes take the slots by reference, so the list is checked again before the search,
    // which needs at least one slot.
    if (slots.empty())
        return {};
    // One slot with a scale of other than seven steps makes the whole result empty, since the
    // candidate degrees assume seven.
    for (const auto& s : slots)
        if (scaleIntervals (s.scale).size() != 7)
            return {};

    LatticeSearch search (slots, notes, plan, style, key, ppq, meterDen);
    for (const auto& list : search.lists)
        if (list.empty())
            return {};
    search.findBestPath();
    // The second run starts from fresh scores and replaces the path. It is skipped when no earlier
    // slot matched, as nothing would have changed.
    if (search.reuseRecapitulation (barMap))
        search.findBestPath();
    auto chords = buildChordsFromPath (slots, search.lists, search.path, style, isPopularStyle (style), plan.seed,
                                       notes, ppq, meterDen);
    continueSequences (chords, slots, plan.sections, notes, style, ppq, meterDen);
    applyStylePasses (chords, slots, plan, notes, style, scale, ppq, meterDen, beatTicksFor (ppq, meterDen));
    return chords;
}
