/*
 * Checks that a project written to a value tree comes back the same, and that readProjectState
 * clamps, drops or replaces stored values that are out of range. Some tests fill a processor with
 * fillRichProject, write it, read it into another and compare; others build a CantabelProject tree
 * by hand with tree and child and look at the members after the read. The keys partesVersion and
 * pasoClaves decide how stored part and track numbers are understood, so a tree that lacks them is
 * read as an older layout. A read changes the processor in place and keeps some settings whose
 * keys are absent, so where one processor is read into repeatedly, the order of the steps matters.
 */
#include "../model/ProjectFixtures.h"
#include "TestSupport.h"
#include "sound/SyntheticBank.h"

#include "form/FormPlanText.h"
#include "harmony/ChordText.h"
#include "model/LegacyLayouts.h"
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "model/StoredLists.h"
#include "model/libbase/StoredValues.h"
#include "model/TechniqueKeys.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace
{
using cantabel::test::fillRichProject;

class ProjectStateTest : public cantabel::test::MessageLoopTest
{
protected:
    // Comparing projects as XML text makes key order, child order and number format count as well
    // as the values.
    juce::String xmlOf (CantabelProcessor& p) { return projectXmlText (writeProjectState (p)); }
};

// A value keeps the type it is given here: 5 goes in as a number and "1e9" as text, so a test
// chooses which form the reader meets. Properties are set in list order, and a key named twice
// keeps the later value.
juce::ValueTree child (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree t (type);
    for (const auto& [key, value] : properties)
        t.setProperty (juce::Identifier (key), value, nullptr);
    return t;
}

// Adds no partesVersion of its own. A test that wants the current part order has to list that key,
// or its lists are read as layout 0.
juce::ValueTree tree (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    return child ("CantabelProject", properties);
}

// Names come in stored order, so comparing two of these lists checks the order of the keys and not
// just their presence.
juce::StringArray propertyNames (const juce::ValueTree& t)
{
    juce::StringArray names;
    for (int i = 0; i < t.getNumProperties(); ++i)
        names.add (t.getPropertyName (i).toString());
    return names;
}
} // namespace

TEST_F (ProjectStateTest, WriteReadWriteGivesTheSameTree)
{
    CantabelProcessor source;
    fillRichProject (source);
    const auto first = xmlOf (source);

    CantabelProcessor copy;
    readProjectState (copy, writeProjectState (source));
    // The copy began as a new processor, so whatever it now shares with the source beyond the
    // defaults came through the tree.
    EXPECT_EQ (xmlOf (copy), first);

    // And the members behind the text came back, not only the text.
    EXPECT_EQ (copy.melody, source.melody);
    EXPECT_EQ (copy.parts, source.parts);
    EXPECT_EQ (copy.partControllers, source.partControllers);
    EXPECT_EQ (copy.importedParts, source.importedParts);
    EXPECT_EQ (copy.bounce, source.bounce);
    EXPECT_EQ (copy.percussionMap, source.percussionMap);
    // Chords are compared with what their own text gives back, not with source.chords, so detail
    // that the text form does not carry cannot fail the test. The edited form in the next line is
    // treated the same way.
    EXPECT_EQ (copy.chords, parseChordList (chordListText (source.chords)));
    EXPECT_EQ (copy.formEdit, formPlanFromText (formPlanToText (source.formEdit)));
    EXPECT_EQ (copy.escalasObra, source.escalasObra);
    EXPECT_TRUE (copy.formEditActive);
    EXPECT_EQ (copy.report, source.report);
    EXPECT_EQ (copy.variations.parts, source.variations.parts);
    EXPECT_EQ (copy.variations.controllers, source.variations.controllers);
    EXPECT_EQ (copy.variations.scores, source.variations.scores);
    EXPECT_EQ (copy.variations.reports, source.variations.reports);
    EXPECT_EQ (copy.variations.snapshots[2].formPlan.name, "Forma 2");
    // The snapshot has its own tempo of 100, apart from the project's 96, so a reader that gave
    // variations the project's tempo would fail here.
    EXPECT_EQ (copy.variations.snapshots[2].tempo, 100);
    EXPECT_FALSE (copy.variations.snapshots[2].timeline.sectionTimes.empty());
    EXPECT_EQ (copy.activeVariation, 1);
    EXPECT_EQ (copy.variations.active, 1);
    EXPECT_EQ (copy.formPlan.name, "Plan de prueba");
    // The bar total has no key of its own in the root. The reader works it out from the form, so
    // this line checks that the timeline was rebuilt and not left at its old state.
    EXPECT_EQ (copy.timeline.totalBars, source.timeline.totalBars);
    EXPECT_EQ (copy.duracionFija, 60);
    EXPECT_EQ (copy.midiInputTrack.load(), 12);
    EXPECT_FLOAT_EQ (copy.sampler.articulation.load(), 0.75f);
    for (int part = 0; part < partCount; ++part)
    {
        // The fixture gives part n the articulation n % 8, so values shifted by one part would
        // show: part 9 has to come back as 1, not 0 or 2.
        EXPECT_EQ (copy.sampler.partArticulation (part), part % 8);
        EXPECT_FLOAT_EQ (copy.sampler.partGain (part), source.sampler.partGain (part));
        EXPECT_EQ (copy.sampler.partLayerProgram (part), source.sampler.partLayerProgram (part));
    }
}

