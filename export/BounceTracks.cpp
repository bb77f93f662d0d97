/*
 * Lays out the export tracks from the processor's notes, controllers and bounce options under one
 * state lock, which buildExportSettings takes again while it is held.
 */
#include "export/ExportTrackLayout.h"

#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

std::vector<ExportTrack> buildBounceTracks (CantabelProcessor& p)
{
    std::vector<std::string> names;
    names.reserve ((size_t) partCount);
    for (int part = 0; part < partCount; ++part)
        names.push_back (partLabel (part).toStdString());

    const StateLock::Scoped lock (p.stateLock);
    const auto settings = buildExportSettings (p, "bounce");
    return layoutExportTracks (p.parts, names, p.partControllers, settings);
}
