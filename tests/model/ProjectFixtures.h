/*
 * Builds repeatable test material: a small number generator feeds lists of notes and controller
 * events, and these fill a processor with a project that has distinct values in its stored fields.
 * One generator is passed through all the calls, so an added or moved draw changes every value
 * drawn after it. Text can also be packed as host state, to reach the processor by the route a
 * host uses.
 */
#pragma once

#include "form/FormTemplates.h"
#include "form/LearnedStyle.h"
#include "form/SectionTimeline.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include <cstdint>
#include <string>

namespace cantabel::test
{
// Deterministic values for test material.
struct Counter
{
    uint32_t state = 12345;
    // Returns a value from low to high, both included; high must not be less than low, or the
    // divisor can become zero. From the initial state the first step gives 87628868, which shifted
    // by 8 is 342300, so next (0, 127) returns 28. The low bits are dropped because they repeat
    // soonest in this kind of generator. The shift leaves 24 bits, so 0xFFFFFF is the widest span
    // it can cover.
    int next (int low, int high)
    {
        state = state * 1664525u + 1013904223u;
        return low + (int) ((state >> 8) % (uint32_t) (high - low + 1));
    }
};

// Project text packed as the framework packs host state (copyXmlToBinary),
// bytes as given.
inline juce::MemoryBlock hostStateBlock (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    // The stored length counts the zero byte written after the text, so a text of 5 characters
    // gives 6 here and a block of 14 bytes.
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    // Flushing trims the block to the bytes written; the stream may have grown it further ahead,
    // and the return happens while the stream still exists.
    out.flush();
    return block;
}

inline NoteList someNotes (Counter& c, int count, int part)
{
    NoteList notes;
    for (int i = 0; i < count; ++i)
    {
        Note n;
        n.pitch = c.next (0, 127);
        n.velocity = c.next (0, 127);
        // The random offset is much larger than the step of 240, so the notes overlap and are not
        // sorted by start; storage has to keep the order of the list.
        n.start = i * 240 + c.next (0, 100000);
        n.length = c.next (1, 5000);
        n.part = part;
        notes.push_back (n);
    }
    return notes;
}

// Every third event, from the first, is a pitch bend and draws no controller number. Values in
// braces are evaluated from left to right, so the order of the draws is fixed.
inline ControllerList someEvents (Counter& c, int count, int part)
{
    ControllerList events;
    for (int i = 0; i < count; ++i)
        events.push_back ({ c.next (0, 0xFFFFFF), i % 3 == 0 ? ControllerEvent::pitchBendController : c.next (0, 127),
                            c.next (0, 127), part });
    return events;
}

// Derives the flags from root and kind, so that chords differ: root 4 gives a minor chord without
// seventh and with pedal 7, and the other roots leave the pedal at -1.
inline Chord someChord (int start, int root, int kind)
{
    Chord ch;
    ch.start = start;
    ch.length = 960;
    ch.root = root;
    ch.minor = root % 2 == 0;
    ch.seventh = root % 3 == 0;
    ch.dominant = kind == 0;
    ch.planned = root > 6;
    ch.kind = kind;
    ch.pedal = root == 4 ? 7 : -1;
    return ch;
}

// A project with something in every stored field: the 45 parts, controller
// events, a melody with themes, three variations, imported tracks, export
// and balance settings, an edited form and a piece.
inline void fillRichProject (CantabelProcessor& p)
{
    Counter c;
    p.style = 4;
    p.structure = 1;
    p.melodiaCompleta = false;
    p.textureTarget = 2;
    p.autoInstruments = false;
    p.midiInputTrack = 12;
    p.sampler.reverbMix = 0.3f;
    p.sampler.masterGain = 1.5f;
    p.sampler.articulation = 0.75f;
    // The line break and the letters outside ASCII must be escaped or encoded correctly to come
    // back unchanged from an XML attribute.
    p.report = "Informe: claridad 0,8\nSección «A» — ñandú";
    p.learn = true;
    p.useImported = false;
    p.tempo = 96;
    p.key = 9;
    p.fullOrchestra = false;
    p.duracionFija = 60;

    p.formPlan = templateForStyleAt (p.style, p.structure);
    p.formPlan.name = "Plan de prueba";
    p.formPlan.fixedTempo = true;
    p.formPlan.endingKind = 3;
    p.formPlan.literal = true;
    // Built after the plan, tempo and key are set, since it is computed from them; a later change
    // to the plan would leave the two out of step.
    p.timeline = buildSectionTimeline (p.formPlan, p.tempo, 3, 4, 480, p.key, true);
    for (int i = 0; i < 6; ++i)
        p.chords.push_back (someChord (i * 960, (i * 5) % 12, i));

    p.pestana = 3;
    p.ancho = 900;
    p.alto = 700;
    p.pista = 20;
    p.parteBounce = 30;
    p.tonica = 5;
    p.escala = 7;
    p.frase = 8;
    p.densidad = 3;
    p.aleatoriedad = 0.25;
    p.pasosSaltos = 0.125;

    p.melody.ppq = 480;
    p.melody.beats = 3;
    p.melody.bars = 8;
    p.melody.scale = 2;
    p.melody.root = 9;
    p.melody.timeNum = 3;
    p.melody.timeDen = 4;
    p.melody.bpm = 96.5;
    p.melody.notes = someNotes (c, 40, 0);
    p.melody.themes = { someNotes (c, 12, 0), {}, someNotes (c, 5, 0) };

    p.parts.assign ((size_t) partCount, {});
    p.partControllers.assign ((size_t) partCount, {});
    for (int part = 0; part < partCount; ++part)
    {
        p.parts[(size_t) part] = someNotes (c, 3 + part % 7, part);
        if (part % 4 == 1)
            p.partControllers[(size_t) part] = someEvents (c, 10 + part, part);
        // Every fifth part gets itself as morph target with an amount of 0.5, the others -1 and 0,
        // so both forms are stored.
        p.setPartMorph (part, part % 5 == 0 ? part : -1, part % 5 == 0 ? 0.5f : 0.0f);
        p.setPartArticulationCode (part, part % 8);
        p.setPartGainFactor (part, 0.5f + (float) (part % 4) * 0.25f);
    }

    // Sizes the lists first, because the loop then fills them by index.
    p.variations.resize (3);
    for (int v = 0; v < 3; ++v)
    {
        const auto i = (size_t) v;
        p.variations.parts[i].assign ((size_t) partCount, {});
        p.variations.controllers[i].assign ((size_t) partCount, {});
        // Variation 0 fills parts 0, 7, 14 and so on, and the next ones start one part later, so
        // empty and filled parts alternate in storage.
        for (int part = v; part < partCount; part += 7)
        {
            p.variations.parts[i][(size_t) part] = someNotes (c, 4, part);
            p.variations.controllers[i][(size_t) part] = someEvents (c, 3, part);
        }
        p.variations.reports[i] = "Variación " + juce::String (v + 1);
        p.variations.scores[i] = { 0.5 + v * 0.1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.875 };
        auto& s = p.variations.snapshots[i];
        s.formPlan = templateForStyleAt (p.style, v);
        s.formPlan.name = "Forma " + std::to_string (v);
        s.formPlan.endingKind = v;
        s.tempo = 80 + v * 10;
        s.chords = { someChord (0, v, 1), someChord (960, v + 2, 5) };
    }
    p.activeVariation = 1;
    p.variations.active = 1;

    p.importedParts.push_back ({ someNotes (c, 25, 0), "Violín I (pista 2)", false });
    p.importedParts.push_back ({ someNotes (c, 9, 0), "Batería", true });

    p.percussionMap.notes[0][1] = 40;
    p.percussionMap.notes[11][4] = 90;

    auto& b = p.bounce;
    b.bounceSplit = true;
    b.bounceLead = 12;
    b.bounceDur = 30;
    b.bounceAllowed[3] = 7;
    b.bounceAllowed[44] = 0;
    b.bounceOneChannel = true;
    b.bounceVibratoCC = 1;
    b.bounceBendRange = 12;
    b.bounceCapa = true;
    b.bounceAcordes = false;
    b.equilibrio[0] = -3.25;
    b.equilibrio[49] = 6.5;
    b.equilibrio[134] = 24.0;
    b.equilibrioCC7 = true;
    b.rangos[2] = { 40, 90 };
    b.rangos[10] = { -1, 70 };
    b.eq[5] = { 80.0, 250.0, -2.5, 6000.0, 3.0, 300.0, -1.5, 1.5 };
    b.eq[100] = { 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, -6.0 };
    b.ecualizar = false;
    b.escenarioColocar = true;
    b.escenarioSala = true;
    b.tipoSala = 2;
    b.cantidadSala = 0.75;
    b.perfilLibreria = 1;
    b.adelantar = true;
    b.metricaMezcla = 1;
    b.calendarioMidi = 3;
    // The cast comes before the shift because bit 44 does not fit in an int; the mask sets bits 0,
    // 2, 4, 6, 8 and 44.
    b.partesMidi = (uint64_t (1) << 44) | 0x155;
    b.ajusteFamilias = { -1.5, 0.0, 2.5, -12.0, 12.0 };
    b.corregidaConMezcla = true;
    b.primerPlano = true;
    b.soloCalibradas = true;
    b.topePrimerPlano = 6.0;
    b.ajusteExpresion.assign ((size_t) trackCount, {});
    // The inner lists have four values, one value or none, so their lengths must be stored as
    // well.
    b.ajusteExpresion[7] = { 0.0, 1.25, 0.0, -2.5 };
    b.ajusteExpresion[90] = { 3.0 };
    // NaN marks the tracks without a value, which keeps them apart from track 60 and its real 0.0.
    // NaN is not equal to itself, so such lists cannot be compared directly.
    b.retrasos.assign ((size_t) trackCount, std::numeric_limits<double>::quiet_NaN());
    b.retrasos[1] = 12.5;
    b.retrasos[60] = 0.0;
    b.retrasos[134] = 250.0;
    b.bounceTechs[3][1].note = 24;
    b.bounceTechs[3][3].note = 0;
    b.bounceTechs[8][4].note = 30;
    b.bounceSpans.assign ((size_t) partCount, {});
    b.bounceSpans[3] = { { 0, 2 }, { 4, 4 }, { 4, 1 } };
    b.bounceSpans[8] = { { 2, 5 } };

    // Takes another template index than the plan, so a reader that confused the two forms would be
    // noticed.
    p.formEdit = templateForStyleAt (p.style, 2);
    p.escalasObra = { 0, 2, 12 };
    p.formEditActive = true;

    // The learned style is kept outside p, so it is cleared first; otherwise the result would
    // depend on what ran before. The melody must already be filled.
    resetLearnedStyle();
    learnStyleFromNotes (p.melody.notes, 480);
}
} // namespace cantabel::test
