// The recipes file read at every start.
#include "FuzzSupport.h"

#include "processor/Recipes.h"

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    const auto file = writeScratch ("recipes.cantabelrec", data, size);
    const auto recipes = readRecipesFile (file);
    for (const auto& r : recipes)
    {
        check (r.name.isNotEmpty() && r.name == r.name.trim(), "a listed recipe has a trimmed name");
        check (!r.form.sections.empty(), "a listed recipe has sections");
        // The count held in the recipe must equal a fresh count, so the two cannot drift apart.
        check (r.fixedInstruments == countFixedInstruments (r), "fixed instruments counted");
    }
    // What the program writes back reads as the same list.
    const auto text = recipesToText (recipes);
    const auto again = parseRecipesText (text);
    check (again.size() == recipes.size(), "written recipes read back whole");
    // The two written texts are compared, not the input, which need not be in the writer's own
    // form. The size check alone would miss a recipe whose contents changed on the way.
    check (recipesToText (again) == text, "recipes read back write the same text");
    return 0;
}
