/*
 * Collects from the processor what an export needs besides the notes. makeExportSettings turns the
 * form plan into one metre, tempo and key per section plus the ritardando tempos;
 * buildExportSettings starts from that result and adds the bounce options. Each takes the state
 * lock for itself, so a caller that wants both halves and its own reads from one moment holds the
 * lock around the call, as buildBounceTracks does.
 */
#include "export/ExportSettings.h"

#include "balance/libbase/CalibrationTargets.h"
#include "export/LiveMeters.h"
#include "export/TrackLeadTimes.h"
#include "processor/EditedForm.h"
#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "form/SectionTimeline.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
// A church mode has no signature of its own: it is written with that of its
// relative key, minor for Dorian and Phrygian, major for Mixolydian and Lydian.
std::pair<int, bool> signatureKey (int tonic, ScaleType scale)
{
    // Tonic 2 in case 5 gives 9 minor and tonic 7 in case 6 gives 0 major, both written without
    // sharps or flats.
    switch (scale)
    {
    case 5:
        return { (tonic + 7) % 12, true };
    case 6:
        return { (tonic + 5) % 12, false };
    case 7:
        return { (tonic + 7) % 12, false };
    case 8:
        return { (tonic + 5) % 12, true };
    default:
        return { tonic, isMinorScale (scale) };
    }
}
} // namespace

ExportSettings makeExportSettings (CantabelProcessor& p, const std::string& title)
{
    const StateLock::Scoped lock (p.stateLock);
    const auto& melody = p.melody;

    ExportSettings s;
    s.division = melody.ppq;
    s.tempo = p.tempo;
    s.key = std::max (0, p.key);
    s.minor = isMinorScale (melody.scale);
    s.title = title;

    const int numerator = melody.timeNum < 1 ? 4 : melody.timeNum;
    const int denominator = melody.timeDen == 8 || melody.timeDen == 2 ? melody.timeDen : 4;
    // Takes s.key and s.minor while they still hold the melody's own tonic and mode; the signature
    // key replaces them further down, which must stay after this call.
    const auto timeline =
        buildSectionTimeline (p.formPlan, p.tempo, numerator, denominator, melody.ppq, s.key, s.minor);

    // The whole melody is set in the major or minor key it was re-read as.
    const ScaleType scale = p.melodiaCompleta ? p.prepareMelodyForForm().scale : melody.scale;
    for (size_t i = 0; i < timeline.sectionTimes.size(); ++i)
    {
        const auto& entry = timeline.sectionTimes[i];
        s.timeSignatures.push_back ({ entry.startTick, entry.meterNum, entry.meterDen });
        s.tempos.push_back ({ entry.startTick, entry.tempo });
        const auto [key, minor] =
            signatureKey ((entry.keyPitchClass % 12 + 12) % 12, sectionMode (p.formPlan, (int32_t) i, scale));
        s.keys.push_back ({ entry.startTick, key });
        // Kept in step with s.keys: entry i here belongs to key i.
        s.keyMinorFlags.push_back (minor ? 1 : 0);
    }
    std::tie (s.key, s.minor) = signatureKey (s.key % 12, scale);
    for (const auto& point : timeline.ritardandoPoints)
        s.tempos.push_back ({ point.tick, tempoAtTick (timeline, point.tick) });

    // Without sections the maps still get a metre and a tempo at tick 0; the key list stays empty,
    // and s.key and s.minor carry the key.
    if (s.timeSignatures.empty() || s.tempos.empty())
    {
        s.timeSignatures.push_back ({ 0, numerator, denominator });
        s.tempos.push_back ({ 0, s.tempo < 1 ? 112 : s.tempo });
    }
    return s;
}

ExportSettings buildExportSettings (CantabelProcessor& p, const std::string& title)
{
    auto s = makeExportSettings (p, title);

    const StateLock::Scoped lock (p.stateLock);
    const auto& b = p.bounce;
    s.split = b.bounceSplit;
    s.allowedArticulations = b.bounceAllowed;
    s.keyswitchLead = b.bounceLead;
    s.keyswitchLength = b.bounceDur;
    s.keyswitchNotes = b.bounceTechs;
    s.techniqueSpans = b.bounceSpans;
    s.oneChannel = b.bounceOneChannel;
    s.vibratoController = b.bounceVibratoCC;
    s.bendRange = b.bounceBendRange;
    s.layer = b.bounceCapa;
    s.fullOrchestra = p.fullOrchestra;
    s.trackAdvanceMs = trackLeadTimes (p);
    // Left empty when the option is off, which makes buildKeyswitchTrack skip the shaping.
    if (b.primerPlano)
        s.foregroundDb = b.ajusteExpresion;

    s.barStarts = currentBarStarts (p);

    if (b.equilibrioCC7 && !liveMeterPluginsPresent())
    {
        // A volume of -1 means no volume event, so tracks beyond the end of equilibrio are left
        // alone.
        s.trackVolumes.assign ((size_t) trackCount, -1);
        const auto count = std::min (b.equilibrio.size(), (size_t) trackCount);
        for (size_t i = 0; i < count; ++i)
            s.trackVolumes[i] = dbToVelocity (b.equilibrio[i]);
    }
    return s;
}
