/*
 * Builds the script and the CSV from one buildBounceTracks result under the state lock, so that
 * script tracks and CSV rows agree in number and order, then releases the lock before writing to
 * disk. The text functions write no files and get their tracks as arguments. Both the script and
 * the CSV treat an empty layout as a single track.
 */
#include "export/DawProject.h"

#include "export/BounceGuide.h"
#include "export/TextFileWriter.h"
#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>

namespace
{
// The table's header, which the readme lists too.
constexpr const char* dawMapColumns = "track,name,part,channel,articulation,keyswitches,notes,vel_min,vel_avg,vel_max";

std::string trackName (const std::vector<ExportTrack>& tracks, size_t i)
{
    // The fallback serves dawScriptText, which asks for name 0 even when there are no tracks.
    return i < tracks.size() ? tracks[i].name : std::string (tr ("Pista ")) + "1";
}

const char* articulationClass (const ExportTrack& track, const CountedNotes& counted)
{
    if (counted.count == 0)
        return "-";
    // The layer flag is tested first because layoutExportTracks sets isShort on layer tracks too.
    return tr (track.isLayer ? "capa" : track.isShort ? "cortas" : "largas");
}
} // namespace

std::string luaQuoted (std::string_view bytes)
{
    std::string out = "\"";
    for (char c : bytes)
    {
        // Unsigned, so that UTF-8 bytes above 0x7F do not compare as negative and get escaped;
        // they pass through unchanged.
        const auto b = (unsigned char) c;
        if (c == '\\' || c == '"')
        {
            out += '\\';
            out += c;
        }
        else if (b < 0x20 || b == 0x7F)
        {
            // Three digits, so a digit that follows is never read into it.
            const char digits[] = { '\\', (char) ('0' + b / 100), (char) ('0' + b / 10 % 10), (char) ('0' + b % 10) };
            // The array has no terminating zero, so its size is passed. Byte 10 becomes \010.
            out.append (digits, sizeof (digits));
        }
        else
            out += c;
    }
    return out + "\"";
}

