/*
 * Turns the processor's state into a ValueTree that readProjectState can load again, holding the
 * state lock throughout. Helpers encode lists as delimited text and mostly leave out entries equal
 * to the reader's default; others build the child nodes for the window, melody, parts, controllers
 * and variations. Keys, separators and the order of values form a contract with the reader, so a
 * change here needs a matching one there. Part and track numbers are written in the current
 * layout, together with the version and step that say so.
 */
#include "model/ProjectState.h"

#include "form/FormPlanText.h"
#include "form/FormTemplates.h"
#include "form/LearnedStyle.h"
#include "harmony/ChordText.h"
#include "model/ExtensionProducto.h"
#include "model/StoredLists.h"
#include "model/libbase/Utf8Text.h"
#include "orchestration/pipeline/GenerationSnapshot.h"
#include "processor/CantabelProcessor.h"

#include <cmath>

namespace
{
juce::String fixed (double value, int decimals)
{
    return juce::String (value, decimals);
}

// The framework's own short form of a double: 12.5, 100.
juce::String generalForm (double value)
{
    return juce::String (value);
}

// The null undo manager keeps these writes out of any undo history.
void set (juce::ValueTree& tree, const char* key, const juce::var& value)
{
    tree.setProperty (juce::Identifier (key), value, nullptr);
}

juce::String joined (const juce::StringArray& entries, const char* separator)
{
    return entries.joinIntoString (separator);
}

// Writes each part, with 255 where the vector is too short. The colon in the first entry is how
// the reader recognises this keyed form.
juce::String bounceAllowedText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (int p = 0; p < partCount; ++p)
        entries.add (juce::String (p) + ":" +
                     juce::String ((size_t) p < b.bounceAllowed.size() ? b.bounceAllowed[(size_t) p] : 255));
    return joined (entries, ",");
}

// Tracks at exactly 0 are left out because the reader starts from 0. Track 12 at -3.5 is written
// as "12:-3.50".
juce::String equilibrioText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (size_t t = 0; t < b.equilibrio.size(); ++t)
        if (b.equilibrio[t] != 0.0)
            entries.add (juce::String ((int) t) + ":" + fixed (b.equilibrio[t], 2));
    return joined (entries, ",");
}

// A part is written when either end is set, with -1 for an open end. Parts open at both ends are
// left out, which is what the reader assumes for them.
juce::String rangosText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (size_t p = 0; p < b.rangos.size(); ++p)
        if (b.rangos[p].first >= 0 || b.rangos[p].second >= 0)
            entries.add (juce::String ((int) p) + ":" + juce::String (b.rangos[p].first) + ":" +
                         juce::String (b.rangos[p].second));
    return joined (entries, ",");
}

juce::String eqText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (size_t t = 0; t < b.eq.size(); ++t)
    {
        const auto& e = b.eq[t];
        // The frequencies are not part of this test: a body or brilliance frequency without gain
        // does not cause an entry. A track that is left out reads back as a default TrackEq.
        if (e.highPassHz == 0.0 && e.bodyDb == 0.0 && e.brillianceDb == 0.0 && e.mudDb == 0.0)
            continue;
        juce::StringArray pieces;
        pieces.add (juce::String ((int) t));
        // With the track in front this makes nine pieces, the longest form readEq accepts. It
        // assigns them by position, so the order here must match its indexes 1 to 8.
        for (double v : { e.highPassHz, e.bodyHz, e.bodyDb, e.brillianceHz, e.brillianceDb, e.gainCompensationDb,
                          e.mudHz, e.mudDb })
            pieces.add (fixed (v, 1));
        entries.add (joined (pieces, ":"));
    }
    return joined (entries, ",");
}

// Zeros are written too, since the reader tells the families apart by position alone.
juce::String familyTrimsText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (double v : b.ajusteFamilias)
        entries.add (fixed (v, 1));
    return joined (entries, ",");
}

