/*
 * Turns the processor's current values into the short translated lines a window shows: calibration
 * status, equaliser, stage seat, room and loudness. The text functions take a const processor,
 * load its atomics one by one and build a new string on each call, so they change nothing and a
 * line may mix values from just before and after an update. Parts that are off or neutral are left
 * out, which can leave an empty string. The last two functions go the other way and turn selector
 * ids into a track number, built as part plus 45 times the variant.
 */
#include "plugins/ruduvuz/RuduvuzTexts.h"

#include "balance/libbase/TrackLayout.h"
#include "export/libdsp/LibraryProfiles.h"
#include "export/libdsp/PartFamilies.h"
#include "export/libdsp/StagePlacement.h"
#include "model/libbase/Texts.h"
#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include <cmath>

namespace
{
juce::String oneDecimal (double value)
{
    return juce::String (value, 1);
}

// Only the plus sign is added here, since a negative number brings its own: 1.5 gives "+1.5 dB"
// and -2 gives "-2.0 dB".
juce::String signedDb (double value)
{
    return (value >= 0.0 ? "+" : "") + oneDecimal (value) + " dB";
}
} // namespace

// Negative x is left. Anything nearer the centre than 0.05 counts as centred, and -0.256 reads as
// 26 % to the left.
juce::String panText (double x)
{
    if (std::abs (x) < 0.05)
        return trString ("centro");
    return trString (x < 0.0 ? "izquierda " : "derecha ") + juce::String (std::lround (std::abs (x) * 100.0)) + " %";
}

// The factor multiplies the room type's base time. A negative pre-delay means none was given and
// is left out, while 0 is shown; a low cut is shown only above 0.
juce::String reverbText (double factor, double preDelayMs, double lowCutHz, int roomType)
{
    auto text = "reverb " + oneDecimal (ruduvuz::roomBaseSeconds (roomType) * factor) + " s";
    if (preDelayMs >= 0.0)
        text << ", pre-delay " << juce::String (std::lround (preDelayMs)) << " ms";
    if (lowCutHz > 0.0)
        text << trString (", corte ") << juce::String (std::lround (lowCutHz)) << " Hz";
    return text;
}

juce::String loudnessText (double lufs)
{
    if (lufs > -90.0)
        return trString ("Oye: ") + oneDecimal (lufs) + " LUFS";
    return trString ("Oye: ") + trString ("silencio");
}

juce::String statusText (const RuduvuzProcessor& p)
{
    if (p.groupMode.load())
        return trString ("Ruduvuz de grupo: ya no hace falta. Solo aplica su corrección de antes; quítalo y usa "
                         "«Afinar con la mezcla».");
    const int state = p.calibrationState.load();
    const int measured = p.parteMedida.load();
    const float level = p.medido.load();
    // A finished measurement outranks the state texts, except in state 3, where a new measurement
    // is running and the old result would hide it. The level test keeps out the -1000 that stands
    // for no measurement.
    if (measured >= 0 && level > -200.0f && state != 3)
        return trString ("Medido: ") + trackDisplayName (measured, p.layoutSplits()) + ", " + oneDecimal (level) +
               " LUFS";
    switch (state)
    {
    case 1:
    case 2:
        return trString ("Calibración: sincronizado, esperando su nota");
    case 3:
        return trString ("Calibración: midiendo…");
    case 4:
        return trString ("Calibración: medida");
    case 5:
        return trString ("Calibración: lo que suena no es la calibración");
    default:
        return trString ("Calibración: esperando la sincronía");
    }
}

