/*
 * Builds the plain-text guide that goes with the exported MIDI. dawGuideText gets the tracks from
 * buildBounceTracks once and hands the same list to the introduction, the table and the stem list,
 * so the three agree. Each track is reduced by countNotes, turned into a row of text cells, and
 * padded to widths measured over the headers and rows. No state is kept between calls. Only
 * writeDawGuideFile takes the state lock; the other functions that read the processor rely on
 * their caller for it.
 */
#include "export/BounceGuide.h"

#include "export/TextFileWriter.h"
#include "export/TrackLeadTimes.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PercussionMap.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
size_t codePoints (const std::string& s)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points: "ó" is two bytes but adds 1. With size() the columns would shift on accented text.
    return (size_t) std::count_if (s.begin(), s.end(), [] (char c) { return ((unsigned char) c & 0xC0) != 0x80; });
}

std::string joined (const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    // The separator goes before each item but the first, so an empty list gives an empty string
    // and a single item stands alone.
    for (size_t i = 0; i < items.size(); ++i)
        out += (i > 0 ? separator : "") + items[i];
    return out;
}

std::string articulationCell (const CountedNotes& counted)
{
    if (counted.articulations.empty())
        return "-";
    // The codes are distinct, so a size above 1 means the track really mixes articulations; one
    // word keeps the column narrow.
    if (counted.articulations.size() > 1)
        return tr ("varias");
    return articulationName (counted.articulations.front());
}

void appendStems (std::string& text, const std::vector<ExportTrack>& tracks)
{
    // A vector of pairs instead of a map keeps the groups in the order in which their first track
    // appears.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& track : tracks)
    {
        // This looks at the raw notes, keyswitches included, unlike the count shown in the table.
        if (track.notes.empty())
            continue;
        const auto group = mixGroupName (track.part, track.isShort || track.isLayer);
        // An empty group name leaves the track out of the stem list.
        if (group.empty())
            continue;
        // Linear search; a new group is appended at the end and the track name then goes into
        // whichever entry was found or made.
        auto it = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.first == group; });
        if (it == groups.end())
            it = groups.insert (groups.end(), { group, {} });
        it->second.push_back (track.name);
    }
    if (groups.empty())
        return;
    text += tr ("\nSTEMS PARA LA ENTREGA\n");
    for (const auto& [group, names] : groups)
        text += std::string ("  ") + tr (group.c_str()) + ": " + joined (names, ", ") + "\n";
    // Each line goes through tr by itself, so editing a literal changes the key that tr receives.
    for (const char* line : { "  Todos los stems desde el mismo punto y con la misma duracion, a 48 kHz y\n",
                              "  24 bits; la suma de los stems tiene que sonar igual que la mezcla.\n",
                              "  Una version corta de 30 s dura 29,5 s como mucho.\n",
                              "  La mezcla sin melodia (orquesta_sin_melodia.mid, junto al MIDI de la obra)\n",
                              "  es la misma obra sin las partes que llevan el tema en cada compas.\n" })
        text += tr (line);
}
} // namespace

CountedNotes countNotes (const ExportTrack& track)
{
    CountedNotes c;
    int64_t velocitySum = 0;
    for (const auto& n : track.notes)
    {
        // Counted as music, keyswitches would stretch the register and the velocity range.
        if (n.articulation == 0)
            continue;
        // The first counted note seeds the extremes. Otherwise the initial velocityMin of 0 and
        // lowest of -1 would win each std::min.
        if (c.count == 0)
        {
            c.velocityMin = c.velocityMax = n.velocity;
            c.lowest = c.highest = n.pitch;
        }
        ++c.count;
        velocitySum += n.velocity;
        c.velocityMin = std::min (c.velocityMin, (int) n.velocity);
        c.velocityMax = std::max (c.velocityMax, (int) n.velocity);
        c.lowest = std::min (c.lowest, (int) n.pitch);
        c.highest = std::max (c.highest, (int) n.pitch);
        if (std::find (c.articulations.begin(), c.articulations.end(), (int) n.articulation) == c.articulations.end())
            c.articulations.push_back (n.articulation);
    }
    // Guards the division when no note was counted. Velocities 60, 61 and 63 sum to 184, which
    // gives 61.
    if (c.count > 0)
        c.velocityMean = (int) (velocitySum / c.count);
    return c;
}

std::array<std::string, trackSummaryColumns> trackSummaryHeaders()
{
    return { tr ("PISTA"),           tr ("parte"),        tr ("notas"), tr ("registro"),
             tr ("vel min/med/max"), tr ("articulacion"), tr ("canal"), "keyswitches" };
}

std::vector<TrackSummaryRow> exportTrackSummaries (CantabelProcessor& p, const std::vector<ExportTrack>& tracks)
{
    std::vector<TrackSummaryRow> rows;
    rows.reserve (tracks.size());
    for (const auto& track : tracks)
    {
        const auto c = countNotes (track);
        TrackSummaryRow row;
        row.cells[0] = track.name;
        // Parts and channels are held from 0 and shown from 1, so part 0 reads "1".
        row.cells[1] = std::to_string (track.part + 1);
        row.cells[2] = std::to_string (c.count);
        // Without counted notes the register is "-", while the velocity cell below reads "0/0/0".
        row.cells[3] = c.count > 0 ? noteName (c.lowest) + "-" + noteName (c.highest) : "-";
        row.cells[4] = std::to_string (c.velocityMin) + "/" + std::to_string (c.velocityMean) + "/" +
                       std::to_string (c.velocityMax);
        row.cells[5] = articulationCell (c);
        row.cells[6] = std::to_string (track.channel + 1);
        // Looked up by part, not by track, so the long and short tracks of one part show the same
        // text.
        row.cells[7] = techniqueKeysText (p, track.part);
        row.warnings = track.warnings;
        rows.push_back (std::move (row));
    }
    return rows;
}

