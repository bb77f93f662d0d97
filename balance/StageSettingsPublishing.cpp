/*
 * Copies the stage, room and library settings, the style's room class and the family trims into
 * the shared meter block. The one-argument form opens the block and passes it on; a null block
 * makes the call do nothing.
 */
#include "balance/libbase/MeterBlockAccess.h"
#include "balance/StagePublishing.h"
#include "export/libdsp/StagePlacement.h"
#include "processor/CantabelProcessor.h"

void publishStageSettings (CantabelProcessor& p)
{
    publishStageSettings (p, openSharedMeterBlock());
}

void publishStageSettings (CantabelProcessor& p, SharedMeterBlock* block)
{
    if (block == nullptr)
        return;
    // Held while writing, so a concurrent edit cannot split one publication.
    const StateLock::Scoped lock (p.stateLock);
    const auto& b = p.bounce;
    StageSettings s;
    s.escenarioColocar = b.escenarioColocar;
    s.escenarioSala = b.escenarioSala;
    s.tipoSala = b.tipoSala;
    s.cantidadSala = (float) b.cantidadSala;
    s.perfilLibreria = b.perfilLibreria;
    s.styleRoomClass = styleRoomClass (p.style);
    writeStageSettings (*block, s, b.ajusteFamilias);
}