// Writes only the bars with an adjustment, as "track:bar:value". The reader fills the gaps with
// 0.0, so values survive but trailing zeros in a list do not.
juce::String expressionText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (size_t t = 0; t < b.ajusteExpresion.size(); ++t)
        for (size_t bar = 0; bar < b.ajusteExpresion[t].size(); ++bar)
            if (b.ajusteExpresion[t][bar] != 0.0)
                entries.add (juce::String ((int) t) + ":" + juce::String ((int) bar) + ":" +
                             fixed (b.ajusteExpresion[t][bar], 2));
    return joined (entries, ",");
}

juce::String retrasosText (const BounceSettings& b)
{
    juce::StringArray entries;
    // NaN means that no delay is set and is left out. A delay of 0 is written, because it is a
    // real choice.
    for (size_t t = 0; t < b.retrasos.size(); ++t)
        if (!std::isnan (b.retrasos[t]))
            entries.add (juce::String ((int) t) + ":" + generalForm (b.retrasos[t]));
    return joined (entries, ",");
}

// Writes the techniques of each part as name, tab and note, in list order. Keys without a note are
// kept in the list, because spansText refers to techniques by their position in it.
juce::String techniquesText (const BounceSettings& b)
{
    juce::StringArray groups;
    for (size_t p = 0; p < b.bounceTechs.size(); ++p)
    {
        if (b.bounceTechs[p].empty())
            continue;
        juce::StringArray entries;
        for (const auto& key : b.bounceTechs[p])
        {
            // The group and entry separators may not appear inside a name.
            const auto name = utf8Text (key.name).replaceCharacter (';', ',').replaceCharacter ('\t', ' ');
            // A note of -1 is written as it is; on reading it falls below the lowest accepted
            // note, so the key remains unset.
            entries.add (name + "\t" + juce::String (key.note));
        }
        groups.add (juce::String ((int) p) + ":" + joined (entries, ","));
    }
    return joined (groups, ";");
}

// Writes "part:bar:technique", where the technique counts from 1 within the part's list in
// techniquesText. Spans with technique 0 or less are dropped, and the reader would refuse them
// anyway.
juce::String spansText (const BounceSettings& b)
{
    juce::StringArray entries;
    for (size_t p = 0; p < b.bounceSpans.size(); ++p)
        for (const auto& span : b.bounceSpans[p])
            if (span.technique > 0)
                entries.add (juce::String ((int) p) + ":" + juce::String (span.bar) + ":" +
                             juce::String (span.technique));
    return joined (entries, ";");
}

juce::String scalesText (const std::vector<int>& scales)
{
    juce::StringArray entries;
    for (int s : scales)
        entries.add (juce::String (s));
    return joined (entries, ",");
}

// Nine values in a fixed order that readVariation assigns by position. It ignores a list of any
// other length, so adding a criterion here alone would lose all the scores on reading.
juce::String scoreText (const OrchestrationScore& s)
{
    juce::StringArray entries;
    for (double v : { s.total, s.claridad, s.densidad, s.registerBalance, s.cobertura, s.articulacion, s.desarrollo,
                      s.polifonia, s.familias })
        entries.add (fixed (v, 6));
    return joined (entries, ",");
}

void addNotes (juce::ValueTree& node, const NoteList& notes)
{
    // An empty list leaves the key out altogether. Readers therefore have to take a missing
    // "notes" as either an empty list or the old form with one child per note.
    if (notes.empty())
        return;
    set (node, "notes", noteListText (notes));
    // Stored only when there is something to say; without the key the reader applies no codes.
    if (const auto codes = noteArticulationsText (notes); codes.isNotEmpty())
        set (node, "articulaciones", codes);
}

// One child per part with events: "CCs" at the top, "VCC" in a variation.
void addControllerNodes (juce::ValueTree& owner, const char* type, const std::vector<ControllerList>& lists)
{
    for (size_t part = 0; part < lists.size() && part < (size_t) partCount; ++part)
    {
        // Parts without events get no node; the reader has already given them an empty list.
        if (lists[part].empty())
            continue;
        juce::ValueTree node (type);
        set (node, "index", (int) part);
        set (node, "data", encodeControllerEvents (lists[part]));
        owner.appendChild (node, nullptr);
    }
}

