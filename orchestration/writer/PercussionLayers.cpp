// The percussion step of the chord loop (groove of the band styles, cymbal,
// gong and open hi-hat) and the single strokes of the instruments left
// without a role.

#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PercussionNotes.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Asked twice by the kick layer: once for which onsets sound and once for their loudness. In a bar
// of four onsets these styles get 105, 96, 96, 96, the others 105 and 88 on onsets 0 and 2.
bool kicksOnEveryOnset (Style style)
{
    return style == 16 || style == 17 || style == 20 || style == 21;
}

bool hasEighthHats (Style style)
{
    return style == 15 || style == 16 || style == 19 || style == 20 || style == 21;
}

// Half-open: a stroke on the tick where a chord ends belongs to the chord that starts there, so
// adjoining chords do not double it.
bool inChord (const ChordContext& c, int64_t tick)
{
    return tick >= c.start && tick < c.end;
}

// Every bar from the chord's own on that exists and starts before the chord ends.
template <typename Fn> void forEachBarOfChord (const PartWriterState& s, const ChordContext& c, Fn&& fn)
{
    // The bar may begin before the chord does, when the chord enters mid-bar. The callback
    // therefore gets bar starts outside the chord and has to filter its own ticks with inChord.
    for (int bar = std::max (0, c.bar); (size_t) bar < s.barMap.barStarts.size(); ++bar)
    {
        const int start = s.barMap.barStarts[(size_t) bar];
        // Stopping at the first bar past the chord relies on the bar starts being in ascending
        // order.
        if (start >= c.end)
            break;
        fn (bar, start);
    }
}

// The function pointers take captureless lambdas only, so a layer can depend on the style and the
// onset but not on the chord. An onset here is an index into the bar's onset grid, not a tick.
struct GrooveLayer
{
    int instrument;
    bool (*plays) (Style style, size_t onset);
    int (*technique) (size_t onset);
    int (*velocity) (Style style, size_t onset);
    // Counted in units of two sixteenths: 1 gives 240 ticks at 480 ticks per quarter, 2 gives 480.
    int lengthInEighths;
};

// One stroke of the layer on each chosen beat onset of every bar under the chord.
void grooveLayer (PartWriterState& s, const ChordContext& c, const GrooveLayer& layer)
{
    // A role the style's set cannot fill is -1, so groove may hand over its layers without testing
    // them first.
    if (layer.instrument < 0)
        return;
    const int sixteenth = std::max (1, s.ppq / 4);
    forEachBarOfChord (s, c,
                       [&] (int bar, int barStart)
                       {
                           const Metre m = sectionMeterAtBar (s.plan, s.melody, bar);
                           const auto onsets = onsetGridForBar (m.numerator, m.denominator);
                           for (size_t j = 0; j < onsets.size(); ++j)
                           {
                               // The grid counts in sixteenths from the bar's start: at 480 ticks
                               // per quarter an onset of 4 lands 480 ticks into the bar.
                               const int64_t tick = (int64_t) barStart + (int64_t) onsets[j] * sixteenth;
                               // The index j counts from the bar, not from the chord. A chord
                               // entering mid-bar thus continues the kick and backbeat pattern
                               // instead of restarting it.
                               if (!layer.plays (s.style, j) || !inChord (c, tick))
                                   continue;
                               addPercussionNote (s.parts, s.percussion, layer.instrument, layer.technique (j),
                                                  (int) tick, layer.lengthInEighths * 2 * sixteenth,
                                                  layer.velocity (s.style, j));
                           }
                       });
}

// Straight eighths over each bar, louder on the bar's even eighths.
void eighthHats (PartWriterState& s, const ChordContext& c, int hat)
{
    const int sixteenth = std::max (1, s.ppq / 4);
    const int eighth = 2 * sixteenth;
    forEachBarOfChord (s, c,
                       [&] (int bar, int barStart)
                       {
                           const int64_t barEnd = (int64_t) barStart + barLengthAt (s.barMap, bar);
                           // Advances for eighths outside the chord too, so the accents stay tied
                           // to the bar: a chord entering on the fourth eighth (i = 3) begins with
                           // the soft 62.
                           int i = 0;
                           for (int64_t tick = barStart; tick < barEnd; tick += eighth, ++i)
                               if (inChord (c, tick))
                                   addPercussionNote (s.parts, s.percussion, hat, 0, (int) tick, sixteenth,
                                                      i % 2 == 0 ? 74 : 62);
                       });
}