TEST_F (ProjectStateTest, KeysAndChildrenComeInTheirOrder)
{
    CantabelProcessor p;
    fillRichProject (p);
    const auto root = writeProjectState (p);
    // StringArray equality goes position by position. A key added to the writer has to be added
    // here at the same place, and one moved in the writer fails the test even when its value is
    // right.
    const juce::StringArray expected{ "partesVersion",
                                      "mapaPercusion",
                                      "style",
                                      "structure",
                                      "structureName",
                                      "melodiaCompleta",
                                      "textureTarget",
                                      "autoInstruments",
                                      "midiInputTrack",
                                      "reverbMix",
                                      "masterGain",
                                      "articulation",
                                      "report",
                                      "acordes",
                                      "learn",
                                      "useImported",
                                      "tempo",
                                      "formaObra",
                                      "duracionFija",
                                      "formaTempoConstante",
                                      "formaFinal",
                                      "formaObraNombre",
                                      "formaLiteral",
                                      "key",
                                      "fullOrchestra",
                                      "activeVariation",
                                      "banco",
                                      "adaptive",
                                      "bounceSplit",
                                      "bounceLead",
                                      "bounceDur",
                                      "bounceAllowed",
                                      "bounceOneChannel",
                                      "bounceVibratoCC",
                                      "bounceBendRange",
                                      "bounceCapa",
                                      "bounceAcordes",
                                      "equilibrio",
                                      "pasoClaves",
                                      "equilibrioCC7",
                                      "rangos",
                                      "eq",
                                      "ecualizar",
                                      "escenarioColocar",
                                      "escenarioSala",
                                      "tipoSala",
                                      "cantidadSala",
                                      "perfilLibreria",
                                      "adelantar",
                                      "metricaMezcla",
                                      "calendarioMidi",
                                      "partesMidi",
                                      "partesMidiPaso",
                                      "ajusteFamilias",
                                      "corregidaConMezcla",
                                      "primerPlano",
                                      "soloCalibradas",
                                      "topePrimerPlano",
                                      "ajusteExpresion",
                                      "retrasos",
                                      "bounceTechs",
                                      "bounceTechsNota0",
                                      "bounceSpans",
                                      "formEdit",
                                      "escalasObra",
                                      "formEditActive" };
    EXPECT_EQ (propertyNames (root), expected);
    EXPECT_EQ ((int) root["partesVersion"], 6);
    // The fixture uses style 4 and structure 1, so the stored name has to be that template's name
    // and not free text.
    EXPECT_EQ (root["structureName"].toString(), juce::String (templateForStyleAt (4, 1).name));

    juce::StringArray children;
    for (const auto& c : root)
        children.add (c.getType().toString());
    // Ventana is child 0 and Melody child 1, which puts part n at child 2 + n. Later tests reach
    // parts by that sum, so a new child ahead of the parts would break them too.
    juce::StringArray expectedChildren{ "Ventana", "Melody" };
    for (int i = 0; i < partCount; ++i)
        expectedChildren.add ("Part");
    // A CCs node is written just for parts that have controllers. In the fixture those are 1, 5, 9
    // and so on up to 41, eleven nodes for 45 parts, and they follow the whole run of Part nodes.
    for (int i = 0; i < partCount; ++i)
        if (i % 4 == 1)
            expectedChildren.add ("CCs");
    expectedChildren.addArray (
        juce::StringArray{ "Variacion", "Variacion", "Variacion", "ImportedPart", "ImportedPart" });
    EXPECT_EQ (children, expectedChildren);

    EXPECT_EQ (propertyNames (root.getChild (1)),
               (juce::StringArray{ "ppq", "beats", "bars", "scale", "root", "timeNum", "timeDen", "bpm", "notes" }));
    EXPECT_EQ (propertyNames (root.getChild (2)),
               (juce::StringArray{ "index", "name", "preset", "morphB", "presetName", "morphName", "morphMix",
                                   "articulation", "gain", "notes" }));
    // The label is written beside the index; the index is what the trees in the later tests use to
    // name a part.
    EXPECT_EQ (root.getChild (2)["name"].toString(), partLabel (0));

    // The lists in their stored text forms.
    EXPECT_EQ (root["equilibrio"].toString(), "0:-3.25,49:6.50,134:24.00");
    // In a range, -1 marks an open end: part 10 has no lower limit and an upper one of 70. A part
    // with both ends open has no range and is left out of the text.
    EXPECT_EQ (root["rangos"].toString(), "2:40:90,10:-1:70");
    EXPECT_EQ (root["eq"].toString(),
               "5:80.0:250.0:-2.5:6000.0:3.0:1.5:300.0:-1.5,100:0.0:0.0:1.0:0.0:0.0:-6.0:0.0:0.0");
    EXPECT_EQ (root["ajusteExpresion"].toString(), "7:1:1.25,7:3:-2.50,90:0:3.00");
    // Track 60 is written although its delay is 0, because an unset delay is NaN and not 0.
    // Leaving zeros out would turn a chosen zero into an unset value on the next read.
    EXPECT_EQ (root["retrasos"].toString(), "1:12.5,60:0,134:250");
    EXPECT_EQ (root["ajusteFamilias"].toString(), "-1.5,0.0,2.5,-12.0,12.0");
    // The mask has one bit for each of the 45 parts. Bit 44 is the last and lies past 32 bits, so
    // the value travels as unsigned decimal text; 0x155 adds bits 0, 2, 4, 6 and 8.
    EXPECT_EQ (root["partesMidi"].toString(), juce::String ((juce::uint64) ((uint64_t (1) << 44) | 0x155)));
    EXPECT_EQ (root["bounceSpans"].toString(), "3:0:2;3:4:4;3:4:1;8:2:5");
    // Unlike the sparse lists above, this one names parts that hold the default 255 as well.
    EXPECT_TRUE (root["bounceAllowed"].toString().startsWith ("0:255,1:255,2:255,3:7,"));
    // A technique is stored by name, then a tab and its note, with -1 for no note. Because the
    // name is stored, a list in another order can still be matched on reading.
    EXPECT_TRUE (root["bounceTechs"].toString().startsWith ("0:Legato\t-1,Long\t-1,"));
    EXPECT_EQ (root["escalasObra"].toString(), "0,2,12");

    // Without a calibration MIDI the three calibration keys are left out.
    p.bounce.calendarioMidi = -1;
    const auto names = propertyNames (writeProjectState (p));
    // The three keys go together: a mask is of no use without the layout it was made for, so a
    // single one left behind fails this line.
    EXPECT_FALSE (names.contains ("calendarioMidi") || names.contains ("partesMidi") ||
                  names.contains ("partesMidiPaso"));
}

TEST_F (ProjectStateTest, EmptyTreeKeepsSettingsAndEmptiesTheContent)
{
    CantabelProcessor p;
    fillRichProject (p);
    // An invalid ValueTree has no properties and no children, so each lookup in it finds nothing.
    // It stands for a project in which every key is missing.
    readProjectState (p, juce::ValueTree());

    // Members that keep their value when their key is absent.
    EXPECT_EQ (p.style, 4);
    EXPECT_EQ (p.structure, 1);
    EXPECT_EQ (p.tempo, 96);
    EXPECT_EQ (p.key, 9);
    EXPECT_EQ (p.textureTarget, 2);
    EXPECT_FALSE (p.autoInstruments);
    EXPECT_FALSE (p.useImported);
    EXPECT_FALSE (p.fullOrchestra);
    EXPECT_TRUE (p.formEditActive);
    EXPECT_EQ (p.duracionFija, 60);

    // Content and settings that a read always replaces.
    EXPECT_EQ (p.parts, std::vector<NoteList> ((size_t) partCount));
    EXPECT_EQ (p.partControllers, std::vector<ControllerList> ((size_t) partCount));
    EXPECT_EQ (p.melody, Melody{});
    EXPECT_EQ (p.melody.ppq, 480);
    EXPECT_TRUE (p.importedParts.empty());
    EXPECT_EQ (p.variations.size(), 0);
    EXPECT_EQ (p.activeVariation, -1);
    EXPECT_EQ (p.percussionMap, defaultPercussionMap());
    // A missing map is not an unreadable one: the default is used and the flag stays down. The
    // flag is for text that was present but refused.
    EXPECT_FALSE (p.percussionMapUnreadable);
    EXPECT_EQ (p.bounce.bounceAllowed, std::vector<int32_t> ((size_t) partCount, 255));
    EXPECT_EQ (p.bounce.eq, std::vector<TrackEq> ((size_t) trackCount));
    // Unset delays are NaN, and NaN is not equal to itself, so comparing whole vectors would fail
    // even on a correct read. Size and entries are therefore checked apart.
    ASSERT_EQ (p.bounce.retrasos.size(), (size_t) trackCount);
    for (double ms : p.bounce.retrasos)
        EXPECT_TRUE (std::isnan (ms));
    EXPECT_EQ (p.bounce.bounceTechs, defaultTechniqueKeyLists (partCount));
    EXPECT_EQ (p.midiInputTrack.load(), 0);
    EXPECT_TRUE (p.chords.empty());
    EXPECT_TRUE (p.report.empty());
    // The plan is the edited form, which is active.
    EXPECT_EQ (p.formPlan, p.formEdit);
    // The window fields are set on a read even when the Ventana child is missing, whereas tempo or
    // key above keep their last value.
    EXPECT_EQ (p.pestana, 0);
    EXPECT_EQ (p.ancho, 680);
}

