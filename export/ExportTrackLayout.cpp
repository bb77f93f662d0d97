#include "export/ExportTrackLayout.h"

#include "export/MidiChannels.h"
#include "model/PartCatalogue.h"
#include "model/Texts.h"
#include "orchestration/score/ForegroundExpression.h"

#include <algorithm>

std::vector<ExportTrack> layoutExportTracks (const std::vector<NoteList>& parts, const std::vector<std::string>& names,
                                             const std::vector<ControllerList>& controllers,
                                             const ExportSettings& settings)
{
    std::vector<ExportTrack> tracks;
    if (parts.empty())
        return tracks;
    const auto channels = assignMidiChannels (parts);

    for (size_t e = 0; e < parts.size(); ++e)
    {
        if (parts[e].empty() && !settings.fullOrchestra)
            continue;
        ExportTrack track;
        track.part = (int) e;
        track.name = e < names.size() ? names[e] : std::string (tr ("Pista ")) + std::to_string (e);
        track.channel = settings.oneChannel ? 0 : (e < channels.size() ? channels[e] : 0);
        track.notes = parts[e];
        std::stable_sort (track.notes.begin(), track.notes.end(),
                          [] (const Note& a, const Note& b) { return a.start < b.start; });
        if (e < settings.trackVolumes.size() && settings.trackVolumes[e] >= 0)
            track.controllers.push_back ({ 0, 7, std::min (settings.trackVolumes[e], 127), 0 });
        if (e < controllers.size() && !controllers[e].empty())
        {
            auto events = controllers[e];
            if (e < settings.foregroundDb.size() && !settings.foregroundDb[e].empty())
                shapeExpressionForForeground (events, settings.foregroundDb[e], settings.barStarts,
                                              settings.division < 1 ? 480 : settings.division);
            track.controllers.insert (track.controllers.end(), events.begin(), events.end());
        }
        tracks.push_back (std::move (track));
    }
    return tracks;
}