juce::ValueTree windowNode (const CantabelProcessor& p)
{
    juce::ValueTree w ("Ventana");
    set (w, "pestana", p.pestana);
    set (w, "ancho", p.ancho);
    set (w, "alto", p.alto);
    set (w, "pista", p.pista);
    set (w, "parteBounce", p.parteBounce);
    set (w, "tonica", p.tonica);
    set (w, "escala", p.escala);
    set (w, "frase", p.frase);
    set (w, "densidad", p.densidad);
    set (w, "aleatoriedad", p.aleatoriedad);
    set (w, "pasosSaltos", p.pasosSaltos);
    return w;
}

// Stores the melody's header as properties, its notes as encoded text and each theme as a child
// node.
juce::ValueTree melodyNode (const Melody& m)
{
    juce::ValueTree node ("Melody");
    set (node, "ppq", m.ppq);
    set (node, "beats", m.beats);
    set (node, "bars", m.bars);
    set (node, "scale", m.scale);
    set (node, "root", m.root);
    set (node, "timeNum", m.timeNum);
    set (node, "timeDen", m.timeDen);
    set (node, "bpm", m.bpm);
    addNotes (node, m.notes);
    // Each theme gets a node even when it has no notes, so the count and order of the themes
    // survive a round trip.
    for (const auto& theme : m.themes)
    {
        juce::ValueTree t ("Tema");
        addNotes (t, theme);
        node.appendChild (t, nullptr);
    }
    return node;
}

// Describes one part from what the sampler holds and the notes the processor keeps. A negative
// layer means that no second sound is set, and its name is then left empty.
juce::ValueTree partNode (const CantabelProcessor& p, int part)
{
    const auto& sampler = p.sampler;
    juce::ValueTree node ("Part");
    const int layer = sampler.partLayerProgram (part);
    int preset = sampler.partProgram (part);
    juce::String presetName = sampler.presetName (preset);
    juce::String morphName = layer >= 0 ? sampler.presetName (layer) : juce::String();

    // Without a bank the sampler cannot hold a preset: write back what the
    // project was opened with.
    const auto& kept = p.unloadedInstruments[(size_t) part];
    // Both conditions are needed: once a bank is loaded the sampler's own presets count, even if
    // kept values are still around.
    if (kept.kept && !sampler.hasBank())
    {
        preset = kept.preset;
        presetName = kept.presetName;
        // The name is restored only while the sampler still reports a layer; otherwise an old name
        // would be stored beside a negative number.
        morphName = layer >= 0 ? kept.morphName : juce::String();
    }

    set (node, "index", part);
    // The label is not used when reading; readPart finds the part by "index".
    set (node, "name", partLabel (part));
    set (node, "preset", preset);
    set (node, "morphB", layer);
    set (node, "presetName", presetName);
    set (node, "morphName", morphName);
    set (node, "morphMix", (double) sampler.partLayerMix (part));
    set (node, "articulation", sampler.partArticulation (part));
    set (node, "gain", (double) sampler.partGain (part));
    // The note vector may be shorter than the part count, in which case the node is written
    // without notes.
    if ((size_t) part < p.parts.size())
        addNotes (node, p.parts[(size_t) part]);
    return node;
}