TEST_F (ProjectStateTest, PartAndTrackListsOfOlderLayouts)
{
    CantabelProcessor p;

    // Layout 0 (partesVersion absent): a bare list in old part order.
    readProjectState (p, tree ({ { "bounceAllowed", "7, 9" } }));
    EXPECT_EQ (p.bounce.bounceAllowed[0], 7);
    // In the bare form the position is the part number and the space before 9 is passed over. Part
    // 2 lies past the end of the text and gets the default 255.
    EXPECT_EQ (p.bounce.bounceAllowed[1], 9);
    EXPECT_EQ (p.bounce.bounceAllowed[2], 255);

    // Old part 8 of layout 0 is part 24 now.
    readProjectState (p, tree ({ { "bounceAllowed", "8:3" } }));
    EXPECT_EQ (p.bounce.bounceAllowed[24], 3);
    // The old number must not be used as it stands too: the value 3 goes to part 24, and part 8
    // gets the default because nothing in this text maps to it.
    EXPECT_EQ (p.bounce.bounceAllowed[8], 255);

    struct Case
    {
        // A void step means that the key is left out of the tree, which is not the same as storing
        // a value of 0.
        juce::var step;
        int track;
    };
    // A track number is layer * step + part. With step 36, or with none stored, 40 is layer 1 and
    // part 4, which is 45 + 4 = 49 in the current layout. With step 45 the stored 40 is already
    // right and stays.
    for (const auto& c : { Case{ juce::var(), 49 }, Case{ 36, 49 }, Case{ 45, 40 } })
    {
        auto t = tree ({ { "partesVersion", 6 }, { "equilibrio", "40:1.5" } });
        if (!c.step.isVoid())
            t.setProperty ("pasoClaves", c.step, nullptr);
        readProjectState (p, t);
        EXPECT_DOUBLE_EQ (p.bounce.equilibrio[(size_t) c.track], 1.5) << c.step.toString();
    }

    // The old keyswitch table fills techniques the new list leaves unset.
    readProjectState (p, tree ({ { "partesVersion", 6 }, { "bounceKeys", "2:1=30,2=31,9=40;x;50:1=20" } }));
    // Key 1 of the old table is read as normal and key 2 as staccato. The lone x and part 50,
    // which is past the last part, stand in the same text and must not stop part 2 from being
    // read.
    EXPECT_EQ (p.bounce.bounceTechs[2][(size_t) techniqueIndexForName (2, "normal")].note, 30);
    EXPECT_EQ (p.bounce.bounceTechs[2][(size_t) techniqueIndexForName (2, "staccato")].note, 31);
}

TEST_F (ProjectStateTest, ListEntriesAreCheckedOneByOne)
{
    CantabelProcessor p;
    // Adds the current version and step to each tree, so the part and track numbers in the texts
    // below mean what they say. A read replaces these lists whole, so one call leaves nothing
    // behind for the next.
    const auto read = [&] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto t = tree (properties);
        t.setProperty ("partesVersion", 6, nullptr);
        t.setProperty ("pasoClaves", 45, nullptr);
        readProjectState (p, t);
    };

    read ({ { "eq", "3:100:200:1:300:2:3:400:-1,4:100:200:1:300:2:3:400,5:100:200:1:300:2" } });
    EXPECT_DOUBLE_EQ (p.bounce.eq[3].mudDb, -1.0);
    EXPECT_EQ (p.bounce.eq[4], TrackEq{}); // eight pieces
    // The number of pieces decides what is filled. Nine pieces fill the entry; the six of track 5
    // end with brillianceDb and leave the later fields at 0. Eight would give mudHz without mudDb,
    // so track 4 is refused whole.
    EXPECT_DOUBLE_EQ (p.bounce.eq[5].brillianceDb, 2.0);
    EXPECT_EQ (p.bounce.eq[5].gainCompensationDb, 0.0);
    EXPECT_EQ (p.bounce.eq[5].mudHz, 0.0);

    read ({ { "eq", "6:99999:-5:-9:30000:9:99:5000:-7" } });
    // Values past a limit are held at it, not refused. The text order also differs from the member
    // order: the sixth value, 99, is the gain compensation, held to 24 and last in the struct,
    // while 5000 and -7 become mudHz 2000 and mudDb -3.
    EXPECT_EQ (p.bounce.eq[6], (TrackEq{ 2000.0, 0.0, -6.0, 20000.0, 6.0, 2000.0, -3.0, 24.0 }));

    read ({ { "rangos", "25:40:60,3:60:40,4:-1:50,5:200:-9,6:1:2:3,44:10:20" } });
    // The entry for part 25 is well formed and still leaves that part without a range, while part
    // 44, the last one, takes its range below.
    EXPECT_EQ (p.bounce.rangos[25], std::make_pair (-1, -1));
    // 60:40 is upside down, so it is refused and not swapped.
    EXPECT_EQ (p.bounce.rangos[3], std::make_pair (-1, -1));
    EXPECT_EQ (p.bounce.rangos[4], std::make_pair (-1, 50));
    // 200 is held to 127 and -9 to -1. The result is not treated as upside down, since -1 as the
    // upper end means open.
    EXPECT_EQ (p.bounce.rangos[5], std::make_pair (127, -1));
    // One piece too many refuses the entry, even though its first two limits would make a range.
    EXPECT_EQ (p.bounce.rangos[6], std::make_pair (-1, -1));
    EXPECT_EQ (p.bounce.rangos[44], std::make_pair (10, 20));

    read ({ { "bounceTechs", "3:Legato\t20,Legato\t21,Long\t0" }, { "bounceTechsNota0", false } });
    // When a technique is named twice the first entry counts, so 20 stays and 21 is passed over.
    EXPECT_EQ (p.bounce.bounceTechs[3][0].note, 20);
    // Without bounceTechsNota0 a stored 0 is read as no note. The same text with the flag set,
    // next, gives the real note 0.
    EXPECT_EQ (p.bounce.bounceTechs[3][1].note, -1);
    read ({ { "bounceTechs", "3:Legato\t20,Legato\t21,Long\t0" }, { "bounceTechsNota0", true } });
    EXPECT_EQ (p.bounce.bounceTechs[3][1].note, 0);

    // Stored span positions follow the techniques they named.
    read ({ { "bounceTechs", "4:Long\t-1,Legato\t-1" }, { "bounceSpans", "8:0:6;8:1:5;4:9:1;4:2:2;4:5:3;99:1:1" } });
    // Part 8 has no stored technique list, so its numbers are used as they are: 5 names a
    // technique and is kept, while 6 is dropped.
    EXPECT_TRUE (p.bounce.bounceSpans[8] == (std::vector<TechniqueSpan>{ { 1, 5 } }));
    // Technique numbers count from 1 in the stored order, here Long then Legato. Now Legato comes
    // first, so 4:9:1 (Long) becomes { 9, 2 } and 4:2:2 (Legato) becomes { 2, 1 }. 4:5:3 names a
    // third technique that the list lacks and is dropped, and the spans come out sorted by
    // position.
    EXPECT_TRUE (p.bounce.bounceSpans[4] == (std::vector<TechniqueSpan>{ { 2, 1 }, { 9, 2 } }));

    read ({ { "retrasos", "3:300,4:-5,5:nan,6:1:2,7:inf,8:12.5" } });
    // Finite delays are held between 0 and 250, so 300 becomes 250 and -5 becomes 0.
    EXPECT_DOUBLE_EQ (p.bounce.retrasos[3], 250.0);
    EXPECT_DOUBLE_EQ (p.bounce.retrasos[4], 0.0);
    EXPECT_TRUE (std::isnan (p.bounce.retrasos[5]));
    EXPECT_TRUE (std::isnan (p.bounce.retrasos[6]));
    // Infinity is refused and leaves the delay unset; it is not clamped to 250 as a large finite
    // number would be.
    EXPECT_TRUE (std::isnan (p.bounce.retrasos[7]));
    EXPECT_DOUBLE_EQ (p.bounce.retrasos[8], 12.5);

    read ({ { "ajusteFamilias", "20,-20,nan" } });
    // A trim is held within 12 either way. A nan counts as 0, and so do the two values missing
    // from the text, but the entries keep their places.
    EXPECT_EQ (p.bounce.ajusteFamilias, (FamilyTrims{ 12.0, -12.0, 0.0, 0.0, 0.0 }));

    read ({ { "calendarioMidi", 9 }, { "partesMidi", "99999999999999999999999" }, { "partesMidiPaso", 45 } });
    EXPECT_EQ (p.bounce.calendarioMidi, 3);
    // The text is far beyond 64 bits. It ends as a mask with the 45 part bits set and none above
    // them, so a bit number taken from the mask is a valid part.
    EXPECT_EQ (p.bounce.partesMidi, (uint64_t (1) << 45) - 1);
    read ({ { "calendarioMidi", 2 }, { "partesMidi", "5" }, { "partesMidiPaso", 36 } });
    // A mask made for 36 parts names other parts than one for 45, so it is dropped, and
    // calendarioMidi goes back to -1 with it.
    EXPECT_EQ (p.bounce.calendarioMidi, -1);
    EXPECT_EQ (p.bounce.partesMidi, 0u);
    read ({ { "partesMidi", "5" }, { "partesMidiPaso", 45 } }); // a mask without its layout
    EXPECT_EQ (p.bounce.calendarioMidi, -1);
    EXPECT_EQ (p.bounce.partesMidi, 0u);
}