juce::String equaliserText (const RuduvuzProcessor& p)
{
    // Only bands that do something are listed: a high pass of 80 Hz with cuerpoDb at 1.5 and the
    // rest at 0 gives two entries, and all at 0 gives the fallback text.
    juce::StringArray items;
    if (const float hz = p.pasoAlto.load(); hz > 0.0f)
        items.add (trString ("paso alto ") + juce::String (std::lround (hz)) + " Hz");
    if (const float db = p.cuerpoDb.load(); db != 0.0f)
        items.add (trString ("cuerpo ") + signedDb (db));
    if (const float db = p.brilloDb.load(); db != 0.0f)
        items.add (trString ("brillo ") + signedDb (db));
    if (const float db = p.barroDb.load(); db != 0.0f)
        items.add (trString ("barro ") + signedDb (db));
    if (items.isEmpty())
        return trString ("sin ecualización todavía");
    return items.joinIntoString (", ");
}

juce::String stageText (const RuduvuzProcessor& p, int outputChannels)
{
    if (outputChannels < 2)
        return trString ("Pista mono: el escenario necesita una pista estéreo.");
    juce::String text;
    const bool placing = p.colocar.load();
    if (placing)
    {
        const int track = p.resolvedTrack();
        // The remainder drops the variant, so tracks 8, 53 and 98 all share the seat of part 8. No
        // track stays -1 and leads to the text asking for the part.
        const int part = track < 0 ? -1 : track % 45;
        if (part >= 0 && isOrchestralPart (part))
        {
            const auto seat = partStagePosition (part);
            const char* depth = seat.depth < 0.34 ? "delante" : seat.depth < 0.67 ? "en medio" : "al fondo";
            text = trString ("Sitio: ") + panText (seat.x) + ", " + trString (depth);
        }
        else
            text = trString ("Sitio: falta saber qué parte es (calibra o elígela arriba)");
    }
    // The recorded position is shown even with placement off; then it opens the line instead of
    // following the seat after a dot.
    if (p.hayImagen.load())
        text << (text.isEmpty() ? trString ("Librería") : trString (" · librería")) << trString (" grabada en ")
             << panText (p.centroLibreria.load());
    else if (placing)
        text << trString (" · sin calibrar: la librería se toma como centrada");
    return text;
}

juce::String profileText (const RuduvuzProcessor& p)
{
    juce::StringArray items;
    const int profile = p.perfil.load();
    if (profile != 0)
        items.add (trString ("Perfil: ") + libraryProfileName (profile));
    if (p.sala.load())
    {
        const int roomType = p.tipoSala.load();
        // The room line shows either the manual values or the timing that the library profile
        // gives for the resolved track, never a mix of the two.
        if (p.reverbManual.load())
            items.add (reverbText (p.escalaCola.load(), p.predelayCola.load(), p.corteGraves.load(), roomType));
        else
        {
            const auto timing = libraryTrackTiming (profile, p.resolvedTrack());
            items.add (reverbText (timing.tailFactor, timing.preDelayMs, timing.lowCutHz, roomType));
        }
    }
    if (p.attackValid.load())
        items.add (trString ("ataque medido"));
    // The reduction is held as a positive number and shown negative, so 3.2 reads as "-3.2 dB".
    // The 0.05 limit keeps out values that would round to zero.
    if (const float reduction = p.compressorReduction.load(); reduction > 0.05f)
        items.add (trString ("comprime ") + oneDecimal (-reduction) + " dB");
    return items.joinIntoString (juce::String (juce::CharPointer_UTF8 (" · ")));
}

// Ids are the part plus 2, so id 10 is part 8 and ids 26 to 37 are parts 24 to 35, the ones with a
// single track.
bool trackChoiceApplies (int partId)
{
    return partId >= 2 && partId != 10 && !(partId >= 26 && partId <= 37);
}

int chosenTrack (int partId, int trackId)
{
    if (partId <= 1)
        return -1;
    if (!trackChoiceApplies (partId))
        return partId - 2;
    // Part id 5 with track id 2 gives 3 + 45 = 48. A track id outside 1 to 3 is pulled to the
    // nearest valid one.
    return (partId - 2) + (std::clamp (trackId, 1, 3) - 1) * 45;
}