// Writes one variation, taking its form, tempo and chords from the live processor if it is the
// active one and from its stored snapshot otherwise. The caller must pass an index below the size
// of the variation's parts vector, which is read without a check; the other vectors are tested
// first.
juce::ValueTree variationNode (CantabelProcessor& p, int v)
{
    const auto& vs = p.variations;
    const auto i = (size_t) v;
    juce::ValueTree node ("Variacion");
    set (node, "index", v);
    if (i < vs.reports.size())
        set (node, "report", vs.reports[i]);
    if (i < vs.scores.size())
        set (node, "score", scoreText (vs.scores[i]));

    // The active variation is the processor's own state; the others are
    // read where they are kept.
    GenerationSnapshot active;
    // Points either at the local copy or into the stored set, and avoids copying a stored
    // snapshot. The local is declared outside the branch so that it outlives it.
    const GenerationSnapshot* found = nullptr;
    if (v == p.activeVariation)
    {
        active = snapshotGeneration (p);
        found = &active;
    }
    else if (i < vs.snapshots.size())
    {
        found = &vs.snapshots[i];
    }
    // A form without sections would be ignored on reading, so tempo and chords, which belong to
    // it, are left out too.
    if (found != nullptr && !found->formPlan.sections.empty())
    {
        const auto& snapshot = *found;
        set (node, "formaObra", utf8Text (formPlanToText (snapshot.formPlan)));
        set (node, "formaTempoConstante", snapshot.formPlan.fixedTempo);
        set (node, "formaFinal", snapshot.formPlan.endingKind);
        set (node, "formaObraNombre", utf8Text (snapshot.formPlan.name));
        set (node, "tempo", snapshot.tempo);
        set (node, "acordes", utf8Text (chordListText (snapshot.chords)));
    }

    const auto& parts = vs.parts[i];
    for (size_t part = 0; part < parts.size() && part < (size_t) partCount; ++part)
    {
        if (parts[part].empty())
            continue;
        juce::ValueTree vp ("VParte");
        set (vp, "index", (int) part);
        addNotes (vp, parts[part]);
        node.appendChild (vp, nullptr);
    }
    if (i < vs.controllers.size())
        addControllerNodes (node, "VCC", vs.controllers[i]);
    return node;
}
} // namespace

// Gives an empty string when no bank is loaded. The reader uses the same function to tell whether
// a project names another bank.
juce::String currentBankPath (const MultiSampler& sampler)
{
    const auto bank = sampler.currentBank();
    return bank != nullptr ? bank->path : juce::String();
}