TEST_F (ProjectStateTest, StoredPercussionMapIsTakenOnlyWhole)
{
    const auto mapText = juce::String (percussionMapText (defaultPercussionMap()));
    auto edited = defaultPercussionMap();
    edited.notes[2][3] = 77;
    const auto editedText = juce::String (percussionMapText (edited));
    // The default map gives sixty entries of the form name=note. The variants below each change
    // one thing in this list, so a refusal has a single cause.
    const auto entries = juce::StringArray::fromTokens (mapText, ",", "");
    auto fiftyNine = entries;
    fiftyNine.remove (59);
    auto sixtyOne = entries;
    sixtyOne.add (entries[0]);
    auto badName = entries;
    // The count is still sixty, but one name is unknown, and that is enough to refuse the whole
    // map instead of skipping the entry.
    badName.set (5, "Gong/Golpe directo=60");
    // An entry named twice leaves the one it displaced at the default map's note.
    auto twice = entries;
    twice.set (7, "Snare/Golpe fuerte=70");
    auto twiceMap = defaultPercussionMap();
    twiceMap.notes[1][1] = 70;

    struct Case
    {
        juce::String text;
        int version;
        // Tells a text that was there and refused from no text at all; both give the default map,
        // so the map alone cannot show the difference.
        bool unreadable;
        PercussionMap expected;
    };
    // The edited text passes at version 6 and is refused at version 5, so the version counts as
    // well as the text. A name given twice is let through because there are still sixty entries
    // and each name is known.
    const Case cases[] = {
        { editedText, 6, false, edited },
        { fiftyNine.joinIntoString (","), 6, true, defaultPercussionMap() },
        { sixtyOne.joinIntoString (","), 6, true, defaultPercussionMap() },
        { badName.joinIntoString (","), 6, true, defaultPercussionMap() },
        { editedText, 5, true, defaultPercussionMap() },
        { "", 6, false, defaultPercussionMap() },
        { twice.joinIntoString (","), 6, false, twiceMap },
    };
    CantabelProcessor p;
    for (const auto& c : cases)
    {
        // Starting from the edited map proves that a refused text really brings the default back.
        // Starting from the default, a read that did nothing would pass as well.
        p.percussionMap = edited;
        readProjectState (p, tree ({ { "partesVersion", c.version }, { "mapaPercusion", c.text } }));
        EXPECT_EQ (p.percussionMapUnreadable, c.unreadable) << c.text;
        EXPECT_EQ (p.percussionMap, c.expected) << c.text;
    }
}

