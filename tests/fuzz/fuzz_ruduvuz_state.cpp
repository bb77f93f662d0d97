// The meter's host state as a host hands it back: whatever the bytes, every
// restored value is finite and in its range, and what was restored saves and
// restores to the same block.
#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
// Prints the broken property and aborts, which libFuzzer reports as a crash of the current input.
// Unlike assert, it also works in builds with NDEBUG set.
void check (bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf (stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// Both ends count as inside, so 1.5 passes for 0.5 to 1.5; NaN and the infinities fail.
bool within (float value, float low, float high)
{
    return std::isfinite (value) && value >= low && value <= high;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The state call takes its size as an int, so a larger input could not pass through the cast
    // below intact.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    RuduvuzProcessor meter (nullptr);
    juce::MemoryBlock before;
    meter.getStateInformation (before);
    meter.setStateInformation (data, (int) size);
    check (within (meter.ganancia.load(), -24.0f, 24.0f), "gain in range");
    check (meter.parteFija.load() >= -1 && meter.parteFija.load() <= 134, "chosen track in range");
    check (meter.parteMedida.load() >= -1 && meter.parteMedida.load() <= 134, "measured track in range");
    check (std::isfinite (meter.medido.load()), "measured level finite");
    check (within (meter.pasoAlto.load(), 0.0f, 2000.0f), "high-pass in range");
    check (within (meter.barroDb.load(), -3.0f, 0.0f), "mud cut in range");
    check (meter.tipoSala.load() >= 0 && meter.tipoSala.load() <= 2, "room type in range");
    check (within (meter.cantidadSala.load(), 0.0f, 1.0f), "room amount in range");
    check (within (meter.escalaCola.load(), 0.5f, 1.5f), "tail scale in range");
    check (within (meter.anchoLibreria.load(), 0.0f, 1.0f), "library width in range");
    // These three are only required to be finite; no range is checked for them.
    check (std::isfinite (meter.cuerpoHz.load()) && std::isfinite (meter.brilloHz.load()) &&
               std::isfinite (meter.barroHz.load()),
           "equaliser frequencies finite");
    juce::MemoryBlock saved;
    meter.getStateInformation (saved);
    // The second meter starts fresh, so a value lost in saving or restoring would show up as its
    // default in the second block. The comparison is with the saved block, as the input may be in
    // no valid form.
    RuduvuzProcessor again (nullptr);
    again.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock resaved;
    again.getStateInformation (resaved);
    check (resaved == saved, "a restored state saves the same block");
    return 0;
}
