// The plug-in state: a value tree of type "Ruduvuz".
#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include "model/libbase/PluginStateTree.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// getStateInformation writes this type and setStateInformation checks for it, so changing the
// spelling would make existing saved states be ignored on load.
const juce::Identifier ruduvuzType ("Ruduvuz");
constexpr int trackStep = 45;
// The float range held as doubles: storedFloat clamps to it before narrowing, because casting a
// finite double beyond that range to float is undefined.
constexpr double unclampedLow = -std::numeric_limits<float>::max();
constexpr double unclampedHigh = std::numeric_limits<float>::max();

// Tracks saved with another number of parts per variant come back to 45.
int rebasedTrack (int32_t stored, int32_t step)
{
    // A track is the part plus the step times the variant, so the remainder keeps the part and the
    // quotient is multiplied by the new step. With step 36, track 40 is part 4 of variant 1 and
    // becomes 4 + 45 = 49. The sum is done in 64 bits because a large stored track with a small
    // step would overflow an int.
    int64_t track = stored;
    if (track >= 0 && step > 0 && step != trackStep)
        track = track % step + (track / step) * trackStep;
    // -1 stands for no track and passes through; lower values end there too. The upper limit is
    // the last of three variants of 45 parts, 3 * 45 - 1.
    return (int) std::clamp<int64_t> (track, -1, 134);
}

float storedFloat (const juce::ValueTree& tree, const char* key, double absent, double low, double high)
{
    return (float) juce::jlimit (low, high, numberOr (tree, key, absent));
}

// Drops the fraction and clamps while the number is still a double, since casting a double outside
// the range of int is undefined. With limits 0 and 2, both 2.9 and 7 give 2.
int storedInt (const juce::ValueTree& tree, const char* key, int absent, int low = INT32_MIN, int high = INT32_MAX)
{
    return (int) juce::jlimit ((double) low, (double) high, std::trunc (numberOr (tree, key, absent)));
}
} // namespace

void RuduvuzProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree tree (ruduvuzType);
    const auto put = [&tree] (const char* key, const juce::var& value) { tree.setProperty (key, value, nullptr); };
    put ("ganancia", (double) ganancia.load());
    put ("parteFija", parteFija.load());
    put ("parteMedida", parteMedida.load());
    // Saved beside the two track numbers so that the reader knows which step they were built with.
    put ("pasoClaves", trackStep);
    put ("medido", (double) medido.load());
    // Outside group mode the key is left out, and the reader takes its absence as -1, meaning no
    // group.
    if (groupMode.load())
        put ("familiaGrupo", 0);
    put ("eqActiva", eqActiva.load());
    put ("saturar", saturar.load());
    put ("pasoAlto", (double) pasoAlto.load());
    put ("cuerpoHz", (double) cuerpoHz.load());
    put ("cuerpoDb", (double) cuerpoDb.load());
    put ("brilloHz", (double) brilloHz.load());
    put ("brilloDb", (double) brilloDb.load());
    put ("barroHz", (double) barroHz.load());
    put ("barroDb", (double) barroDb.load());
    put ("colocar", colocar.load());
    put ("sala", sala.load());
    put ("tipoSala", tipoSala.load());
    put ("cantidadSala", (double) cantidadSala.load());
    put ("perfil", perfil.load());
    put ("reverbManual", reverbManual.load());
    put ("escalaCola", (double) escalaCola.load());
    put ("predelayCola", (double) predelayCola.load());
    put ("corteGraves", (double) corteGraves.load());
    put ("hayImagen", hayImagen.load());
    put ("centroLibreria", (double) centroLibreria.load());
    put ("anchoLibreria", (double) anchoLibreria.load());
    // Passing false replaces what the block held instead of appending to it. The block gets its
    // final size when the stream is destroyed at the end of the method.
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

// Rejected data leaves the processor untouched. An accepted tree sets each saved field, and a
// missing key takes its default, not the value held before the load.
void RuduvuzProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto tree = readWholeStateTree (data, (size_t) sizeInBytes);
    // Another plug-in's tree reads as valid too, but none of its values are ours.
    if (!tree.isValid() || !tree.hasType (ruduvuzType))
        return;
    // A state without a step is read as having 36 parts per variant, so both track numbers below
    // need this value first.
    const int32_t step = storedInt (tree, "pasoClaves", 36);
    ganancia.store (storedFloat (tree, "ganancia", 0.0, -24.0, 24.0));
    parteFija.store (rebasedTrack (storedInt (tree, "parteFija", -1), step));
    parteMedida.store (rebasedTrack (storedInt (tree, "parteMedida", -1), step));
    // The default of -1000 lies below the -200 limit in statusText, so a state without a level
    // doesn't show as measured.
    medido.store (storedFloat (tree, "medido", -1000.0, unclampedLow, unclampedHigh));
    const bool group = storedInt (tree, "familiaGrupo", -1) >= 0;
    eqActiva.store (flagOr (tree, "eqActiva", true));
    saturar.store (flagOr (tree, "saturar", false));
    pasoAlto.store (storedFloat (tree, "pasoAlto", 0.0, 0.0, 2000.0));
    cuerpoHz.store (storedFloat (tree, "cuerpoHz", 0.0, unclampedLow, unclampedHigh));
    cuerpoDb.store (storedFloat (tree, "cuerpoDb", 0.0, -6.0, 6.0));
    brilloHz.store (storedFloat (tree, "brilloHz", 0.0, unclampedLow, unclampedHigh));
    brilloDb.store (storedFloat (tree, "brilloDb", 0.0, -6.0, 6.0));
    barroHz.store (storedFloat (tree, "barroHz", 0.0, unclampedLow, unclampedHigh));
    barroDb.store (storedFloat (tree, "barroDb", 0.0, -3.0, 0.0));
    colocar.store (flagOr (tree, "colocar", false));
    sala.store (flagOr (tree, "sala", false));
    tipoSala.store (storedInt (tree, "tipoSala", 1, 0, 2));
    cantidadSala.store (storedFloat (tree, "cantidadSala", 0.5, 0.0, 1.0));
    perfil.store (storedInt (tree, "perfil", 0, 0, 2));
    reverbManual.store (flagOr (tree, "reverbManual", false));
    escalaCola.store (storedFloat (tree, "escalaCola", 1.0, 0.5, 1.5));
    predelayCola.store (storedFloat (tree, "predelayCola", 18.0, 0.0, 60.0));
    corteGraves.store (storedFloat (tree, "corteGraves", 0.0, 0.0, 400.0));
    hayImagen.store (flagOr (tree, "hayImagen", false));
    centroLibreria.store (storedFloat (tree, "centroLibreria", 0.0, -1.0, 1.0));
    anchoLibreria.store (storedFloat (tree, "anchoLibreria", 1.0, 0.0, 1.0));
    groupMode.store (group);
    // The counters rise only after the values are stored, so a reader that sees a new count also
    // finds the new settings.
    stageGeneration.fetch_add (1);
    eqGeneration.fetch_add (1);
    calibrationDirty.store (true);
    writeMeterSlot();
}