TEST_F (ProjectStateTest, FormsVariationsAndPartsAtTheirEdges)
{
    CantabelProcessor p;
    p.duracionFija = 90;
    readProjectState (p, tree ({ { "formaObra", "" }, { "duracionFija", 30 } }));
    EXPECT_EQ (p.duracionFija, 90); // no sections: the key is not read
    // An empty form text leaves the plan to the template of the current style and structure.
    EXPECT_EQ (p.formPlan, templateForStyleAt (p.style, p.structure));
    readProjectState (p, tree ({ { "formaObra", "A|8|0|1|-1|0|0|0|0|0" }, { "duracionFija", 45 } }));
    // With a section present the key is read, but 45 is not taken and ends as 0, where the 60 of
    // the round trip test stayed 60. The 90 from before does not survive either.
    EXPECT_EQ (p.duracionFija, 0);
    EXPECT_EQ (p.formPlan.sections.size(), 1u);

    readProjectState (p, tree ({ { "formEdit", "" }, { "formEditActive", true } }));
    // An edited form with no sections cannot be the active one, so the stored true is overruled.
    EXPECT_FALSE (p.formEditActive);
    // An edited section longer than 64 bars (a long melody's introduction) comes back whole.
    readProjectState (
        p, tree ({ { "formEdit", "Intro|100|0|1|-1|0|0|0|0|0;A|8|0|1|-1|0|0|0|0|0" }, { "formEditActive", true } }));
    ASSERT_EQ (p.formEdit.sections.size(), 2u);
    EXPECT_EQ (p.formEdit.sections[0].bars, 100);
    EXPECT_TRUE (p.formEditActive);

    auto t = tree ({ { "activeVariation", 5 } });
    t.appendChild (child ("Variacion", { { "index", 3 }, { "score", "1,2,3,4,5,6,7,8" } }), nullptr);
    t.appendChild (child ("Variacion", { { "index", 65 } }), nullptr);
    t.appendChild (child ("Variacion", { { "index", 1 }, { "score", "0.5,0.1,0.2,0.3,0.4,0.5,0.6,0.7,nan" } }),
                   nullptr);
    readProjectState (p, t);
    // The highest index taken sets the size: index 3 gives four variations, and 65 is passed over
    // instead of stretching the list. Variations 0 and 2 have no node and only fill the gap.
    ASSERT_EQ (p.variations.size(), 4);
    // A variation that fills a gap still has a list for each part, so it can be indexed like a
    // stored one.
    EXPECT_EQ (p.variations.parts[0].size(), (size_t) partCount);
    // Eight finite numbers are refused for their count. The nine of variation 1 include a nan and
    // are refused whole, so no score is left half filled.
    EXPECT_EQ (p.variations.scores[3], OrchestrationScore{});
    EXPECT_EQ (p.variations.scores[1], OrchestrationScore{});
    // The stored 5 is past the end and is held to the last variation, 3. With two variations below
    // it becomes 1, and a negative number becomes -1, which means none is active.
    EXPECT_EQ (p.activeVariation, 3);

    auto two = tree ({ { "activeVariation", 5 } });
    two.appendChild (child ("Variacion", { { "index", 1 } }), nullptr);
    readProjectState (p, two);
    EXPECT_EQ (p.activeVariation, 1);
    two.setProperty ("activeVariation", -7, nullptr);
    readProjectState (p, two);
    EXPECT_EQ (p.activeVariation, -1);

    // Set before the read so that a Part node without a gain key can be seen to leave the gain
    // alone. The 0.25 in the tree belongs to index 45, one past the last part, and must reach no
    // part.
    p.setPartGainFactor (3, 1.75f);
    auto parts = tree ({});
    parts.appendChild (child ("Part", { { "index", 45 }, { "gain", 0.25 } }), nullptr);
    parts.appendChild (child ("Part", { { "index", 3 }, { "articulation", 99 } }), nullptr);
    auto oldCcs = child ("CCs", { { "index", 2 } });
    oldCcs.appendChild (child ("E", { { "t", 10 }, { "c", 11 }, { "v", 100 } }), nullptr);
    oldCcs.appendChild (child ("E", { { "t", 20 }, { "c", 1 } }), nullptr);
    parts.appendChild (oldCcs, nullptr);
    readProjectState (p, parts);
    EXPECT_FLOAT_EQ (p.sampler.partGain (3), 1.75f);
    // Articulations run from 0 to 7, so 99 is held to 7.
    EXPECT_EQ (p.sampler.partArticulation (3), 7);
    // The older form has one E child per event. The second event has no value and gets 0, and the
    // last field of both is the part number 2, taken from the index of the CCs node.
    EXPECT_TRUE (p.partControllers[2] == (ControllerList{ { 10, 11, 100, 2 }, { 20, 1, 0, 2 } }));
}

TEST_F (ProjectStateTest, HostileValuesAreRefusedOrHeld)
{
    CantabelProcessor p;
    // Differs from the limit of 240 checked below, so a value that was refused and one that was
    // clamped can be told apart.
    p.tempo = 100;
    auto t = tree ({ { "partesVersion", 6 },
                     { "pasoClaves", 1 },
                     { "tempo", "99999999999999999999" },
                     { "key", "-99999999999999999999" },
                     { "reverbMix", "nan" },
                     { "masterGain", "inf" },
                     { "articulation", "-inf" },
                     { "cantidadSala", "1e999" },
                     { "topePrimerPlano", "NaN" },
                     { "style", 2147483647 },
                     { "structure", -2147483647 },
                     { "midiInputTrack", 1000 },
                     // Step 1 would send track 3 to 135 and a huge one past the 32-bit range.
                     { "equilibrio", "3:5,2147483647:5,-1:5,0:5" },
                     { "eq", "999999999999:1:1:1:1:1:1" } });
    auto window = child ("Ventana", { { "aleatoriedad", "nan" }, { "ancho", "1e9" } });
    t.appendChild (window, nullptr);
    readProjectState (p, t);
    // A finite number too large for an integer is held at the nearest limit, even when it comes as
    // text. The key goes the same way in the other direction and ends at -1.
    EXPECT_EQ (p.tempo, 240);
    EXPECT_EQ (p.key, -1);
    // A nan or an infinity has no nearest limit to be held to, so these fields take a fixed
    // fallback value instead.
    EXPECT_FLOAT_EQ (p.sampler.reverbMix.load(), 0.16f);
    EXPECT_FLOAT_EQ (p.sampler.masterGain.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.sampler.articulation.load(), 1.0f);
    EXPECT_DOUBLE_EQ (p.bounce.cantidadSala, 0.5);
    EXPECT_DOUBLE_EQ (p.bounce.topePrimerPlano, 4.0);
    // The largest 32-bit value is held to the last style, 22, and the negative structure to 0.
    // Both are later used to look up a template, so they have to be valid indexes.
    EXPECT_EQ (p.style, 22);
    EXPECT_EQ (p.structure, 0);
    EXPECT_EQ (p.midiInputTrack.load(), 44);
    EXPECT_DOUBLE_EQ (p.aleatoriedad, 0.5);
    EXPECT_EQ (p.ancho, 560); // "1e9" reads as the integer 1, then the clamp
    // With step 1, track 3 is layer 3 and part 0, which is 3 * 45 = 135, one past the last track,
    // 134. Such entries are dropped and not clamped, or their 5 would land on a track that nobody
    // named.
    auto onlyTrackZero = std::vector<double> ((size_t) trackCount, 0.0);
    onlyTrackZero[0] = 5.0;
    EXPECT_EQ (p.bounce.equilibrio, onlyTrackZero);
    // The track number of this entry does not fit in 32 bits. Cut down to that size it could name
    // a real track, so the test asks that no track changed.
    EXPECT_EQ (p.bounce.eq, std::vector<TrackEq> ((size_t) trackCount));
}