std::string formatTableRow (const std::vector<size_t>& widths, const std::vector<std::string>& cells)
{
    std::string line;
    const size_t count = std::min (widths.size(), cells.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            line += " | ";
        line += cells[i];
        // The inner std::min stops the unsigned subtraction from wrapping: width 5 with a cell of
        // 8 code points gives 5 - 5 = 0 spaces. The last cell gets no padding, so lines carry no
        // trailing spaces from it.
        if (i + 1 < count)
            line.append (widths[i] - std::min (widths[i], codePoints (cells[i])), ' ');
    }
    return line;
}

std::string bounceHelpText (CantabelProcessor& p, const std::vector<ExportTrack>& tracks, const std::string& title)
{
    const auto& b = p.bounce;
    std::string text;
    if (!title.empty())
        text += tr ("BOUNCE: ") + title + "\n";
    text += std::to_string (tracks.size()) + tr (" pistas") +
            tr (b.bounceSplit ? " (divididas en largas y cortas)" : " (una por parte)") +
            tr ("\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n");
    // A controller number below 1 means that vibrato is left out of the export.
    if (b.bounceVibratoCC < 1)
        text += tr ("El vibrato no se exporta.\n");
    else
        text += tr ("El vibrato va en el CC") + std::to_string (b.bounceVibratoCC) +
                tr (" (CC1 dinamica, CC11 expresion).\n\n");
    if (b.bounceBendRange < 1)
        text += tr ("La afinacion no se exporta.\n\n");
    else
        text += tr ("La afinacion va en el pitch bend, con un rango de +-") + std::to_string (b.bounceBendRange) +
                tr (" semitonos: pon el mismo en cada patch.\n\n");
    if (!trackLeadTimes (p).empty())
        text += tr ("Las notas van adelantadas lo que tarda en sonar cada pista (pestana Equilibrio): no pongas "
                    "ademas un retraso negativo en las pistas del DAW.\n\n");

    std::vector<std::string> exported, mute;
    // Percussion instruments take consecutive parts from firstPercussionPart, so k = 2 is part
    // firstPercussionPart + 2. One track with notes is enough to list an instrument as exported,
    // and split tracks still name it once.
    for (int k = 0; k < percussionInstrumentCount; ++k)
    {
        const bool sounds =
            std::any_of (tracks.begin(), tracks.end(),
                         [k] (const ExportTrack& t) { return t.part == firstPercussionPart + k && !t.notes.empty(); });
        (sounds ? exported : mute).push_back (tr (percussionInstrumentName (k)));
    }
    if (!exported.empty())
        text += tr ("PERCUSION QUE SE EXPORTA: ") + joined (exported, ", ") + "\n";
    if (!mute.empty())
        text += tr ("Percusion muda en este genero: ") + joined (mute, ", ") + "\n" +
                tr ("  (el genero elige el set; no es una pista vacia por error)\n");
    return text + "\n";
}

std::string dawGuideText (CantabelProcessor& p, const std::string& title)
{
    const auto tracks = buildBounceTracks (p);
    auto text = bounceHelpText (p, tracks, title);
    const auto rows = exportTrackSummaries (p, tracks);

    const auto headers = trackSummaryHeaders();
    // Widths start at the header and grow to the widest cell, so all rows must exist before the
    // first line is formatted. A header of 5 code points over cells of 4 stays at 5.
    std::vector<size_t> widths;
    for (const auto& h : headers)
        widths.push_back (codePoints (h));
    for (const auto& row : rows)
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max (widths[i], codePoints (row.cells[i]));

    text += formatTableRow (widths, { headers.begin(), headers.end() }) + "\n";
    std::vector<std::string> rule;
    for (auto w : widths)
        rule.emplace_back (w, '-');
    // "-+-" is as long as the " | " between cells, so each plus falls under a bar.
    text += joined (rule, "-+-") + "\n";
    for (const auto& row : rows)
    {
        text += formatTableRow (widths, { row.cells.begin(), row.cells.end() }) + "\n";
        for (const auto& warning : row.warnings)
            text += "  ! " + warning + "\n";
    }

    for (const char* line : { "\nQUE HAY QUE HACER EN LA DAW\n",
                              "  1. Una pista por linea. En cada una, el patch del instrumento de esa\n",
                              "     parte, con la articulacion que indica la guia.\n",
                              "  2. Las pistas (largo) y (corto) del mismo instrumento son patches\n",
                              "     distintos: eso es lo que permite usar la biblioteca de nota corta en\n",
                              "     unas y la de sustain en otras, con reverb propia para cada grupo.\n",
                              "  3. Las keyswitches ya estan escritas en el MIDI. No hay que anadirlas.\n" })
        text += tr (line);
    // These lines carry "-." instead of a number, so step 4 keeps its number whether or not they
    // appear.
    if (p.bounce.bounceCapa)
        for (const char* line : { "  -. Las pistas (capa) van DEBAJO de su instrumento: un patch corto\n",
                                  "     (spiccato o staccato), unos dB por debajo del largo. Solo tocan en\n",
                                  "     los ataques que lo piden y en las escalas rapidas ligadas.\n" })
            text += tr (line);
    text += tr ("  4. Tempo, compas y armadura viajan por seccion, cada uno en su tick.\n");
    appendStems (text, tracks);
    return text;
}

bool writeDawGuideFile (CantabelProcessor& p, const juce::File& file, const std::string& title)
{
    // Declared outside the block so that the lock is released before the disk write; the finished
    // string no longer depends on the processor.
    std::string text;
    {
        const StateLock::Scoped lock (p.stateLock);
        text = dawGuideText (p, title);
    }
    return writeCrLfTextFile (file, text);
}
