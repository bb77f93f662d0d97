/*
 * Decides which numbered parts play in each section. Styles 12 to 14 use a fixed list and return
 * early. The others get a role from the section's level and position, which gives a base list that
 * style, level and solo rules then alter. Several of these rules replace the list outright, so
 * their order decides which wins. Last, a quiet closing section may receive a reduced list for its
 * final bars.
 */
#include "form/SectionPartPlan.h"

#include "form/SectionRoles.h"
#include "form/Style.h"

#include <algorithm>

namespace
{
const std::vector<int32_t>& percussionSet()
{
    static const std::vector<int32_t> set{ 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35 };
    return set;
}

void removePart (std::vector<int32_t>& list, int32_t part)
{
    list.erase (std::remove (list.begin(), list.end(), part), list.end());
}

bool has (const std::vector<int32_t>& list, int32_t part)
{
    return std::find (list.begin(), list.end(), part) != list.end();
}
} // namespace

std::vector<int32_t> unionPartSets (const std::vector<int32_t>& extra, const std::vector<int32_t>& list, bool append)
{
    // The extra parts are appended without a search for duplicates, so a part in both lists
    // appears twice.
    auto out = list;
    if (append)
        out.insert (out.end(), extra.begin(), extra.end());
    return out;
}

std::vector<SectionPartPlan> planSectionParts (int32_t style, const FormPlan& plan)
{
    const auto count = (int32_t) plan.sections.size();
    std::vector<SectionPartPlan> out ((size_t) count);
    int32_t loudCount = 0, lastLoud = -1;
    for (int32_t i = 0; i < count; ++i)
        if (plan.sections[(size_t) i].level >= 2)
        {
            ++loudCount;
            lastLoud = i;
        }
    // With two or more loud sections, those before the last lose some parts, so the last one
    // sounds fullest. Levels 2, 0, 2 thin the first section and leave the third whole.
    const bool thinEarlier = loudCount >= 2 && style != 9 && style != 22;
    const bool popular = isPopularStyle (style);
    const int32_t keyboard = (style == 7 || style == 10 || popular) ? 10 : 9;

    if (style == 12 || style == 13 || style == 14)
    {
        const std::vector<int32_t> fixed = style == 12   ? std::vector<int32_t>{ 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 16 }
                                           : style == 13 ? std::vector<int32_t>{ 11, 12, 13, 14, 16 }
                                                         : std::vector<int32_t>{ 9, 10, 16 };
        for (int32_t i = 0; i < count; ++i)
        {
            // A solo part of 0 is valid; a negative number means no solo. Part 16 stays beside the
            // soloist.
            const auto solo = plan.sections[(size_t) i].soloPart;
            out[(size_t) i].parts = solo >= 0 ? std::vector<int32_t>{ solo, 16 } : fixed;
        }
        return out;
    }

    const auto laterRepeats = laterRepeatsOfOpeningSection (plan);
    // Counts quiet sections after the first, which then alternate between roles 1 and 2; loud ones
    // do not advance it. Levels 0, 1, 2, 1, 0 give roles 0, 1, 3, 2, 1.
    int32_t quietCounter = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const auto& section = plan.sections[(size_t) i];
        const bool loud = section.level >= 2;
        int32_t role = 0;
        if (style == 9)
            role = section.level >= 1 ? 3 : 1;
        else if (loud)
            role = 3;
        else if (i == 0)
            role = 0;
        else
            role = (quietCounter++ % 2 == 0) ? 1 : 2;

        std::vector<int32_t> parts;
        switch (role)
        {
        case 0:
            parts = { 8, 9, 10, 11, 12, 13, 14, 15, 16, 21 };
            break;
        case 1:
            parts = { 0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21 };
            break;
        case 2:
            parts = { 0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 8 };
            break;
        default:
            for (int32_t p = 0; p <= 19; ++p)
                parts.push_back (p);
            parts.insert (parts.end(), { 23, 20, 22, 44 });
            if (style != 3)
                removePart (parts, 9);
            if (thinEarlier && i != lastLoud)
            {
                removePart (parts, 23);
                removePart (parts, 19);
                removePart (parts, 22);
            }
            break;
        }
        // Role 2 keeps 10 and drops 9; the other roles drop 10. A loud section has already lost 9
        // above, except in style 3.
        if (!(style == 7 || style == 10 || popular))
            removePart (parts, role == 2 ? 9 : 10);
        parts = unionPartSets (percussionSet(), parts, true);

        // Replaces the role's list for the lowest level, yet such a section has still used its
        // turn in the alternation. Percussion returns in popular styles only.
        if (section.level <= 0 && style != 9)
            parts = unionPartSets (percussionSet(), { keyboard, 11, 12, 13, 14, 15, 16, 21 }, popular);
        if (popular)
        {
            parts.insert (parts.end(), { 39, 40, 36, 37, 38 });
            if (style == 21)
                parts.push_back (5);
            if (style == 17 && has (laterRepeats, i) && !has (parts, 5))
                parts.push_back (5);
        }
        // Discards everything gathered so far, so it must follow the popular additions and precede
        // the solo rule.
        if (style == 22)
        {
            parts = unionPartSets (percussionSet(), { 16 }, true);
            const auto ensemble = styleEnsembleParts (22);
            parts.insert (parts.end(), ensemble.begin(), ensemble.end());
        }
        // Comes last because a solo overrides role, style and percussion alike.
        if (section.soloPart >= 0)
            parts = { section.soloPart, 16 };
        out[(size_t) i].parts = parts;
    }

    if (count > 0)
    {
        const auto& last = plan.sections.back();
        if (last.level < 2 && last.bars >= 4 && last.soloPart < 0 && style != 9 && style != 22 && !popular)
        {
            // Half the section, at most 4 bars: 4 bars give a tail of 2, 6 give 3, and 8 or more
            // give 4.
            out.back().tailBars = std::min (last.bars / 2, 4);
            out.back().tailParts = { keyboard, 11, 12, 13, 14, 15, 16 };
        }
    }
    return out;
}
