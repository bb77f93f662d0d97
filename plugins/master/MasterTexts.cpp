/*
 * Puts meter readings and pass results into the Spanish sentences for the user, and carries out
 * the three actions that rest on a measured pass. The text functions only read their arguments.
 * The actions fetch the pass with readLastPass, write the processor's atomics and then call
 * bumpSettings, so that the audio thread takes up the change at its next block. If the pass will
 * not do, they leave the settings alone and give the reason as text.
 */
#include "plugins/master/MasterTexts.h"
#include "plugins/master/TargetGain.h"

#include "model/libbase/Texts.h"

#include <cmath>

namespace
{
juce::String oneDecimal (double v)
{
    return juce::String (v, 1);
}

juce::String twoDigits (int v)
{
    return juce::String (v).paddedLeft ('0', 2);
}

const char* const noMeasurementStop = "Sin medida: reproduce la obra entera, de principio a fin, y para el transporte.";
} // namespace

// The result indexes the words in inputText, so both must keep the same order. -0.5 gives 2, while
// -1.0 and -6.0 both give 1.
int peakClass (double peak)
{
    if (peak >= 0.0)
        return 3;
    if (peak > -1.0)
        return 2;
    if (peak >= -6.0)
        return 1;
    return 0;
}

// Meters rest at -120, so anything down at -90 or below counts as no reading and shows a dash, as
// do NaN and infinity.
juce::String valueOrDash (double value)
{
    return std::isfinite (value) && value > -90.0 ? oneDecimal (value) : juce::String ("-");
}

juce::String nowText (double m, double s, double peak)
{
    return trString ("Ahora: momentánea ") + valueOrDash (m) + trString (" · corta ") + valueOrDash (s) +
           trString (" LUFS · pico real ") + valueOrDash (peak) + " dBTP";
}

juce::String limiterText (double limiter, double glue)
{
    // The minus sign is already in the text, so the sign of the value is dropped: 3.2 and -3.2
    // both read "-3.2".
    return trString ("Limitador: -") + oneDecimal (std::abs (limiter)) + trString (" dB · pegamento: -") +
           oneDecimal (std::abs (glue)) + " dB";
}

juce::String passText (const PassResult& pass)
{
    if (!pass.hasData)
        return trString ("Sin medida: reproduce la obra entera, de principio a fin.");
    // Rounded before it is split, so that 119.6 s reads 2:00 and not 1:60.
    const long total = std::lround (pass.seconds);
    return trString (pass.running ? "Midiendo la obra (" : "Última pasada (") + juce::String (total / 60) + ":" +
           twoDigits ((int) (total % 60)) + trString ("): integrada ") + valueOrDash (pass.integratedOutput) +
           trString (" LUFS · rango ") + (std::isnan (pass.range) ? juce::String ("-") : oneDecimal (pass.range)) +
           trString (" LU · pico real ") + valueOrDash (pass.largestTruePeak) +
           trString (" dBTP · el limitador bajó hasta ") + oneDecimal (pass.largestReduction) + " dB";
}

juce::String adviceText (const PassResult& pass, double target, double ceilingDb, double)
{
    // Stays empty because passText already tells the user that there is no measurement.
    if (!pass.hasData)
        return {};
    if (!pass.steady)
        return trString ("Los ajustes cambiaron mientras medía: vuelve a reproducir la obra.");
    if (!std::isfinite (pass.integratedOutput))
        return {};
    // With a target of -14, a pass at -14.4 is there; one at -14.5 still gets advice.
    if (std::abs (target - pass.integratedOutput) < 0.5)
        return trString ("En el destino (a menos de 0,5 LU).");
    const double h = gainToTarget (pass, target, ceilingDb);
    // j is printed as the deepest reduction in dB, k as a share of the time. Shares under 0.005,
    // that is 0.5 %, are left out below.
    const auto [j, k] = forecastLimiting (pass.blockPeaks, h, ceilingDb);
    juce::String text = trString ("Para llegar a ") + juce::String (target, 0) + trString (" LUFS hacen falta ") +
                        (h > 0.0 ? "+" : "") + oneDecimal (h) + trString (" dB de ganancia");
    if (j < 1.0)
        text << trString (", y el limitador apenas trabajará.");
    else
    {
        text << trString (": el limitador bajaría los picos hasta ") << oneDecimal (j) << " dB";
        if (k >= 0.005)
            text << trString (", más de 1 dB un ") << oneDecimal (k * 100.0) << trString (" % del tiempo");
        text << ".";
    }
    // Added to the sentence above: a forecast of 5.2 dB gives both the figure and this warning.
    if (j > 4.0)
        text << trString (" Es mucho para una orquesta: los golpes perderían pegada. Mejor un destino más bajo: sonará "
                          "algo más flojo que otras obras, con toda su dinámica.");
    return text;
}