TEST_F (ProjectStateTest, ListTextsThatAreNotUtf8AreSplitByTheirBytes)
{
    // A lone byte 0x80 | separator decodes as the separator; a tokenizer that
    // then steps back one character lands before its token.
    const auto bytes = [] (const char* raw) { return juce::String::fromUTF8 (raw, (int) std::strlen (raw)); };
    // Joins the pieces with a bar so that the expected text shows where the splits fell.
    const auto pieces = [] (const juce::String& text, const char* separators, const char* quotes = "")
    { return storedPieces (text, separators, quotes).joinIntoString ("|"); };
    EXPECT_EQ (pieces (bytes ("a\xAC"
                              "b, c"),
                       ","),
               bytes ("a\xAC"
                      "b|c"));
    // The bytes 0xAC and 0xBB stay inside their pieces. The semicolon at the end opens one more
    // piece, which is empty and still counted.
    EXPECT_EQ (pieces (bytes ("\xAC,\xBB;"), ",;"), bytes ("\xAC|\xBB|"));
    // 0xA7 is the quote with its high bit set and must not close the quoted stretch, so the comma
    // inside does not split. The quote marks stay in the piece.
    EXPECT_EQ (pieces (bytes ("'x,\xA7y',z"), ",", "'"), bytes ("'x,\xA7y'|z"));
    // A real two-byte letter is kept whole while the blanks round the pieces are trimmed.
    EXPECT_EQ (pieces (bytes ("Ca\xC3\xB1"
                              "a , voz"),
                       ","),
               bytes ("Ca\xC3\xB1"
                      "a|voz"));
    // A lone lead byte: the framework's walk would step over the bytes it
    // expects after it, the terminator among them.
    EXPECT_EQ (storedPieces (bytes ("\xC0"), ",").size(), 1);
    EXPECT_EQ (storedPieces (bytes ("1,\xE0\x89"), ",")[1].getIntValue(), 0);
    auto truncated = juce::String (percussionMapText (defaultPercussionMap()));
    truncated = truncated.replace ("=41,", bytes ("=\xF9"
                                                  "41,"));
    // Makes sure that the default map did contain "=41,". Without a match the replace would do
    // nothing, and the check below would run on an ordinary map.
    ASSERT_NE (truncated, juce::String (percussionMapText (defaultPercussionMap())));
    PercussionMap read;
    // Whether the damaged text is taken is left open. If it is, each note has to be -1 for none or
    // a MIDI note from 0 to 127.
    if (parsePercussionMapText (truncated, read))
        for (const auto& row : read.notes)
            for (const int note : row)
                EXPECT_TRUE (note >= -1 && note <= 127);

    auto map = defaultPercussionMap();
    // A note set by hand shows afterwards whether a failed parse wrote to the map it was given. It
    // has to leave it as it was.
    map.notes[0][0] = 11;
    EXPECT_FALSE (parsePercussionMapText (bytes ("a\xAC"
                                                 "b"),
                                          map));
    EXPECT_EQ (map.notes[0][0], 11);

    // Every list key of the tree, and those of a variation, with such bytes.
    const char* raw = "3:1\xAC"
                      "4:2\xBB"
                      "5\xBA"
                      "6\x89"
                      "7\x80\xAC,8:1";
    auto t = tree ({ { "partesVersion", 6 },
                     { "pasoClaves", 45 },
                     { "mapaPercusion", bytes ("a\xAC"
                                               "b") } });
    // The same broken text goes to keys with quite different formats, so each splitter meets the
    // bytes, including those for which the text makes no sense at all.
    for (const char* key : { "bounceAllowed", "equilibrio", "rangos", "eq", "ajusteFamilias", "ajusteExpresion",
                             "retrasos", "bounceTechs", "bounceKeys", "bounceSpans", "escalasObra", "formEdit",
                             "formaObra", "acordes", "adaptive", "structureName" })
        t.setProperty (juce::Identifier (key), bytes (raw), nullptr);
    t.appendChild (child ("Variacion", { { "index", 0 }, { "score", bytes (raw) }, { "formaObra", bytes (raw) } }),
                   nullptr);
    CantabelProcessor p;
    readProjectState (p, t);
    EXPECT_TRUE (p.percussionMapUnreadable);
    EXPECT_EQ (p.percussionMap, defaultPercussionMap());
    // What the broken text means is not fixed here. The lists need their full length and finite
    // values, so that the mixer can use them without looking again.
    EXPECT_EQ (p.bounce.equilibrio.size(), (size_t) trackCount);
    for (const double db : p.bounce.equilibrio)
        EXPECT_TRUE (std::isfinite (db));
    for (const double trim : p.bounce.ajusteFamilias)
        EXPECT_TRUE (trim >= -12.0 && trim <= 12.0);
}

TEST (StoredValues, ExponentsBeyondADoubleNeverReachTheFrameworksParser)
{
    // The framework gathers exponent digits in an int, which overflows.
    EXPECT_FALSE (doubleFromStoredText ("1e99999999999").has_value());
    // Leading zeros do not hide the size of an exponent: 99999 is still far beyond a double, so no
    // value comes back.
    EXPECT_FALSE (doubleFromStoredText (" -2.5E+0000099999").has_value());
    // A huge negative exponent is not an error: the number is too small for a double and becomes
    // 0.
    EXPECT_EQ (doubleFromStoredText ("1e-99999999999"), 0.0);
    EXPECT_EQ (doubleFromStoredText ("2.5e3"), 2500.0);
    // The value of the exponent counts and not the number of its digits, so this is 1e2.
    EXPECT_EQ (doubleFromStoredText ("1e0000000000002"), 100.0);
    // This exponent is short enough to gather in an int, but the result would be infinite, which
    // is refused as well.
    EXPECT_FALSE (doubleFromStoredText ("1e999").has_value());
    EXPECT_EQ (doubleFromStoredText ("7"), 7.0);
}

TEST_F (ProjectStateTest, FarExpressionBarsAllocateNothingPastThePiece)
{
    CantabelProcessor p;
    // One entry at the last allowed bar on every track: a few kilobytes of
    // text that would otherwise ask for 135 lists of 100001 values.
    juce::StringArray entries;
    // The step of 45 in the tree keeps these track numbers as they are, so the far bar is asked
    // for on all 135 tracks.
    for (int track = 0; track < trackCount; ++track)
        entries.add (juce::String (track) + ":100000:1.5");
    entries.add ("7:2:-3");
    auto t = tree ({ { "partesVersion", 6 },
                     { "pasoClaves", 45 },
                     { "ajusteExpresion", entries.joinIntoString (",") },
                     { "formaObra", "A|8|0|1|-1|0|0|0|0|0;B|4|0|1|-1|0|0|0|0|0" } });
    readProjectState (p, t);
    // The bar total comes from the two sections, 8 + 4 = 12. The test stops here if it is wrong,
    // because the list lengths below depend on it.
    ASSERT_EQ (p.timeline.totalBars, 12);
    size_t values = 0;
    for (const auto& list : p.bounce.ajusteExpresion)
        values += list.size();
    // Bar 100000 is past bar 12, so the entries there are dropped and their lists stay empty.
    // Track 7 keeps its entry at bar 2 and needs places for bars 0, 1 and 2, which makes three
    // values in the whole project.
    EXPECT_EQ (values, 3u);
    EXPECT_DOUBLE_EQ (p.bounce.ajusteExpresion[7][2], -3.0);
}

