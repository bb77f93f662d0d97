#pragma once

#include "export/ExportSettings.h"
#include "form/SectionTimeline.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include "../orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace cantabel::test
{
// Eight bars of 4/4 whose first notes are in bar 3 (index 2): violins I
// double the melody guide in bars 3 and 4, as do the other parts given.
// Returns the bar starts.
inline std::vector<int32_t> pieceFromBarThree (CantabelProcessor& p, std::initializer_list<int> moreParts = {})
{
    p.formPlan = planOf ({ { 8, 1 } });
    p.timeline = buildSectionTimeline (p.formPlan, p.tempo, 4, 4, 480, 0, true);
    const auto barStarts = buildExportSettings (p, "x").barStarts;
    EXPECT_GE (barStarts.size(), 4u);
    if (barStarts.size() < 4)
        return barStarts;
    p.parts.assign ((size_t) partCount, {});
    std::vector<int> parts{ melodyGuidePart, 11 };
    parts.insert (parts.end(), moreParts.begin(), moreParts.end());
    for (int bar = 2; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
            for (const int part : parts)
                p.parts[(size_t) part].push_back (noteOf (72 + beat, barStarts[(size_t) bar] + beat * 480, 400, part));
    return barStarts;
}
} // namespace cantabel::test