// Builds the whole tree under the lock, so a project being read on another thread cannot be saved
// half-filled. Settings go in as properties of the root, larger pieces as children.
juce::ValueTree writeProjectState (CantabelProcessor& p)
{
    const StateLock::Scoped sl (p.stateLock);
    const auto& b = p.bounce;

    juce::ValueTree root ("CantabelProject");
    // Marks the part numbers in this tree as current, so that PartMap returns them unchanged on
    // reading.
    set (root, "partesVersion", currentPartsLayout);
    set (root, "mapaPercusion", utf8Text (percussionMapText (p.percussionMap)));
    set (root, "style", p.style);
    set (root, "structure", p.structure);
    // The name goes beside the index, and the reader hands both to resolveTemplateIndex to find
    // the template again.
    set (root, "structureName", utf8Text (templateForStyleAt (p.style, p.structure).name));
    set (root, "melodiaCompleta", p.melodiaCompleta);
    set (root, "textureTarget", p.textureTarget);
    set (root, "autoInstruments", p.autoInstruments);
    set (root, "midiInputTrack", p.midiInputTrack.load());
    set (root, "reverbMix", (double) p.sampler.reverbMix.load());
    set (root, "masterGain", (double) p.sampler.masterGain.load());
    set (root, "articulation", (double) p.sampler.articulation.load());
    set (root, "report", utf8Text (p.report));
    set (root, "acordes", utf8Text (chordListText (p.chords)));
    set (root, "learn", p.learn);
    set (root, "useImported", p.useImported);
    set (root, "tempo", p.tempo);
    set (root, "formaObra", utf8Text (formPlanToText (p.formPlan)));
    set (root, "duracionFija", p.duracionFija);
    set (root, "formaTempoConstante", p.formPlan.fixedTempo);
    set (root, "formaFinal", p.formPlan.endingKind);
    set (root, "formaObraNombre", utf8Text (p.formPlan.name));
    set (root, "formaLiteral", p.formPlan.literal);
    set (root, "key", p.key);
    set (root, "fullOrchestra", p.fullOrchestra);
    set (root, "activeVariation", p.activeVariation);
    const auto bank = currentBankPath (p.sampler);
    // Without a loaded bank this writes the path the project was opened with, so saving does not
    // forget which bank it needs.
    set (root, "banco", bank.isNotEmpty() ? bank : p.unloadedBankPath);

    root.appendChild (windowNode (p), nullptr);

    set (root, "adaptive", utf8Text (saveLearnedStyle()));
    set (root, "bounceSplit", b.bounceSplit);
    set (root, "bounceLead", b.bounceLead);
    set (root, "bounceDur", b.bounceDur);
    set (root, "bounceAllowed", bounceAllowedText (b));
    set (root, "bounceOneChannel", b.bounceOneChannel);
    set (root, "bounceVibratoCC", b.bounceVibratoCC);
    set (root, "bounceBendRange", b.bounceBendRange);
    set (root, "bounceCapa", b.bounceCapa);
    set (root, "bounceAcordes", b.bounceAcordes);
    set (root, "equilibrio", equilibrioText (b));
    // The reader needs this step to interpret the track numbers in equilibrio, eq, ajusteExpresion
    // and retrasos.
    set (root, "pasoClaves", currentTrackStep);

    set (root, "equilibrioCC7", b.equilibrioCC7);
    set (root, "rangos", rangosText (b));
    set (root, "eq", eqText (b));
    set (root, "ecualizar", b.ecualizar);
    set (root, "escenarioColocar", b.escenarioColocar);
    set (root, "escenarioSala", b.escenarioSala);
    set (root, "tipoSala", b.tipoSala);
    set (root, "cantidadSala", b.cantidadSala);
    set (root, "perfilLibreria", b.perfilLibreria);
    set (root, "adelantar", b.adelantar);
    set (root, "metricaMezcla", b.metricaMezcla);
    // The three keys go together: the reader ignores the layout and the mask unless the step
    // beside them matches its own.
    if (b.calendarioMidi >= 0)
    {
        set (root, "calendarioMidi", b.calendarioMidi);
        // Written as decimal text, which carries the full unsigned 64-bit range; the reader parses
        // it back as unsigned.
        set (root, "partesMidi", juce::String ((juce::uint64) b.partesMidi));
        set (root, "partesMidiPaso", currentTrackStep);
    }
    set (root, "ajusteFamilias", familyTrimsText (b));
    set (root, "corregidaConMezcla", b.corregidaConMezcla);
    set (root, "primerPlano", b.primerPlano);
    set (root, "soloCalibradas", b.soloCalibradas);
    set (root, "topePrimerPlano", b.topePrimerPlano);
    set (root, "ajusteExpresion", expressionText (b));
    set (root, "retrasos", retrasosText (b));

    set (root, "bounceTechs", techniquesText (b));
    // Tells the reader that a note 0 in bounceTechs is a real key. Without it, 0 would be dropped
    // as not set.
    set (root, "bounceTechsNota0", true);
    set (root, "bounceSpans", spansText (b));
    set (root, "formEdit", utf8Text (formPlanToText (p.formEdit)));
    set (root, "escalasObra", scalesText (p.escalasObra));
    set (root, "formEditActive", p.formEditActive);

    root.appendChild (melodyNode (p.melody), nullptr);
    // Each part gets a node even without notes, because the node also carries its preset, mix,
    // articulation and gain.
    for (int part = 0; part < partCount; ++part)
        root.appendChild (partNode (p, part), nullptr);
    addControllerNodes (root, "CCs", p.partControllers);
    // The stored index is the position in the set, so the number in activeVariation still points
    // at the same variation after reading.
    for (int v = 0; v < (int) p.variations.parts.size(); ++v)
        root.appendChild (variationNode (p, v), nullptr);
    for (const auto& imported : p.importedParts)
    {
        juce::ValueTree node ("ImportedPart");
        set (node, "name", utf8Text (imported.name));
        set (node, "drum", imported.drum);
        addNotes (node, imported.notes);
        root.appendChild (node, nullptr);
    }

    // Called last, when the root already holds the project's own properties and children.
    if (p.productExtension != nullptr)
        p.productExtension->writeState (root);
    return root;
}