TEST_F (ProjectStateTest, DecodedNotesAreHeldToTheirRangesEverywhere)
{
    // Bytes that decode to pitch 200, velocity 255, start -5 and length -1.
    std::string record = { (char) 200,  (char) 255,  (char) 0xFB, (char) 0xFF, (char) 0xFF,
                           (char) 0xFF, (char) 0xFF, (char) 0xFF, (char) 0xFF, (char) 0xFF };
    // One note takes ten bytes: one each for pitch and velocity, then four each for start and
    // length with the low byte first, so that FB FF FF FF is -5.
    const auto text = juce::Base64::toBase64 (record.data(), record.size());
    auto t = tree ({ { "partesVersion", 6 } });
    t.appendChild (child ("ImportedPart", { { "name", "x" }, { "notes", text } }), nullptr);
    auto melody = child ("Melody", { { "notes", text } });
    melody.appendChild (child ("Tema", { { "notes", text } }), nullptr);
    t.appendChild (melody, nullptr);
    t.appendChild (child ("Part", { { "index", 5 }, { "notes", text } }), nullptr);
    auto variation = child ("Variacion", { { "index", 0 } });
    variation.appendChild (child ("VParte", { { "index", 6 }, { "notes", text } }), nullptr);
    t.appendChild (variation, nullptr);

    CantabelProcessor p;
    readProjectState (p, t);
    const Note expected5{ 127, 0, 1, 127, 5, 0 };
    // The same text was stored in five places: an imported part, the melody, a theme, a part and a
    // part of a variation. Checking them in one loop shows that the limits hold whichever path
    // decoded the notes.
    for (const NoteList* list : { &p.importedParts.at (0).notes, &p.melody.notes, &p.melody.themes.at (0), &p.parts[5],
                                  &p.variations.parts.at (0)[6] })
    {
        ASSERT_EQ (list->size(), 1u);
        EXPECT_EQ ((*list)[0].pitch, 127);
        EXPECT_EQ ((*list)[0].velocity, 127);
        EXPECT_EQ ((*list)[0].start, 0);
        // The shortest length is 1, not 0, so a decoded note has an end after its start.
        EXPECT_EQ ((*list)[0].length, 1);
    }
    // The ten bytes carry no part number. It comes from the index of the node that holds the list,
    // here 5 and in the variation 6.
    EXPECT_EQ (p.parts[5][0].part, 5);
    EXPECT_EQ (p.variations.parts[0][6][0].part, 6);
    juce::ignoreUnused (expected5);
}

TEST_F (ProjectStateTest, PresetsWithoutABankSurviveOpeningAndSavingAgain)
{
    CantabelProcessor p;
    p.sampler.installBank (nullptr); // a machine without any bank
    ASSERT_FALSE (p.sampler.hasBank());
    auto t = tree ({ { "partesVersion", 6 }, { "banco", "/no/such/folder/Orquesta.sf2" } });
    t.appendChild (child ("Part", { { "index", 7 },
                                    { "preset", 41 },
                                    { "presetName", "Violas" },
                                    { "morphB", 12 },
                                    { "morphName", "Coro" },
                                    { "morphMix", 0.5 } }),
                   nullptr);
    readProjectState (p, t);
    const auto written = writeProjectState (p);
    // The path is written back although nothing could be loaded from it, so opening and saving on
    // a machine without the bank does not cut the project off from it.
    EXPECT_EQ (written["banco"].toString(), "/no/such/folder/Orquesta.sf2");
    // Ventana and Melody come before the parts. The next line stops the test if that order has
    // changed, since the values after it would belong to another part.
    const auto part = written.getChild (2 + 7);
    ASSERT_EQ ((int) part["index"], 7);
    // No bank is there to check 41 against, so the number and its name are carried through as
    // stored.
    EXPECT_EQ ((int) part["preset"], 41);
    EXPECT_EQ (part["presetName"].toString(), "Violas");
    EXPECT_EQ ((int) part["morphB"], 12);
    EXPECT_EQ (part["morphName"].toString(), "Coro");

    // With a bank the stored name finds its preset and the bank's names are written.
    CantabelProcessor withBank;
    withBank.sampler.installBank (cantabel::test::makeSineBank (8));
    auto named = tree ({ { "partesVersion", 6 }, { "banco", "relative/bank.sf2" } });
    named.appendChild (child ("Part", { { "index", 7 }, { "preset", 41 }, { "presetName", "Preset 5" } }), nullptr);
    named.appendChild (child ("Part", { { "index", 8 }, { "preset", 3 }, { "presetName", "Nada" } }), nullptr);
    readProjectState (withBank, named);
    // The name wins over the number: "Preset 5" is found in the bank and gives program 5, although
    // 41 was stored beside it.
    EXPECT_EQ (withBank.sampler.partProgram (7), 5);
    // "Nada" is not in the bank, so the stored number 3 is used.
    EXPECT_EQ (withBank.sampler.partProgram (8), 3);
    const auto again = writeProjectState (withBank);
    // The relative path in the tree was not loaded, and what is written is the path of the bank in
    // use.
    EXPECT_EQ (again["banco"].toString(), "/virtual/sines.sf2");
    EXPECT_EQ (again.getChild (2 + 7)["presetName"].toString(), "Preset 5");
}

// A render tool keeps the bank it was given: a project naming another bank
// on disk neither reads it nor keeps presets chosen from it, and one naming
// no other bank keeps its presets.
TEST_F (ProjectStateTest, AKeptBankStaysAndPlaysItsOwnPresets)
{
    // The file exists and its path is absolute, so nothing but bankToKeep stands between it and
    // the bank reader.
    const auto other = cantabel::test::IsolatedHome::home().getChildFile ("otro.sf2");
    ASSERT_TRUE (other.replaceWithText ("no es un banco"));
    // Shows which program part 7 has with this bank before any project is read, the value expected
    // when the stored preset is passed over.
    CantabelProcessor reference;
    const std::shared_ptr<const tembrel::SF2File> sines = cantabel::test::makeSineBank (8);
    reference.sampler.useSoundBank (sines, "/virtual/sines.sf2", true);
    // One step on from that program, round the eight presets, so the stored preset and the one in
    // place always differ and the last check can tell them apart.
    const int stored = (reference.sampler.partProgram (7) + 1) % 8;

    for (const bool namesOther : { true, false })
    {
        CantabelProcessor p;
        p.sampler.useSoundBank (sines, "/virtual/sines.sf2", true);
        p.bankToKeep = "/virtual/sines.sf2";
        const auto status = p.sampler.statusText();
        auto t = tree ({ { "partesVersion", 6 },
                         { "banco", namesOther ? other.getFullPathName() : juce::String ("/virtual/sines.sf2") },
                         { "tempo", 77 } });
        t.appendChild (child ("Part", { { "index", 7 }, { "preset", stored } }), nullptr);
        readProjectState (p, t);
        EXPECT_EQ (p.sampler.currentBank(), sines) << namesOther;
        // A failed load would leave its reason in the status, so an unchanged text shows that the
        // other file was not even tried.
        EXPECT_EQ (p.sampler.statusText(), status) << namesOther;
        EXPECT_EQ (p.tempo, 77) << namesOther;
        // A preset number means something only in the bank it was chosen from. With another bank
        // named it is dropped; with the kept bank named it is used.
        EXPECT_EQ (p.sampler.partProgram (7), namesOther ? reference.sampler.partProgram (7) : stored);
    }
}

