// A project file as "Proyecto…" opens it.
#include "FuzzSupport.h"

#include "model/ProjectFile.h"

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    // Has to be taken before the load: a refused file is compared with the project as it stood
    // just then, not with a blank one.
    const auto before = projectXml (p);
    const auto file = writeScratch ("entrada.cantabelproj", data, size);
    if (!loadProjectFile (p, file))
    {
        check (projectXml (p) == before, "a refused project file leaves the project unchanged");
        return 0;
    }
    checkProjectInRange (p);
    checkProjectRoundTrip (p);
    return 0;
}