void groove (PartWriterState& s, const ChordContext& c, const PercussionRoles& roles)
{
    const auto even = [] (Style, size_t j) { return j % 2 == 0; };
    const auto odd = [] (Style, size_t j) { return j % 2 != 0; };
    // Technique 1 and the loudest velocity mark the first onset of the bar; the later kicks use
    // technique 0.
    const GrooveLayer kick{ roles.kick, [] (Style style, size_t j) { return kicksOnEveryOnset (style) || j % 2 == 0; },
                            [] (size_t j) { return j == 0 ? 1 : 0; },
                            [] (Style style, size_t j) { return j == 0 ? 105 : (kicksOnEveryOnset (style) ? 96 : 88); },
                            1 };
    const GrooveLayer backbeat{ roles.snare, odd, [] (size_t) { return 1; }, [] (Style, size_t) { return 100; }, 1 };
    const GrooveLayer hat{ roles.hat, odd, [] (size_t) { return 0; }, [] (Style, size_t) { return 72; }, 1 };
    const GrooveLayer cymbal{ roles.cymbal, even, [] (size_t) { return 0; },
                              [] (Style, size_t j) { return j == 0 ? 96 : 84; }, 2 };

    grooveLayer (s, c, kick);
    grooveLayer (s, c, backbeat);
    // The hat plays either running eighths or the off-beat layer, never both, or strokes would
    // double on the odd onsets.
    if (hasEighthHats (s.style))
    {
        // The sets of styles 20 and 21 have no instrument 4, the only one that can take the hat
        // role, so the role can be empty here.
        if (roles.hat >= 0)
            eighthHats (s, c, roles.hat);
    }
    else if (s.style == 17 || s.style == 18)
        grooveLayer (s, c, hat);
    grooveLayer (s, c, cymbal);
}

// The open hi-hat on the last beat of every bar under the chord.
void openHatOnLastBeat (PartWriterState& s, const ChordContext& c, int openHat)
{
    const int sixteenth = std::max (1, s.ppq / 4);
    forEachBarOfChord (s, c,
                       [&] (int bar, int barStart)
                       {
                           const Metre m = sectionMeterAtBar (s.plan, s.melody, bar);
                           const auto onsets = onsetGridForBar (m.numerator, m.denominator);
                           // The last grid entry stands for the last beat, so the grid must not be
                           // empty. An entry of 12 gives a stroke 1440 ticks into the bar at 480
                           // ticks per quarter.
                           const int64_t tick = (int64_t) barStart + (int64_t) onsets.back() * sixteenth;
                           if (inChord (c, tick))
                               addPercussionNote (s.parts, s.percussion, openHat, 0, (int) tick, 2 * sixteenth, 80);
                       });
}
} // namespace

void writePercussionLayers (PartWriterState& s, const ChordContext& c)
{
    const auto roles = percussionRolesFor (s.style, percussionSetForStyle (s.style));
    const bool sounding = c.level >= 1;
    // The groove does not look at the level, so popular styles keep their beat even at level 0,
    // where the cymbal and gong strokes below fall silent.
    if (isPopularStyle (s.style))
        groove (s, c, roles);
    else if (s.style != 4 && s.style != 8 && sounding)
        addPercussionNote (s.parts, s.percussion, roles.cymbal, 0, c.start, c.length / 8, 100);
    // Cymbal and gong can both fall back on instrument 8. With a set that holds 8 but none of 6,
    // 7, 9 and 11, the comparison prevents a second stroke of the same instrument on the same
    // tick.
    if (sounding && roles.gong >= 0 && roles.gong != roles.cymbal && roles.gong != roles.hat)
        addPercussionNote (s.parts, s.percussion, roles.gong, 0, c.start, c.length / 2, 76);
    if (roles.openHat >= 0)
        openHatOnLastBeat (s, c, roles.openHat);
}

void writeRemainingPercussion (PartWriterState& s, const ChordContext& c)
{
    // Chords that change inside a bar add no strokes here, so these instruments sound at most once
    // per bar start.
    if (!c.barStart)
        return;
    const auto set = percussionSetForStyle (s.style);
    const auto roles = percussionRolesFor (s.style, set);
    for (int instrument : set)
    {
        // Holding a role is enough to be skipped, whether or not the role sounded. Under style 22
        // the set is 0, 1, 9, 10; kick, snare and cymbal take the first three, which leaves only
        // 10.
        if (roles.holds (instrument))
            continue;
        const bool rings = instrument == 8 || instrument == 11; // cymbals and tam-tam
        // Under a chord of 1920 ticks a ringing instrument gets 960 ticks, another one 240.
        addPercussionNote (s.parts, s.percussion, instrument, 0, c.start, rings ? c.length / 2 : c.length / 8,
                           rings ? 78 : 70);
    }
}
