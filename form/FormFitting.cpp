/*
 * Stretches a form to a wanted length and adjusts its key plan. fitFormToBars scales sections in
 * groups of four bars, or rebuilds a blues from 12-bar choruses. adaptKeyAreasToMinor and
 * varyClassicalKeyAreas edit keyOffset and modeChange in place and belong in that order, because
 * the second reads an offset the first writes. sectionMode turns modeChange into a scale and
 * otherwise looks for the contrasting section.
 */
#include "form/FormFitting.h"

#include <algorithm>
#include <cmath>

namespace
{
int64_t totalBars (const FormPlan& plan)
{
    int64_t sum = 0;
    for (const auto& s : plan.sections)
        sum += s.bars;
    return sum;
}

FormPlan fitBlues (const FormPlan& t, int32_t target)
{
    // Four choruses are fixed and the rest are solos: 100 bars round to 8 choruses, so 4 solos and
    // 96 bars. Targets under 48 still give 48.
    const auto choruses = std::clamp<int64_t> (std::llround ((double) target / 12.0), 4, 13);
    auto prototype = t.sections.front();
    prototype.bars = 12;

    auto plan = t;
    plan.sections.clear();
    appendSectionLike (prototype, plan, "Tema", 1);
    appendSectionLike (prototype, plan, "Tema", 1);
    const auto solos = choruses - 4;
    // The first half of the solos, a middle one included, gets 1 and the rest 2: three solos get
    // 1, 1, 2.
    for (int64_t i = 0; i < solos; ++i)
        appendSectionLike (prototype, plan, "Chorus " + std::to_string (i + 1), 2 * i < solos ? 1 : 2);
    appendSectionLike (prototype, plan, "Tema", 2);
    appendSectionLike (prototype, plan, "Coda", 1);
    return plan;
}
} // namespace

FormPlan fitFormToBars (const FormPlan& templatePlan, int32_t targetBars)
{
    if (targetBars <= 0 || templatePlan.sections.empty())
        return templatePlan;
    if (isBluesForm (templatePlan))
        return fitBlues (templatePlan, targetBars);

    const auto sum = totalBars (templatePlan);
    if (sum <= 0)
        return templatePlan;

    auto plan = templatePlan;
    for (auto& s : plan.sections)
    {
        // Rounds to multiples of four, at least 4: 16 of 64 bars with a target of 100 is 25, a
        // quarter of which rounds to 6, so 24.
        const auto quarters = std::llround ((double) s.bars * targetBars / (double) sum * 0.25);
        s.bars = (int32_t) std::max<int64_t> (4, 4 * quarters);
    }

    auto d = (int64_t) targetBars - totalBars (plan);
    // Makes up what rounding missed. Four sections of 24 against 100 leave d = 4, which goes to
    // the first of the longest. A difference of 1 to 3 bars stays, so lengths remain multiples of
    // four.
    for (int step = 0; step < 1000 && std::abs (d) >= 4; ++step)
    {
        auto largest = plan.sections.begin();
        for (auto it = plan.sections.begin(); it != plan.sections.end(); ++it)
            if (it->bars > largest->bars)
                largest = it;
        if (d > 0)
        {
            largest->bars += 4;
            d -= 4;
        }
        else
        {
            // If the longest is down to 4, none can shrink: ten sections keep 40 bars for a target
            // of 20.
            if (largest->bars <= 4)
                break;
            largest->bars -= 4;
            d += 4;
        }
    }
    return plan;
}

void adaptKeyAreasToMinor (FormPlan& plan, ScaleType type)
{
    if (type != 1 && type != 2 && type != 9)
        return;
    bool classical = false;
    for (const auto* prefix : { "Sonata clasica", "Sonata lenta", "Rondo clasico", "Rondo-sonata", "Concierto",
                                "Sonata tipo 2", "Scherzo y trio" })
        classical = classical || plan.name.starts_with (prefix);
    if (!classical)
        return;

    for (auto& s : plan.sections)
    {
        // From a minor tonic the second key becomes the relative major, 3 semitones up in the
        // parallel scale, as C minor goes to E flat major.
        if (s.keyOffset == 7)
        {
            s.keyOffset = 3;
            s.modeChange = 2;
        }
        else if (s.keyOffset == 9)
        {
            // The minor key a fourth up, in the piece's own scale.
            s.keyOffset = 5;
            s.modeChange = 1;
        }
    }
}

