/*
 * Pins the default values of the bounce settings record and checks its equality, copying and
 * moving. Equality has to treat two unset delays as the same, while a change deep inside a nested
 * list still has to show.
 */
#include "model/BounceSettings.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (BounceSettings, DefaultRecordBeforeAnyReset)
{
    const BounceSettings b;
    EXPECT_FALSE (b.bounceSplit);
    EXPECT_EQ (b.bounceLead, 10);
    EXPECT_EQ (b.bounceDur, 20);
    EXPECT_TRUE (b.bounceAllowed.empty());
    EXPECT_TRUE (b.bounceTechs.empty());
    EXPECT_TRUE (b.bounceSpans.empty());
    EXPECT_FALSE (b.bounceOneChannel);
    EXPECT_EQ (b.bounceVibratoCC, 21);
    EXPECT_EQ (b.bounceBendRange, 2);
    EXPECT_FALSE (b.bounceCapa);
    EXPECT_TRUE (b.bounceAcordes);
    EXPECT_TRUE (b.equilibrio.empty());
    EXPECT_FALSE (b.equilibrioCC7);
    EXPECT_TRUE (b.rangos.empty());
    EXPECT_TRUE (b.eq.empty());
    EXPECT_TRUE (b.ecualizar);
    EXPECT_FALSE (b.escenarioColocar);
    EXPECT_FALSE (b.escenarioSala);
    EXPECT_EQ (b.tipoSala, 1);
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ (b.cantidadSala, 0.5);
    EXPECT_EQ (b.perfilLibreria, 0);
    EXPECT_FALSE (b.adelantar);
    EXPECT_TRUE (b.retrasos.empty());
    EXPECT_EQ (b.metricaMezcla, 0);
    EXPECT_EQ (b.calendarioMidi, -1);
    EXPECT_EQ (b.partesMidi, 0u);
    EXPECT_EQ (b.ajusteFamilias, (FamilyTrims{ 0.0, 0.0, 0.0, 0.0, 0.0 }));
    EXPECT_FALSE (b.corregidaConMezcla);
    EXPECT_FALSE (b.primerPlano);
    EXPECT_FALSE (b.soloCalibradas);
    EXPECT_EQ (b.topePrimerPlano, 4.0);
    EXPECT_TRUE (b.ajusteExpresion.empty());
}

TEST (BounceSettings, CopiesCompareEqualWithUnsetDelays)
{
    BounceSettings a;
    // NaN marks an unset delay and never equals itself, so comparing the doubles with == alone
    // would make the copy differ from its source.
    a.retrasos = { 12.0, std::nan (""), 0.0 };
    a.bounceTechs = { { { "Sustain", 24 }, { "Staccato", -1 } } };
    a.bounceSpans = { { { 0, 1 }, { 4, 2 } } };
    a.ajusteExpresion = { { 0.5, -1.0 } };
    const BounceSettings copy = a;
    EXPECT_EQ (copy, a);

    auto changed = a;
    changed.retrasos[1] = 3.0;
    EXPECT_FALSE (changed == a);
    // Starts again from a, so that the technique number in the nested span is the sole difference.
    changed = a;
    changed.bounceSpans[0][1].technique = 3;
    EXPECT_FALSE (changed == a);

    auto moved = std::move (changed);
    EXPECT_EQ (moved.bounceTechs.size(), 1u);
    EXPECT_TRUE (std::isnan (moved.retrasos[1]));
}
