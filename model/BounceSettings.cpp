/*
 * Decides whether two sets of settings are equal, field by field, with a helper for the lists of
 * doubles in which NaN may stand as a value.
 */
#include "model/BounceSettings.h"

#include <cmath>
#include <cstring>

namespace
{
bool sameDoubles (const std::vector<double>& a, const std::vector<double>& b)
{
    // The sizes must match first, because the loop indexes b by the length of a.
    if (a.size() != b.size())
        return false;
    // Two NaN entries at the same place count as equal, whatever their bits, and 0.0 equals -0.0.
    // Plain vector equality would make settings holding a NaN differ from their own copy.
    for (size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i] || (std::isnan (a[i]) && std::isnan (b[i]))))
            return false;
    return true;
}
} // namespace

bool BounceSettings::operator== (const BounceSettings& o) const
{
    // The list is kept by hand: a field added to the struct but not here would change without the
    // comparison noticing. Only equilibrio and retrasos go through sameDoubles.
    return bounceSplit == o.bounceSplit && bounceLead == o.bounceLead && bounceDur == o.bounceDur
           && bounceAllowed == o.bounceAllowed && bounceTechs == o.bounceTechs && bounceSpans == o.bounceSpans
           && bounceOneChannel == o.bounceOneChannel && bounceVibratoCC == o.bounceVibratoCC
           && bounceBendRange == o.bounceBendRange && bounceCapa == o.bounceCapa && bounceAcordes == o.bounceAcordes
           && sameDoubles (equilibrio, o.equilibrio) && equilibrioCC7 == o.equilibrioCC7 && rangos == o.rangos
           && eq == o.eq && ecualizar == o.ecualizar && escenarioColocar == o.escenarioColocar
           && escenarioSala == o.escenarioSala && tipoSala == o.tipoSala && cantidadSala == o.cantidadSala
           && perfilLibreria == o.perfilLibreria && adelantar == o.adelantar && sameDoubles (retrasos, o.retrasos)
           && metricaMezcla == o.metricaMezcla && calendarioMidi == o.calendarioMidi && partesMidi == o.partesMidi
           && ajusteFamilias == o.ajusteFamilias && corregidaConMezcla == o.corregidaConMezcla
           && primerPlano == o.primerPlano && soloCalibradas == o.soloCalibradas
           && topePrimerPlano == o.topePrimerPlano && ajusteExpresion == o.ajusteExpresion;
}