void varyClassicalKeyAreas (FormPlan& plan)
{
    // The choices come from a hash of the seed, so equal seeds give the same keys for the same
    // form.
    const auto h = (uint32_t) plan.seed * 0x9E3779B1u;
    if (plan.name.starts_with ("Minueto y trio") || plan.name.starts_with ("Scherzo y trio"))
    {
        // 0 and 1 share a branch, so the home key in the piece's own scale takes two of the four
        // values and the other outcomes one each.
        const auto t = (h >> 7) % 4;
        for (auto& s : plan.sections)
        {
            if (s.name != "Trio" && s.name != "Retransicion del trio")
                continue;
            if (t <= 1)
            {
                s.keyOffset = 0;
                s.modeChange = 1;
            }
            else if (t == 2)
            {
                s.keyOffset = 0;
                s.modeChange = 2;
            }
            else
            {
                s.keyOffset = 5;
            }
        }
    }
    else if (plan.name.starts_with ("Rondo clasico"))
    {
        if ((h & (1u << 7)) != 0)
            for (auto& s : plan.sections)
                if (s.name == "C")
                {
                    s.keyOffset = 0;
                    s.modeChange = 2;
                }
    }
    else if (plan.name.starts_with ("Sonata clasica"))
    {
        bool minorExposition = false;
        // Offset 3 is what adaptKeyAreasToMinor puts in place of 7, so that pass has to run first
        // for a minor sonata to be recognised here.
        for (const auto& s : plan.sections)
            minorExposition = minorExposition || (s.name == "Expo B" && s.keyOffset == 3);
        // Of the five remainders, two lead to offset 5, two to 2 and one to 8.
        const auto r = (h >> 10) % 5;
        for (auto& s : plan.sections)
        {
            if (s.name != "Desarrollo II")
                continue;
            if (minorExposition)
            {
                if ((h & (1u << 10)) != 0)
                {
                    s.keyOffset = 8;
                    s.modeChange = 2;
                }
            }
            else if (r <= 1)
            {
                s.keyOffset = 5;
                s.modeChange = 1;
            }
            else if (r <= 3)
            {
                s.keyOffset = 2;
                s.modeChange = 2;
            }
            else
            {
                s.keyOffset = 8;
                s.modeChange = 1;
            }
        }
    }
}

int32_t contrastingSectionIndex (const FormPlan& plan)
{
    const auto count = (int32_t) plan.sections.size();
    if (count < 3)
        return -1;
    const auto total = (double) std::max<int64_t> (1, totalBars (plan));
    int64_t before = plan.sections[0].bars;
    for (int32_t i = 1; i <= count - 2; ++i)
    {
        const auto& s = plan.sections[(size_t) i];
        const auto share = (double) before / total;
        // Advanced before the tests, so the next share includes sections that fail them.
        before += s.bars;
        if (share < 0.15 || share > 0.7 || s.soloPart >= 0)
            continue;
        if (s.name.starts_with ("Retransic") || s.name.starts_with ("Retransition"))
            continue;
        int32_t sameName = 0;
        for (const auto& other : plan.sections)
            sameName += other.name == s.name;
        if (sameName == 1)
            return i;
    }
    return -1;
}

ScaleType sectionMode (const FormPlan& plan, int32_t index, ScaleType pieceType)
{
    if (pieceType < 0 || pieceType > 9)
        return pieceType;
    const auto parallel = parallelScale (pieceType);
    if (index >= 0 && index < (int32_t) plan.sections.size())
    {
        // A section's own mode change is final, even at the contrasting section; other values fall
        // through to the test below.
        const auto change = plan.sections[(size_t) index].modeChange;
        if (change == 1)
            return pieceType;
        if (change == 2)
            return parallel;
    }
    // Only a real section can be the contrasting one.
    return index >= 0 && index == contrastingSectionIndex (plan) ? parallel : pieceType;
}
