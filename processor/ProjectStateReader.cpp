/*
 * Rebuilds the processor's state from a stored ValueTree while holding the state lock. Small
 * parsers split delimited text into entries, drop or clamp what is out of range, and renumber part
 * and track keys from older layouts before indexing any table. The order matters: the sound bank
 * comes before the presets that are resolved against it, and tempo, key, melody and form come
 * before the section timeline, which in turn limits the per-bar expression values. Variations are
 * read in a second pass because their timelines use the melody and tempo of the project. Many
 * readers first reset their target, so a missing key gives a known default instead of a leftover
 * from the previous project.
 */
#include "model/ProjectState.h"

#include "balance/StagePublishing.h"
#include "processor/EditedForm.h"
#include "form/FormPlanText.h"
#include "form/FormTemplates.h"
#include "form/LearnedStyle.h"
#include "form/ScaleType.h"
#include "harmony/ChordText.h"
#include "model/ExtensionProducto.h"
#include "model/LegacyLayouts.h"
#include "model/libsound/OutsidePath.h"
#include "model/StoredLists.h"
#include "model/libbase/StoredValues.h"
#include "model/TechniqueKeys.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

namespace
{
// Length of the old numbered key table; oldSlotNames must hold one name for each of these slots.
constexpr int techniqueSlots = 7;
// Entries beyond this bar are dropped while parsing, when the real length of the piece is not
// known yet.
constexpr int maxExpressionBar = 100000;
// Highest index accepted, inclusive. It bounds how far growVariations can grow the set from a
// single stored number.
constexpr int maxVariationIndex = 64;

bool validPart (int part)
{
    return part >= 0 && part < partCount;
}

bool validTrack (int track)
{
    return track >= 0 && track < trackCount;
}

// A bank path from a file must name a regular file or a folder: never a
// device or a pipe that a bank reader would block on or read forever.
bool namesBankOnDisk (const juce::String& path)
{
    // The framework reads a leading "~" as the home folder.
    if (!isPlainAbsolutePath (path))
        return false;
    // The error_code overload reports a failed lookup through ec instead of throwing, so a missing
    // path simply gives false. Symbolic links are followed, so a link to a folder counts as a
    // folder.
    std::error_code ec;
    const auto status = std::filesystem::status (std::filesystem::path (path.toStdString()), ec);
    return !ec && (std::filesystem::is_regular_file (status) || std::filesystem::is_directory (status));
}

int intPiece (const juce::String& piece)
{
    return intFromStoredText (piece);
}

// Reads the part layout once and maps every stored part number by it.
struct PartMap
{
    // Stays 0 for a project that stores no layout version, which sends its part numbers through
    // the legacy mapping.
    int version = 0;
    int operator() (int stored) const
    {
        // Numbers from the current layout pass through unchanged and unchecked, so the result must
        // go through validPart before it indexes anything.
        return version < currentPartsLayout ? mapLegacyPartIndex (stored, version) : stored;
    }
};

struct PartEntry
{
    int part = -1; // -1 when the entry names no part
    juce::String rest;
};

// An entry "part:rest", its stored part number renumbered by the layout.
PartEntry partEntry (const juce::String& entry, const PartMap& mapPart)
{
    // A colon at position 0 is refused as well, since it leaves no part number in front of it.
    const int colon = entry.indexOfChar (':');
    if (colon < 1)
        return {};
    const int part = mapPart (intPiece (entry.substring (0, colon)));
    if (!validPart (part))
        return {};
    // Only the first colon is consumed. With the current layout "3:12:2" gives part 3 and rest
    // "12:2", which the reader of bounceSpans splits once more.
    return { part, entry.substring (colon + 1) };
}

// One parsed per-bar adjustment, held aside until the timeline tells how many bars the piece has.
struct ExpressionEntry
{
    int track = 0;
    int bar = 0;
    double value = 0.0;
};

// Builds a note from a child of the old form, where each value has its own one-letter property. A
// missing property reads as 0, and the part comes from the caller because the child does not name
// it.
Note oldFormNote (const juce::ValueTree& child, int part)
{
    Note n;
    n.pitch = storedInt (child, "p", 0);
    n.start = storedInt (child, "s", 0);
    n.length = storedInt (child, "d", 0);
    n.velocity = storedInt (child, "v", 0);
    n.part = part;
    n.articulation = 0;
    return n;
}

// The Base64 list with the articulation codes beside it; files written
// before the codes were kept read them as 0.
void readStoredNotes (const juce::ValueTree& owner, NoteList& notes, int part)
{
    // The codes are applied to the notes already in the list, so they are tried only once
    // decodeNotes has succeeded.
    if (decodeNotes (storedText (owner, "notes"), notes, part) && hasStored (owner, "articulaciones"))
        applyNoteArticulations (storedText (owner, "articulaciones"), notes);
}

// The Base64 list, or for older files one child per note.
void readNotes (const juce::ValueTree& owner, NoteList& notes, int part)
{
    // The presence of the key picks the form, not its content: a node that has "notes" is not
    // searched for note children.
    if (hasStored (owner, "notes"))
    {
        readStoredNotes (owner, notes, part);
        return;
    }
    // The old form appends child by child, so earlier content has to go first. A node with neither
    // key nor children ends as an empty list.
    notes.clear();
    for (const auto& child : owner)
        notes.push_back (oldFormNote (child, part));
}

void readWindow (CantabelProcessor& p, const juce::ValueTree& tree)
{
    // Without the child every value reads as its default.
    const auto w = tree.getChildWithName ("Ventana");
    // The last tab index, 6, is accepted only when a product extension supplies that tab;
    // otherwise a stored tab stops at 5.
    const bool extraTab = p.productExtension != nullptr && p.productExtension->hasExtensionTab();
    p.pestana = storedInt (w, "pestana", 0, 0, extraTab ? 6 : 5);
    p.ancho = storedInt (w, "ancho", 680, 560, 4096);
    p.alto = storedInt (w, "alto", 800, 620, 4096);
    p.pista = storedInt (w, "pista", 10, 0, partCount - 1);
    p.parteBounce = storedInt (w, "parteBounce", 10, 0, partCount - 1);
    p.tonica = storedInt (w, "tonica", 0, 0, 11);
    p.escala = storedInt (w, "escala", 0, 0, scaleTypeCount - 1);
    // Valid phrase lengths are 2, 4 and 8, which a plain range cannot express. A stored 6 would
    // lie within 2 to 8 but is replaced by 4.
    const int phrase = storedInt (w, "frase", 4);
    p.frase = phrase == 2 || phrase == 8 ? phrase : 4;
    p.densidad = storedInt (w, "densidad", 2, 1, 3);
    p.aleatoriedad = storedDouble (w, "aleatoriedad", 0.5, 0.0, 1.0);
    p.pasosSaltos = storedDouble (w, "pasosSaltos", 0.7, 0.0, 1.0);
}

using KeyTable = std::array<std::array<int, techniqueSlots>, partCount>;

// Parses the numbered key form "part:slot=note,slot=note;part:..." into a table of notes by part
// and slot. A 0 in the table means no key, which is why note 0 is not accepted here and
// readTechniques skips values of 0 or less.
KeyTable readOldKeyTable (const juce::ValueTree& tree, const PartMap& mapPart)
{
    KeyTable table{};
    if (!hasStored (tree, "bounceKeys"))
        return table;
    for (const auto& group : storedPieces (storedText (tree, "bounceKeys"), ";", "'"))
    {
        const auto [part, pairs] = partEntry (group, mapPart);
        if (part < 0)
            continue;
        for (const auto& pair : storedPieces (pairs, ",", "'"))
        {
            const int equals = pair.indexOfChar ('=');
            if (equals < 1)
                continue;
            const int slot = intPiece (pair.substring (0, equals));
            const int note = intPiece (pair.substring (equals + 1));
            // Slots are stored from 1 and kept from 0: "3=24" puts note 24 at index 2. Pairs
            // outside 1 to 7, or notes outside 1 to 127, are ignored and leave the rest of the
            // group usable.
            if (slot >= 1 && slot <= techniqueSlots && note >= 1 && note <= 127)
                table[(size_t) part][(size_t) slot - 1] = note;
        }
    }
    return table;
}

// Fills one value per part, with 255 for parts the project does not mention. Two stored forms are
// understood, and the first entry alone decides which one applies to the whole list.
void readBounceAllowed (BounceSettings& b, const juce::ValueTree& tree, const PartMap& mapPart)
{
    b.bounceAllowed.assign ((size_t) partCount, 255);
    if (!hasStored (tree, "bounceAllowed"))
        return;
    const auto entries = storedPieces (storedText (tree, "bounceAllowed"), ",", "'");
    if (entries.isEmpty())
        return;
    if (entries[0].containsChar (':'))
    {
        for (const auto& entry : entries)
        {
            const auto [part, value] = partEntry (entry, mapPart);
            if (part >= 0)
                b.bounceAllowed[(size_t) part] = intPiece (value);
        }
        return;
    }
    // The oldest form: a bare list in stored part order.
    for (int i = 0; i < entries.size(); ++i)
    {
        // The position in the list is the old part number. In "255,255,3" the value 3 belongs to
        // old part 2, which the mapping may move elsewhere or reject.
        const int part = mapPart (i);
        if (validPart (part))
            b.bounceAllowed[(size_t) part] = intPiece (entries[i]);
    }
}

// Splits a track-indexed entry on ":" and renumbers its track; -1 for a
// track outside the 135.
int entryTrack (const juce::StringArray& pieces, int step)
{
    // Reads pieces[0] without a check, so callers must first make sure the entry has the expected
    // number of pieces.
    const int track = remapTrackKey (intPiece (pieces[0]), step);
    return validTrack (track) ? track : -1;
}

// A number piece of a list entry; empty when it is not finite, which
// refuses the whole entry.
std::optional<double> numberPiece (const juce::String& piece)
{
    return doubleFromStoredText (piece);
}

// Every piece from `first` on as a number, at its own index in out; false
// when one is not finite, which refuses the whole entry.
bool finitePieces (const juce::StringArray& pieces, int first, std::span<double> out)
{
    // Stops at the shorter of the two lengths: surplus pieces are ignored, and elements of out
    // without a piece keep their value. Elements filled before a refused piece stay written, so
    // the caller must discard out when the result is false.
    for (int i = first; i < pieces.size() && i < (int) out.size(); ++i)
    {
        const auto x = numberPiece (pieces[i]);
        if (!x)
            return false;
        out[(size_t) i] = *x;
    }
    return true;
}

// Starts each track at 0 dB and overlays the stored entries, which lets the writer leave out
// tracks at zero. A value of -30 is kept as -24, while one that is not finite leaves its track at
// 0.
void readEquilibrio (BounceSettings& b, const juce::ValueTree& tree, int step)
{
    b.equilibrio.assign ((size_t) trackCount, 0.0);
    for (const auto& entry : storedPieces (storedText (tree, "equilibrio"), ","))
    {
        const int colon = entry.indexOfChar (':');
        if (colon < 0)
            continue;
        const int track = remapTrackKey (intPiece (entry.substring (0, colon)), step);
        const auto db = numberPiece (entry.substring (colon + 1));
        if (validTrack (track) && db)
            b.equilibrio[(size_t) track] = juce::jlimit (-24.0, 24.0, *db);
    }
}

// Resets each track to a default TrackEq and overlays the entries that parse completely. One bad
// number drops the whole entry, so a track cannot end up with half an equalisation.
void readEq (BounceSettings& b, const juce::ValueTree& tree, int step)
{
    b.eq.assign ((size_t) trackCount, TrackEq{});
    for (const auto& entry : storedPieces (storedText (tree, "eq"), ","))
    {
        const auto pieces = storedPieces (entry, ":");
        const int n = pieces.size();
        // Three lengths are understood: 6 pieces are the track and five filter values, 7 add the
        // gain compensation, and 9 add the two mud values. Any other length, 8 included, is
        // skipped.
        if (n != 6 && n != 7 && n != 9)
            continue;
        const int track = entryTrack (pieces, step);
        if (track < 0)
            continue;
        double v[9]{};
        // Starting at 1 skips the track piece and keeps the indexes aligned, so v[1] is the piece
        // right after the track and v[0] is unused.
        if (!finitePieces (pieces, 1, v))
            continue;
        TrackEq e;
        e.highPassHz = juce::jlimit (0.0, 2000.0, v[1]);
        e.bodyHz = juce::jlimit (0.0, 20000.0, v[2]);
        e.bodyDb = juce::jlimit (-6.0, 6.0, v[3]);
        e.brillianceHz = juce::jlimit (0.0, 20000.0, v[4]);
        e.brillianceDb = juce::jlimit (-6.0, 6.0, v[5]);
        e.gainCompensationDb = n >= 7 ? juce::jlimit (-24.0, 24.0, v[6]) : 0.0;
        e.mudHz = n == 9 ? juce::jlimit (0.0, 2000.0, v[7]) : 0.0;
        // The upper limit of 0 makes this band a cut only: a stored 2.0 becomes 0.0 and a stored
        // -5.0 becomes -3.0.
        e.mudDb = n == 9 ? juce::jlimit (-3.0, 0.0, v[8]) : 0.0;
        b.eq[(size_t) track] = e;
    }
}

// Parses "track:bar:value" entries into a flat list without touching the settings. Its checks give
// applyExpressionEntries what it relies on: a valid track, a bar that is not negative and a value
// within 12 dB either way.
std::vector<ExpressionEntry> readExpressionEntries (const juce::ValueTree& tree, int step)
{
    std::vector<ExpressionEntry> entries;
    for (const auto& entry : storedPieces (storedText (tree, "ajusteExpresion"), ","))
    {
        const auto pieces = storedPieces (entry, ":");
        if (pieces.size() != 3)
            continue;
        const int track = entryTrack (pieces, step);
        const int bar = intPiece (pieces[1]);
        const auto value = numberPiece (pieces[2]);
        if (track < 0 || bar < 0 || bar > maxExpressionBar || !value)
            continue;
        entries.push_back ({ track, bar, juce::jlimit (-12.0, 12.0, *value) });
    }
    return entries;
}

// Each track's list grows only to the bars the piece has, so a short file
// naming a far bar on every track cannot make the reader allocate for it.
void applyExpressionEntries (BounceSettings& b, const std::vector<ExpressionEntry>& entries, int pieceBars)
{
    // The table stays completely empty unless an entry is accepted, and takes its full track count
    // at the first one.
    b.ajusteExpresion.clear();
    for (const auto& e : entries)
    {
        // Bars count from 0, so in a piece of 32 bars an entry for bar 31 is kept and one for bar
        // 32 is dropped.
        if (e.bar >= pieceBars)
            continue;
        if (b.ajusteExpresion.size() < (size_t) trackCount)
            b.ajusteExpresion.resize ((size_t) trackCount);
        auto& list = b.ajusteExpresion[(size_t) e.track];
        // An entry for bar 5 makes the list six long, with 0.0 in the bars not named. The list
        // only grows, so entries may arrive in any order, and a repeated bar keeps its last value.
        if (list.size() < (size_t) e.bar + 1)
            list.resize ((size_t) e.bar + 1, 0.0);
        list[(size_t) e.bar] = e.value;
    }
}

// Reads one delay in milliseconds per track. NaN marks a track without a stored delay, because 0
// ms is a valid setting and could not be told apart from a missing one.
void readRetrasos (BounceSettings& b, const juce::ValueTree& tree, int step)
{
    b.retrasos.assign ((size_t) trackCount, std::numeric_limits<double>::quiet_NaN());
    for (const auto& entry : storedPieces (storedText (tree, "retrasos"), ","))
    {
        const auto pieces = storedPieces (entry, ":");
        if (pieces.size() != 2)
            continue;
        const int track = entryTrack (pieces, step);
        const auto ms = numberPiece (pieces[1]);
        if (track >= 0 && ms)
            b.retrasos[(size_t) track] = juce::jlimit (0.0, 250.0, *ms);
    }
}

// The list has no keys: position alone decides the family. A piece that is not finite leaves its
// family at 0 without shifting the later ones, and a short list leaves the remaining families at
// 0.
void readFamilyTrims (BounceSettings& b, const juce::ValueTree& tree)
{
    b.ajusteFamilias.fill (0.0);
    const auto entries = storedPieces (storedText (tree, "ajusteFamilias"), ",");
    for (int i = 0; i < (int) b.ajusteFamilias.size() && i < entries.size(); ++i)
        if (const auto v = numberPiece (entries[i]))
            b.ajusteFamilias[(size_t) i] = juce::jlimit (-12.0, 12.0, *v);
}

// Reads the lowest and highest note of each part, where -1 leaves that end open. Parts start open
// at both ends, and percussion parts stay so whatever the project stores.
void readRanges (BounceSettings& b, const juce::ValueTree& tree)
{
    b.rangos.assign ((size_t) partCount, { -1, -1 });
    for (const auto& entry : storedPieces (storedText (tree, "rangos"), ","))
    {
        const auto pieces = storedPieces (entry, ":");
        if (pieces.size() != 3)
            continue;
        const int part = intPiece (pieces[0]);
        if (!validPart (part) || isPercussionPart (part))
            continue;
        const int low = juce::jlimit (-1, 127, intPiece (pieces[1]));
        const int high = juce::jlimit (-1, 127, intPiece (pieces[2]));
        // The order is checked only when both ends are set: 60 to 50 is refused, while 60 to -1 is
        // kept as a range with no upper end.
        if (low < 0 || high < 0 || high >= low)
            b.rangos[(size_t) part] = { low, high };
    }
}

// Restores the MIDI layout number and its part mask together, or neither. The value -1 stands for
// no layout, and writeProjectState then leaves out all three keys.
void readCalibrationLayout (BounceSettings& b, const juce::ValueTree& tree)
{
    b.calendarioMidi = -1;
    b.partesMidi = 0;
    // The mask means nothing without the layout it was written with.
    if (storedInt (tree, "partesMidiPaso", 0) != currentTrackStep || !hasStored (tree, "calendarioMidi"))
        return;
    b.calendarioMidi = storedInt (tree, "calendarioMidi", -1, 0, 3);
    if (hasStored (tree, "partesMidi"))
        b.partesMidi = unsignedFromStoredText (storedText (tree, "partesMidi")) & ((uint64_t (1) << partCount) - 1);
}

// Tells a project without a map from one whose map could not be used. Both get the default map,
// but only the second sets percussionMapUnreadable; that includes text stored with layout version
// 5 or lower, which is not parsed at all.
void readPercussionMap (CantabelProcessor& p, const juce::ValueTree& tree, int version)
{
    p.percussionMapUnreadable = false;
    const auto text = storedText (tree, "mapaPercusion");
    if (text.isEmpty())
    {
        p.percussionMap = defaultPercussionMap();
        return;
    }
    // Parsing goes into a local, so a failure halfway leaves nothing of the broken map in the
    // processor.
    PercussionMap parsed;
    if (version > 5 && parsePercussionMapText (text, parsed))
    {
        p.percussionMap = parsed;
        return;
    }
    p.percussionMap = defaultPercussionMap();
    p.percussionMapUnreadable = true;
}

// The order is part of the stored format: slot 1 is "normal" and slot 7 is "marcato". Reordering
// the names would move the keys of old projects to other techniques.
const char* const oldSlotNames[techniqueSlots] = { "normal",  "staccato",   "legato", "tremolo",
                                                   "vibrato", "portamento", "marcato" };

// Fills the technique keys and spans of each part from three sources in turn: the named lists,
// then the old numbered keys for whatever is still unset, then the spans. Spans refer to
// techniques by their position in the stored list, so the named lists must be read first to
// translate those positions.
void readTechniques (BounceSettings& b, const juce::ValueTree& tree, const PartMap& mapPart, const KeyTable& oldKeys)
{
    b.bounceTechs = defaultTechniqueKeyLists (partCount);
    b.bounceSpans.assign ((size_t) partCount, {});
    // For each part, maps a stored position to today's technique number counted from 1, with 0 for
    // an unknown one. A table left empty means the project stored no list for that part.
    std::vector<std::vector<int>> positions ((size_t) partCount);
    // Without this flag a stored note 0 is not accepted as a key; with it, 0 is a real note.
    const int lowestNote = storedBool (tree, "bounceTechsNota0", false) ? 0 : 1;

    if (hasStored (tree, "bounceTechs"))
    {
        for (const auto& group : storedPieces (storedText (tree, "bounceTechs"), ";", "\"'"))
        {
            const auto [part, entries] = partEntry (group, mapPart);
            if (part < 0)
                continue;
            auto& table = positions[(size_t) part];
            auto& keys = b.bounceTechs[(size_t) part];
            // Position 0 is reserved for no technique, so the first entry lands at position 1, the
            // way spans count.
            table.assign (1, 0);
            for (const auto& entry : storedPieces (entries, ",", "\"'"))
            {
                const int tab = entry.indexOfChar ('\t');
                if (tab < 1)
                {
                    // An entry without a name still takes up its position; skipping it would shift
                    // the number of each later technique.
                    table.push_back (0);
                    continue;
                }
                const int index = techniqueIndexForName (part, entry.substring (0, tab).toStdString());
                // Recorded before the bounds check so that unknown names hold their place too: an
                // index of -1 is stored as 0.
                table.push_back (index + 1);
                if (index < 0 || index >= (int) keys.size())
                    continue;
                const int note = intPiece (entry.substring (tab + 1));
                // Only a key still at -1 is filled, so the first note wins when a name appears
                // twice.
                if (note >= lowestNote && note < 128 && keys[(size_t) index].note == -1)
                    keys[(size_t) index].note = note;
            }
        }
    }

    // Runs after the named lists and fills only keys still at -1, so a named key takes precedence
    // over an old numbered one.
    for (int part = 0; part < partCount; ++part)
    {
        auto& keys = b.bounceTechs[(size_t) part];
        for (int slot = 0; slot < techniqueSlots; ++slot)
        {
            const int note = oldKeys[(size_t) part][(size_t) slot];
            if (note <= 0)
                continue;
            const int index = techniqueIndexForName (part, oldSlotNames[slot]);
            if (index >= 0 && index < (int) keys.size() && keys[(size_t) index].note == -1)
                keys[(size_t) index].note = note;
        }
    }

    if (hasStored (tree, "bounceSpans"))
    {
        for (const auto& entry : storedPieces (storedText (tree, "bounceSpans"), ";", "\"'"))
        {
            const auto [part, rest] = partEntry (entry, mapPart);
            const int colon = rest.indexOfChar (':');
            if (part < 0 || colon < 0)
                continue;
            const int bar = intPiece (rest.substring (0, colon));
            int technique = intPiece (rest.substring (colon + 1));
            const auto& table = positions[(size_t) part];
            // With a table of {0, 1, 3}, stored technique 2 becomes 3, while 5 lies outside and
            // becomes 0, which drops the span below. Without a table the stored number is used as
            // it is.
            if (!table.empty())
                technique = technique >= 1 && technique < (int) table.size() ? table[(size_t) technique] : 0;
            // Timpani accept technique numbers up to 5, other parts up to 8.
            const int highest = part == timpaniPart ? 5 : 8;
            if (bar >= 0 && technique >= 1 && technique <= highest)
                b.bounceSpans[(size_t) part].push_back ({ bar, technique });
        }
    }
    // Stable, so spans that start at the same bar keep their stored order.
    for (auto& spans : b.bounceSpans)
        std::stable_sort (spans.begin(), spans.end(),
                          [] (const TechniqueSpan& x, const TechniqueSpan& y) { return x.bar < y.bar; });
}

// Restores the edited form, its list of scales and whether it is in use. Without the "formEdit"
// key all three keep their current values.
void readEditedForm (CantabelProcessor& p, const juce::ValueTree& tree)
{
    if (!hasStored (tree, "formEdit"))
        return;
    p.formEdit = formPlanFromText (storedText (tree, "formEdit").toStdString());
    p.escalasObra.clear();
    for (const auto& entry : storedPieces (storedText (tree, "escalasObra"), ","))
        if (entry.trim().isNotEmpty())
            p.escalasObra.push_back (juce::jlimit (0, scaleTypeCount - 1, intPiece (entry)));
    // An edited form without sections cannot be active, because readProjectState would take it as
    // the form of the piece.
    p.formEditActive = storedBool (tree, "formEditActive", false) && !p.formEdit.sections.empty();
}

// Builds the section timeline from a plan and the processor's melody and key, which must already
// be read. Unusable values are replaced for this call only and the melody is left alone: a 3/16
// metre is laid out as 3/4, a resolution below 1 as 480 ticks, and a key of -1 as 0.
SectionTimeline timelineFor (const CantabelProcessor& p, const FormPlan& plan, int tempo)
{
    const auto& m = p.melody;
    const int num = m.timeNum < 1 ? 4 : m.timeNum;
    const int den = m.timeDen == 2 || m.timeDen == 8 ? m.timeDen : 4;
    const int ppq = m.ppq < 1 ? 480 : m.ppq;
    return buildSectionTimeline (plan, tempo, num, den, ppq, p.key < 0 ? 0 : p.key, m.scale == 1 || m.scale == 2);
}

// What a stored plan keeps beside its sections, at the top and in a variation.
void readPlanDetails (FormPlan& plan, const juce::ValueTree& node)
{
    plan.name = storedText (node, "formaObraNombre").toStdString();
    plan.fixedTempo = storedBool (node, "formaTempoConstante", false);
    plan.endingKind = storedInt (node, "formaFinal", 0, 0, 3);
}

void readForm (CantabelProcessor& p, const juce::ValueTree& tree)
{
    auto parsed = formPlanFromText (storedText (tree, "formaObra").toStdString());
    // A missing or unreadable form keeps the plan the caller has just chosen, along with the
    // current duracionFija.
    if (parsed.sections.empty())
        return;
    p.formPlan = std::move (parsed);
    readPlanDetails (p.formPlan, tree);
    p.formPlan.literal = storedBool (tree, "formaLiteral", false);
    const int seconds = storedInt (tree, "duracionFija", 0);
    // Only 30, 60 and 90 seconds are fixed lengths; anything else, such as 45, becomes 0.
    p.duracionFija = seconds == 30 || seconds == 60 || seconds == 90 ? seconds : 0;
}

void readImportedPart (CantabelProcessor& p, const juce::ValueTree& node)
{
    ImportedPart track;
    track.name = storedText (node, "name").toStdString();
    track.drum = storedBool (node, "drum", false);
    readNotes (node, track.notes, 0);
    // An imported track with no notes is dropped, so it takes no place in the list.
    if (!track.notes.empty())
        p.importedParts.push_back (std::move (track));
}

// Reads the melody header, its notes and its themes. Children can be themes or, in the old form,
// single notes, so the type of each child has to be checked.
void readMelody (CantabelProcessor& p, const juce::ValueTree& node)
{
    auto& m = p.melody;
    m.ppq = storedInt (node, "ppq", 480);
    m.beats = storedInt (node, "beats", 4);
    m.bars = storedInt (node, "bars", 4);
    m.scale = storedInt (node, "scale", 0);
    m.root = storedInt (node, "root", -1);
    m.timeNum = storedInt (node, "timeNum", 4);
    m.timeDen = storedInt (node, "timeDen", 4);
    // The widest possible range, so the stored tempo of the melody is not narrowed here.
    m.bpm = storedDouble (node, "bpm", 0.0, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    m.themes.clear();
    m.notes.clear();
    const bool oldForm = !hasStored (node, "notes");
    if (!oldForm)
        readStoredNotes (node, m.notes, 0);
    for (const auto& child : node)
    {
        if (child.hasType ("Tema"))
        {
            // A melody without notes is written without "notes" too: its
            // themes must not come back as notes of the old form.
            NoteList theme;
            if (hasStored (child, "notes"))
                readStoredNotes (child, theme, 0);
            // An empty theme is added as well, which keeps the number and order of the themes as
            // stored.
            m.themes.push_back (std::move (theme));
        }
        else if (oldForm)
        {
            m.notes.push_back (oldFormNote (child, 0));
        }
    }
}

// Reads the controller events of one part from the encoded list or, failing that, from one child
// per event. The old form appends, so it relies on the caller having emptied the lists.
void readControllers (CantabelProcessor& p, const juce::ValueTree& node)
{
    const int part = storedInt (node, "index", -1);
    if (!validPart (part))
        return;
    auto& list = p.partControllers[(size_t) part];
    if (hasStored (node, "data"))
    {
        decodeControllerEvents (storedText (node, "data"), list, part);
        return;
    }
    for (const auto& child : node)
    {
        ControllerEvent e;
        e.tick = storedInt (child, "t", 0);
        e.controller = storedInt (child, "c", 0);
        e.value = storedInt (child, "v", 0);
        e.part = part;
        list.push_back (e);
    }
}

// Restores one part's sound, level and notes. The bank must be settled before this runs, since the
// preset number and name are resolved through the processor and the outcome of hasBank decides
// what is set aside.
void readPart (CantabelProcessor& p, const juce::ValueTree& node)
{
    const int part = storedInt (node, "index", -1);
    if (!validPart (part))
        return;
    const int preset = storedInt (node, "preset", 0);
    const auto presetName = storedText (node, "presetName");
    const int morph = storedInt (node, "morphB", -1);
    const auto morphName = storedText (node, "morphName");
    const auto mix = (float) storedDouble (node, "morphMix", 0.0, 0.0, 1.0);

    p.setPartPreset (part, p.resolveStoredPreset (part, preset, presetName));
    p.setPartMorph (part, p.resolveStoredPreset (part, morph, morphName), mix);
    p.setPartArticulationCode (part, storedInt (node, "articulation", 0));
    // Without a stored gain, or with one that is not finite, no gain is set and the part keeps the
    // one it has.
    if (hasStored (node, "gain"))
        if (const auto gain = doubleFromStoredText (storedText (node, "gain")))
            p.setPartGainFactor (part, (float) juce::jlimit (0.0, 2.0, *gain));
    // With no bank loaded the stored preset and names are set aside, so that partNode can write
    // them back and saving does not lose the chosen instruments.
    if (!p.sampler.hasBank())
        p.unloadedInstruments[(size_t) part] = { true, preset, presetName, morphName };

    readNotes (node, p.parts[(size_t) part], part);
}

// Grows the set to count and gives each new variation one empty list per part, so that
// readVariation may index by part directly. It does not shrink, so variations can arrive in any
// order: index 3 first creates 0 to 3.
void growVariations (VariationSet& v, int count)
{
    const int before = v.size();
    if (count <= before)
        return;
    v.resize (count);
    for (int i = before; i < count; ++i)
    {
        v.parts[(size_t) i].assign ((size_t) partCount, {});
        v.controllers[(size_t) i].assign ((size_t) partCount, {});
    }
}

// Fills one variation at its stored index. The form, the scores and the part lists are independent
// of each other: if one is missing or malformed, the others are still read.
void readVariation (CantabelProcessor& p, const juce::ValueTree& node)
{
    const int index = storedInt (node, "index", -1);
    if (index < 0 || index > maxVariationIndex)
        return;
    auto& vs = p.variations;
    growVariations (vs, index + 1);
    const auto i = (size_t) index;

    vs.reports[i] = storedText (node, "report");

    auto plan = formPlanFromText (storedText (node, "formaObra").toStdString());
    if (!plan.sections.empty())
    {
        auto& snapshot = vs.snapshots[i];
        readPlanDetails (plan, node);
        snapshot.tempo = storedInt (node, "tempo", p.tempo, 40, 240);
        // Has to come before the plan is moved into the snapshot, since the timeline is built from
        // its sections.
        snapshot.timeline = timelineFor (p, plan, snapshot.tempo);
        snapshot.formPlan = std::move (plan);
        snapshot.chords = parseChordList (storedText (node, "acordes").toStdString());
    }

    const auto scores = storedPieces (storedText (node, "score"), ",");
    if (scores.size() == 9)
    {
        double v[9]{};
        // The values are copied only when all nine are finite; otherwise the scores stay as the
        // new variation has them.
        if (finitePieces (scores, 0, v))
        {
            for (auto& x : v)
                x = juce::jlimit (0.0, 1.0, x);
            // Only the nine criteria are stored; the measurements start afresh.
            auto& s = vs.scores[i];
            s = {};
            // The indexes follow the order in which scoreText writes the values, so both lists
            // have to change together.
            s.total = v[0];
            s.claridad = v[1];
            s.densidad = v[2];
            s.registerBalance = v[3];
            s.cobertura = v[4];
            s.articulacion = v[5];
            s.desarrollo = v[6];
            s.polifonia = v[7];
            s.familias = v[8];
        }
    }

    for (const auto& child : node)
    {
        const int part = storedInt (child, "index", -1);
        if (!validPart (part))
            continue;
        // Variations are read only in the encoded form; unlike readPart there is no fallback to
        // one child per note.
        if (child.hasType ("VParte"))
            readStoredNotes (child, vs.parts[i][(size_t) part], part);
        else if (child.hasType ("VCC"))
            decodeControllerEvents (storedText (child, "data"), vs.controllers[i][(size_t) part], part);
    }
}
} // namespace

void readProjectState (CantabelProcessor& p, const juce::ValueTree& tree)
{
    // Held until the function returns, so code that takes the same lock, such as
    // writeProjectState, cannot see a half-read project.
    const StateLock::Scoped sl (p.stateLock);
    auto& sampler = p.sampler;

    if (p.productExtension != nullptr)
        p.productExtension->readState (tree);

    const auto bankText = storedText (tree, "banco");
    // A path in bankToKeep stops the bank named by the project from being loaded. The presets are
    // still resolved first, and the kept bank is put in use at the very end.
    const bool keepsBank = p.bankToKeep.isNotEmpty();
    // Worked out before any loading, because loading changes the current path this compares with.
    // A bank that is already loaded is not loaded again.
    const bool namesAnotherBank =
        bankText.isNotEmpty() && bankText != currentBankPath (sampler) && namesBankOnDisk (bankText);
    if (namesAnotherBank && !keepsBank)
        sampler.loadSoundBank (bankText);
    // Remembers the project's bank path when no bank is available, so that the next save writes it
    // back instead of an empty one.
    p.unloadedBankPath = bankText.isNotEmpty() && !sampler.hasBank() ? bankText : juce::String();
    if (sampler.hasBank())
        p.unloadedInstruments.fill ({});

    // Built once and handed to the readers that renumber parts, so they share one layout version.
    const PartMap mapPart{ storedInt (tree, "partesVersion", 0) };

    // Where the current value is passed as the default, a project without the key leaves that
    // setting alone; settings with a fixed default go back to it.
    p.autoInstruments = storedBool (tree, "autoInstruments", p.autoInstruments);
    p.midiInputTrack.store (storedInt (tree, "midiInputTrack", 0, 0, partCount - 1));
    p.learn = storedBool (tree, "learn", p.learn);
    p.useImported = storedBool (tree, "useImported", p.useImported);
    p.fullOrchestra = storedBool (tree, "fullOrchestra", p.fullOrchestra);
    p.style = storedInt (tree, "style", p.style, 0, styleCount - 1);

    // Resolved from both index and name within the style, so the style must be read first. With
    // neither key the current structure stays.
    if (hasStored (tree, "structure") || hasStored (tree, "structureName"))
        p.structure = resolveTemplateIndex (p.style, storedInt (tree, "structure", p.structure),
                                            storedText (tree, "structureName").toStdString());

    p.melodiaCompleta = storedBool (tree, "melodiaCompleta", false);
    p.textureTarget = storedInt (tree, "textureTarget", p.textureTarget, -1, 2);

    readWindow (p, tree);

    p.tempo = storedInt (tree, "tempo", p.tempo, 40, 240);
    p.key = storedInt (tree, "key", p.key, -1, 11);

    learnedStyle().enabled.store (p.learn);
    if (hasStored (tree, "adaptive"))
        loadLearnedStyle (storedText (tree, "adaptive").toStdString());

    auto& b = p.bounce;
    // A fresh object clears what the previous project left behind. The reference b stays valid,
    // since the object is assigned in place.
    b = BounceSettings{};
    b.bounceSplit = storedBool (tree, "bounceSplit", false);
    b.bounceLead = storedInt (tree, "bounceLead", 10, 1, 240);
    b.bounceDur = storedInt (tree, "bounceDur", 20, 1, 240);
    // Read here but merged only in readTechniques, after the named keys.
    const auto oldKeys = readOldKeyTable (tree, mapPart);
    readBounceAllowed (b, tree, mapPart);
    b.bounceOneChannel = storedBool (tree, "bounceOneChannel", false);
    b.bounceVibratoCC = storedInt (tree, "bounceVibratoCC", 21, 0, 127);
    b.bounceBendRange = storedInt (tree, "bounceBendRange", 2, 0, 24);
    b.bounceCapa = storedBool (tree, "bounceCapa", false);
    b.bounceAcordes = storedBool (tree, "bounceAcordes", true);

    // The step that the stored track keys were written with, 36 when the project does not say. The
    // track-indexed readers below need it to renumber their entries.
    const int step = storedInt (tree, "pasoClaves", 36);
    readEquilibrio (b, tree, step);
    b.equilibrioCC7 = storedBool (tree, "equilibrioCC7", false);
    readEq (b, tree, step);
    b.ecualizar = storedBool (tree, "ecualizar", true);
    b.escenarioColocar = storedBool (tree, "escenarioColocar", false);
    b.escenarioSala = storedBool (tree, "escenarioSala", false);
    b.tipoSala = storedInt (tree, "tipoSala", 1, 0, 2);
    b.cantidadSala = storedDouble (tree, "cantidadSala", 0.5, 0.0, 1.0);
    b.perfilLibreria = storedInt (tree, "perfilLibreria", 0, 0, 2);
    b.adelantar = storedBool (tree, "adelantar", false);
    b.metricaMezcla = storedInt (tree, "metricaMezcla", 0, 0, 1);
    readCalibrationLayout (b, tree);
    readFamilyTrims (b, tree);
    b.corregidaConMezcla = storedBool (tree, "corregidaConMezcla", false);
    b.primerPlano = storedBool (tree, "primerPlano", false);
    b.soloCalibradas = storedBool (tree, "soloCalibradas", false);
    b.topePrimerPlano = storedDouble (tree, "topePrimerPlano", 4.0, 1.0, 8.0);
    // Only parsed for now: the number of bars is known once the melody and the form have been
    // read.
    const auto expression = readExpressionEntries (tree, step);
    readRetrasos (b, tree, step);

    // Published after the stage fields of the bounce settings have been read, and only for a
    // project that stores them.
    if (hasStored (tree, "escenarioColocar"))
        publishStageSettings (p);

    readRanges (b, tree);
    readPercussionMap (p, tree, mapPart.version);
    readTechniques (b, tree, mapPart, oldKeys);
    readEditedForm (p, tree);

    sampler.reverbMix.store ((float) storedDouble (tree, "reverbMix", 0.16, 0.0, 1.0));
    sampler.masterGain.store ((float) storedDouble (tree, "masterGain", 1.0, 0.0, 2.0));
    sampler.articulation.exchange ((float) storedDouble (tree, "articulation", 1.0, 0.2, 2.0));

    p.report = storedText (tree, "report").toStdString();
    p.chords = parseChordList (storedText (tree, "acordes").toStdString());

    // The children below only add or fill what the project holds, so the musical content is
    // emptied first; a part without a node then ends up empty.
    p.melody = Melody{};
    p.parts.assign ((size_t) partCount, {});
    p.partControllers.assign ((size_t) partCount, {});
    p.importedParts.clear();
    p.importedLayerCount = 0;
    p.importedLayerParts.clear();

    // A starting form, which readForm replaces when the project stores one with sections. It
    // depends on the style, the structure and the edited form read above.
    p.formPlan = p.formEditActive ? p.formEdit : formForCurrentStyle (p, p.structure);
    readForm (p, tree);

    // Variations are passed over here, so the order of children in the tree does not matter to
    // them.
    for (const auto& child : tree)
    {
        if (child.hasType ("ImportedPart"))
            readImportedPart (p, child);
        else if (child.hasType ("Melody"))
            readMelody (p, child);
        else if (child.hasType ("CCs"))
            readControllers (p, child);
        else if (child.hasType ("Part"))
            readPart (p, child);
    }

    // Melody, key, tempo and form are all in place by now. The bar count is used before the
    // timeline is handed over, since the move gives up its contents.
    auto timeline = timelineFor (p, p.formPlan, p.tempo);
    applyExpressionEntries (b, expression, std::max (0, timeline.totalBars));
    p.setPlaybackTimeline (std::move (timeline));

    // Comes after the parts have been read, when their presets have been set.
    sampler.preloadPartPresets();

    // Second pass: each variation falls back on the project's tempo and builds its timeline from
    // the melody's metre and resolution.
    p.variations = VariationSet{};
    for (const auto& child : tree)
        if (child.hasType ("Variacion"))
            readVariation (p, child);

    p.activeVariation = storedInt (tree, "activeVariation", -1);
    clampProjectSettings (p);

    // The presets the project chose name another bank's sounds.
    if (namesAnotherBank && keepsBank && sampler.hasBank())
        sampler.useSoundBank (sampler.currentBank(), p.bankToKeep, true);
}