juce::String inputText (double peak, double latest, double mean, double worst, bool passHasData)
{
    static const char* const classes[] = { "floja", "bien", "justa", "recorta" };
    juce::String text = trString ("Entrada: pico ") + valueOrDash (peak) + " dBFS (" +
                        trString (classes[peakClass (peak)]) + trString (") · correlación ") + juce::String (latest, 2);
    // Mean and worst say something about the work only once a pass has data.
    if (passHasData && monoWarning (mean, worst))
        text << trString (" · cuidado en mono: media ") << juce::String (mean, 2) << trString (", la peor ")
             << juce::String (worst, 2);
    return text;
}

// The checks run from no pass at all to a silent one, and the first that fails decides the
// message. A refused attempt does not use up the pass.
juce::String adjustToTarget (MasterProcessor& p)
{
    const auto pass = readLastPass (p);
    if (!pass.hasData)
        return trString (noMeasurementStop);
    if (pass.running)
        return trString ("Espera a que acabe la obra y para el transporte.");
    if (!pass.steady)
        return trString ("Los ajustes cambiaron mientras medía: vuelve a reproducir la obra.");
    // Entries count in tenths: 100 blocks are 10.0 s, 99 are short.
    if (pass.seconds < 10.0 - 1e-9)
        return trString ("La pasada es muy corta (menos de 10 s): reproduce la obra entera.");
    // The pass was measured with the old gain, so using it twice would add the same correction
    // twice: from 2 dB, a wanted change of +3 gives 5, and a second press would give 8.
    if (pass.identity == p.lastUsedPass.load())
        return trString ("Esta pasada ya se usó: reproduce la obra otra vez para comprobar la ganancia nueva.");
    if (!std::isfinite (pass.integratedOutput))
        return trString ("En la pasada no sonó nada.");
    const double target = loudnessTarget (p.targetIndex.load());
    // The result of gainToTarget is a change, so it is added to the gain already set.
    const double wanted = gainToTarget (pass, target, p.ceiling.load()) + p.gain.load();
    // Rounded to tenths so that the gain stored is the one the message shows: 4.26 becomes 4.3.
    // The limits are those setStateInformation uses.
    const double rounded = juce::jlimit (-24.0, 24.0, std::round (wanted * 10.0) / 10.0);
    p.gain.exchange ((float) rounded);
    p.lastUsedPass.exchange (pass.identity);
    p.bumpSettings();
    return trString ("Ganancia: ") + oneDecimal (rounded) +
           trString (" dB. Reproduce otra vez la obra entera para comprobarlo: el pegamento y el limitador la cambian "
                     "un poco.");
}

juce::String calculateFromPass (MasterProcessor& p)
{
    const auto pass = readLastPass (p);
    if (!pass.hasData || pass.running || pass.perBarLoudness.empty())
        return trString (noMeasurementStop);
    const auto gains = computeBarGains (pass.perBarLoudness);
    int withOwnGain = 0;
    // Runs over the whole table, not just the bars measured: those past the list go to 0, or gains
    // from a longer work would remain.
    for (int i = 0; i < MasterProcessor::barCount; ++i)
    {
        const double g = i < (int) gains.size() ? gains[(size_t) i] : 0.0;
        p.barGains[(size_t) i].exchange ((float) g);
        // Smaller gains are stored as well, but do not count in the message.
        if (std::abs (g) >= 0.25)
            ++withOwnGain;
    }
    p.bumpSettings();
    return juce::String (withOwnGain) +
           trString (" compases con ganancia propia. Activa «Nivelar secciones» para oírlo.");
}

// Returns false when switching on is refused, with the reason in actionText and compareOn
// unchanged. Switching off needs no pass.
bool toggleCompare (MasterProcessor& p, bool on, juce::String& actionText)
{
    if (on)
    {
        const auto pass = readLastPass (p);
        if (!pass.hasData || !std::isfinite (pass.integratedOutput) || !std::isfinite (pass.integratedInput))
        {
            actionText = trString ("Para comparar hace falta una pasada: reproduce la obra entera.");
            return false;
        }
        // Brings the compare path to the loudness of the master, so that the louder one does not
        // win by level alone: output at -14 and input at -20 give +6 dB.
        p.compareGain.exchange ((float) juce::jlimit (-30.0, 30.0, pass.integratedOutput - pass.integratedInput));
    }
    p.compareOn.exchange (on);
    // Also marks a pass in progress as not steady, since it would mix both paths.
    p.bumpSettings();
    return true;
}