std::string csvField (std::string_view text)
{
    if (text.find_first_of (",\"\r\n") == std::string_view::npos)
        return std::string (text);
    std::string out = "\"";
    for (char c : text)
    {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string dawScriptText (const std::string& midiPath, const std::vector<ExportTrack>& tracks)
{
    std::string text = "local midipath = " + luaQuoted (midiPath) + "\n";
    text += "reaper.Undo_BeginBlock()\n";
    text += "while reaper.CountTracks(0) > 0 do reaper.DeleteTrack(reaper.GetTrack(0, 0)) end\n";
    // At least one track, because the script goes on to select track 0.
    const size_t n = std::max<size_t> (1, tracks.size());
    for (size_t i = 0; i < n; ++i)
    {
        auto name = trackName (tracks, i);
        // Happens before luaQuoted, so a double quote reaches the track name as an apostrophe
        // rather than as an escaped quote.
        std::replace (name.begin(), name.end(), '"', '\'');
        text += "do reaper.InsertTrackAtIndex(" + std::to_string (i) + ", false)\n";
        text += "  local t = reaper.GetTrack(0, " + std::to_string (i) + ")\n";
        text += "  reaper.GetSetMediaTrackInfo_String(t, \"P_NAME\", " + luaQuoted (name) + ", true) end\n";
    }
    // InsertMedia with mode 0 adds to the current track, so the first new track has to be selected
    // before the call.
    text += "reaper.SetOnlyTrackSelected(reaper.GetTrack(0, 0))\n";
    text += "reaper.InsertMedia(midipath, 0)\n";
    text += "reaper.Undo_EndBlock(\"Cantabel - crear proyecto\", -1)\n";
    text += "reaper.UpdateArrange()\n";
    return text;
}

std::string dawMapText (const std::vector<ExportTrack>& tracks, const PercussionMap& map,
                        const std::vector<std::vector<TechniqueKey>>& techniques)
{
    std::string text = std::string (dawMapColumns) + "\n";
    // The row matches the single track that the script makes for an empty layout.
    if (tracks.empty())
        return text + "1,Pista 1,,0,largas,,0,0,0,0\n";
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& track = tracks[i];
        const auto c = countNotes (track);
        // Field order must follow dawMapColumns. Track, part and channel are counted from 0 in
        // memory and from 1 in the file.
        text += std::to_string (i + 1) + "," + csvField (track.name) + "," + std::to_string (track.part + 1) + "," +
                std::to_string (track.channel + 1) + "," + csvField (articulationClass (track, c)) + "," +
                csvField (techniqueKeysText (map, techniques, track.part)) + "," + std::to_string (c.count) + "," +
                std::to_string (c.velocityMin) + "," + std::to_string (c.velocityMean) + "," +
                std::to_string (c.velocityMax) + "\n";
    }
    return text;
}

std::string dawReadmeText()
{
    std::string text;
    for (const char* piece :
         { "CANTABEL - Proyecto exportado\n\n", "Archivos:\n  orquesta.mid (Tipo 1, una pista por parte)\n",
           "  orchestra_reaper.lua (crea las pistas en Reaper)\n",
           "  daw_map.csv (una fila por pista) con las columnas:\n" })
        text += tr (piece);
    text += std::string ("    ") + dawMapColumns + "\n\n";
    text += "Reaper: Actions > Show action list > ReaScript > orchestra_reaper.lua\n";
    for (const char* piece : { "  (crea las pistas con nombre e importa el MIDI)\n",
                               "Cubase: File > Import > MIDI File > Import to Project (crea las pistas)\n",
                               "  Los cambios de tempo van en el MIDI, pero Cubase los ignora al importar\n",
                               "  o arrastrar a un proyecto abierto si esta marcada su preferencia\n",
                               "  Preferencias > MIDI > Archivo MIDI > Ignorar eventos de la pista de\n",
                               "  tempo al fusionar. Desmarcala, o importa el MIDI en un proyecto nuevo.\n",
                               "Logic:   File > Import > MIDI File (crea las pistas)\n\n",
                               "El MIDI va al lado de este LEEME, en la misma carpeta. Si mueves el\n",
                               "script a otro sitio, vuelve a exportarlo: el script lleva dentro la\n",
                               "ruta del MIDI, y si no coincide con el sitio donde esta el fichero,\n",
                               "Reaper no inserta nada y no avisa.\n\n",
                               "Despues asigna Mirelune a cada pista usando daw_map.csv.\n\n", "Generado por: " })
        text += tr (piece);
    // Date and time are those of compiling this file, so the text differs between builds and
    // cannot be compared whole against a fixed copy.
    text += "Cantabel build " __DATE__ " " __TIME__ " partes=" + std::to_string (partCount) + "\n";
    return text;
}

bool exportDawProject (CantabelProcessor& p, const juce::File& midiFile)
{
    if (!midiFile.existsAsFile())
        return false;
    std::string script, map;
    {
        // buildBounceTracks takes the same lock again on this thread, so StateLock has to allow
        // nesting. The percussion map and the techniques are read inside the same scope.
        const StateLock::Scoped lock (p.stateLock);
        const auto tracks = buildBounceTracks (p);
        script = dawScriptText (midiFile.getFullPathName().toStdString(), tracks);
        map = dawMapText (tracks, p.percussionMap, p.bounce.bounceTechs);
    }
    const auto folder = midiFile.getParentDirectory();
    // Three separate results instead of one && chain: a failed write does not keep the next files
    // from being written.
    const bool scriptWritten = writeCrLfTextFile (folder.getChildFile ("orchestra_reaper.lua"), script);
    const bool mapWritten = writeCrLfTextFile (folder.getChildFile ("daw_map.csv"), map);
    const bool readmeWritten = writeCrLfTextFile (folder.getChildFile ("LEEME.txt"), dawReadmeText());
    return scriptWritten && mapWritten && readmeWritten;
}
