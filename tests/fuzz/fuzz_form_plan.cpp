// The form-plan text of a project, its edited form, a variation and a recipe.
#include "FuzzSupport.h"

#include "form/FormPlanText.h"
#include "model/libbase/PartCatalogue.h"

#include <string>

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto plan = formPlanFromText (text);
    for (const auto& s : plan.sections)
    {
        check (s.bars >= 1 && s.bars <= maxSectionBars, "bars in range");
        check (s.soloPart >= -1 && s.soloPart < partCount, "solo part in range");
        check (s.meterNum >= 0 && s.meterNum <= 32 && s.meterDen >= 0 && s.meterDen <= 32, "metre in range");
        // The range starts at 0, so a section may hold a tempo below the 40 that
        // checkProjectInRange demands of the project.
        check (s.tempo >= 0 && s.tempo <= 240, "tempo in 0..240");
    }
    const auto written = formPlanToText (plan);
    const auto again = formPlanFromText (written);
    // This compares the sections alone. The text comparison after it also covers whatever else the
    // writer puts out, and shows that a second pass through reader and writer changes nothing.
    check (again.sections == plan.sections, "a written form reads back the same");
    check (formPlanToText (again) == written, "a form read back writes the same text");
    return 0;
}