TEST_F (ProjectStateTest, BankPathMustNameAFileOrFolder)
{
    CantabelProcessor p;
    // Devices and relative paths are never handed to the bank reader, which
    // would block on a pipe or read /dev/zero forever; a refused load would
    // leave its reason in the sampler's status.
    const auto bank = currentBankPath (p.sampler);
    const auto status = p.sampler.statusText();
    for (const char* path : { "/dev/zero", "/dev/null", "Orquesta.sf2", "/no/such/bank.sf2" })
    {
        readProjectState (p, tree ({ { "partesVersion", 6 }, { "banco", path } }));
        EXPECT_EQ (currentBankPath (p.sampler), bank) << path;
        // The bank alone would not prove much, since a failed load keeps it too. The unchanged
        // status shows that the path was turned down before any reading.
        EXPECT_EQ (p.sampler.statusText(), status) << path;
    }
    // A real file is handed over; this one is no bank, so the bank stays.
    const auto notABank = cantabel::test::IsolatedHome::home().getChildFile ("nota.sf2");
    ASSERT_TRUE (notABank.replaceWithText ("no es un banco"));
    // Named through "~" (the framework's home folder) or steps, it is not.
    for (const auto& path :
         { juce::String ("~/nota.sf2"), notABank.getParentDirectory().getFullPathName() + "/./nota.sf2",
           notABank.getParentDirectory().getFullPathName() + "/x/../nota.sf2" })
    {
        readProjectState (p, tree ({ { "partesVersion", 6 }, { "banco", path } }));
        EXPECT_EQ (currentBankPath (p.sampler), bank) << path;
        EXPECT_EQ (p.sampler.statusText(), status) << path;
    }
    readProjectState (p, tree ({ { "partesVersion", 6 }, { "banco", notABank.getFullPathName() } }));
    EXPECT_EQ (currentBankPath (p.sampler), bank);
    // The status changes here, which shows that the file was opened and refused, and that the
    // equal texts above do mean no attempt was made.
    EXPECT_NE (p.sampler.statusText(), status);

    // A bank folder as large as the machine is searched only so far: the
    // bank reads as unreadable and the project around it as ever.
    cantabel::test::finishesWithin (
        60, "a bank folder of /",
        [&] {
            readProjectState (p, tree ({ { "partesVersion", 6 }, { "banco", "/" }, { "tempo", 77 } }));
        });
    EXPECT_EQ (currentBankPath (p.sampler), bank);
    EXPECT_EQ (p.sampler.statusText(), "La carpeta tiene demasiados archivos o niveles para leerla como banco.");
    // A bank that cannot be read does not stop the rest of the project from being read.
    EXPECT_EQ (p.tempo, 77);
}

TEST_F (ProjectStateTest, ThemesOfAMelodyWithoutNotesComeBackAsThemes)
{
    CantabelProcessor source;
    cantabel::test::Counter c;
    // One theme has six notes and the other none, so the empty theme has to keep its place in the
    // list as well.
    source.melody.themes = { cantabel::test::someNotes (c, 6, 0), {} };
    // Reading a project without a stored form takes the plan from this template. The source needs
    // the same plan, or the two texts would differ for a reason that has nothing to do with
    // themes.
    source.formPlan = templateForStyleAt (source.style, source.structure);
    const auto first = xmlOf (source);

    CantabelProcessor copy;
    readProjectState (copy, writeProjectState (source));
    // With no notes stored, the children of the Melody node must not be mistaken for the notes of
    // the melody.
    EXPECT_TRUE (copy.melody.notes.empty());
    EXPECT_EQ (copy.melody.themes, source.melody.themes);
    EXPECT_EQ (xmlOf (copy), first);

    // The old node-per-note form still reads its children as notes.
    auto old = tree ({});
    auto melody = child ("Melody", {});
    melody.appendChild (child ("N", { { "p", 64 }, { "s", 0 }, { "d", 240 }, { "v", 80 } }), nullptr);
    old.appendChild (melody, nullptr);
    // The copy still holds two themes from the read before, so the empty list at the end also
    // shows that a read replaces themes.
    readProjectState (copy, old);
    ASSERT_EQ (copy.melody.notes.size(), 1u);
    EXPECT_EQ (copy.melody.notes[0].pitch, 64);
    EXPECT_TRUE (copy.melody.themes.empty());
}

// The long/short split reads the notes' articulation codes: they travel in
// their own attribute beside each list, which older files lack and older
// readers pass over.
TEST_F (ProjectStateTest, ArticulationCodesComeBackBesideEveryNoteList)
{
    CantabelProcessor source;
    fillRichProject (source);
    // Codes run from 0 to 7 and start again. The first note has 0, so a list needs at least two
    // notes before it has a code worth storing.
    const auto mark = [] (NoteList& notes)
    {
        for (size_t i = 0; i < notes.size(); ++i)
            notes[i].articulation = (uint8_t) (i % 8);
    };
    // Odd parts are left without codes, which gives both kinds of list in one project: those that
    // need the attribute and those that must not get it.
    for (int part = 0; part < partCount; part += 2)
        mark (source.parts[(size_t) part]);
    mark (source.melody.notes);
    mark (source.melody.themes[0]);
    ASSERT_GT (source.variations.parts.size(), 2u);
    for (auto& part : source.variations.parts[0])
        mark (part);
    // The active variation is written from the processor's own parts.
    source.variations.parts[(size_t) source.activeVariation] = source.parts;

    const auto written = writeProjectState (source);
    // After "Ventana" and "Melody" come the 45 parts.
    const auto partNode = [] (const juce::ValueTree& t, int part) { return t.getChild (2 + part); };
    ASSERT_TRUE (partNode (written, 1).hasType ("Part"));
    ASSERT_EQ ((int) partNode (written, 1).getProperty ("index"), 1);
    EXPECT_TRUE (partNode (written, 0).hasProperty ("articulaciones"));
    // A list without codes is written as before.
    EXPECT_FALSE (partNode (written, 1).hasProperty ("articulaciones"));
    // Child 1 of the melody is its second theme, which was not marked. The attribute belongs to
    // one list and is not set for the melody as a whole.
    EXPECT_FALSE (written.getChildWithName ("Melody").getChild (1).hasProperty ("articulaciones"));

    CantabelProcessor copy;
    readProjectState (copy, written);
    EXPECT_EQ (copy.parts, source.parts);
    EXPECT_EQ (copy.melody, source.melody);
    EXPECT_EQ (copy.variations.parts, source.variations.parts);
    // Writing the copy again gives the same text, so lists without codes did not gain an attribute
    // on the way.
    EXPECT_EQ (xmlOf (copy), projectXmlText (written));

    // An older file: the same notes, every code 0.
    const auto stripped = [] (juce::ValueTree t)
    {
        // The function calls itself for the children, so it needs a name it can capture, which a
        // plain lambda does not have. Parts, themes and variations lie at different depths and are
        // reached this way.
        std::function<void (juce::ValueTree)> strip = [&strip] (juce::ValueTree node)
        {
            node.removeProperty ("articulaciones", nullptr);
            for (auto c : node)
                strip (c);
        };
        strip (t);
        return t;
    };
    CantabelProcessor old;
    readProjectState (old, stripped (written.createCopy()));
    // Takes its lists by value, so the source keeps its codes and can be used for the next
    // comparison.
    const auto zeroed = [] (std::vector<NoteList> parts)
    {
        for (auto& part : parts)
            for (auto& n : part)
                n.articulation = 0;
        return parts;
    };
    EXPECT_EQ (old.parts, zeroed (source.parts));
    // The helper works on a list of note lists, so the melody goes in as a list of one and is
    // taken out again at index 0.
    EXPECT_EQ (old.melody.notes, zeroed ({ source.melody.notes })[0]);
}
