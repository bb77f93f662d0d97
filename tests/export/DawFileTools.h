#pragma once

// Independent readers of the DAW project files: REAPER's script run by
// lua5.4 against a stub of the DAW's API, the track map read by Python's
// csv module, and `file`'s verdict on line ends.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace cantabel::test
{
struct ToolRun
{
    bool ok = false;
    std::string output;
};

inline ToolRun runTool (const juce::StringArray& command)
{
    ToolRun run;
    juce::ChildProcess tool;
    if (!tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = tool.readAllProcessOutput().toStdString();
    run.ok = tool.waitForProcessToFinish (20000) && tool.getExitCode() == 0;
    return run;
}

inline std::string hexBytes (const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Starts with three tracks, logs every call (strings in hex, tracks by id)
// and refuses any global the script would read or write besides reaper.
inline const char* const reaperStub = R"LUA(
local log = {}
local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
local function show(v)
  if type(v) == "string" then return "s:" .. hex(v) end
  if type(v) == "table" then return "t" .. v.id end
  return tostring(v)
end
local function record(name, ...)
  local parts = { name }
  for i = 1, select("#", ...) do parts[#parts + 1] = show((select(i, ...))) end
  print(table.concat(parts, " "))
end
local tracks, nextId = {}, 1
local function newTrack() local t = { id = nextId, name = "" }; nextId = nextId + 1; return t end
for i = 1, 3 do tracks[i] = newTrack() end

local reaper = {}
function reaper.Undo_BeginBlock() record("Undo_BeginBlock") end
function reaper.Undo_EndBlock(label, flags) record("Undo_EndBlock", label, flags) end
function reaper.CountTracks(project) return #tracks end
function reaper.GetTrack(project, i) return tracks[i + 1] end
function reaper.DeleteTrack(t)
  for i, x in ipairs(tracks) do
    if x == t then table.remove(tracks, i); record("DeleteTrack", #tracks); return end
  end
  record("DeleteTrack", "missing")
end
function reaper.InsertTrackAtIndex(i, defaults)
  table.insert(tracks, i + 1, newTrack()); record("InsertTrackAtIndex", i, defaults)
end
function reaper.GetSetMediaTrackInfo_String(t, key, value, set)
  if set and key == "P_NAME" then t.name = value end
  record("GetSetMediaTrackInfo_String", t, key, value, set)
  return true, value
end
function reaper.SetOnlyTrackSelected(t) record("SetOnlyTrackSelected", t) end
function reaper.InsertMedia(path, mode) record("InsertMedia", path, mode); return 1 end
function reaper.UpdateArrange() record("UpdateArrange") end

local env = setmetatable({ reaper = reaper }, {
  __index = function(_, k) print("READ " .. tostring(k)); error("global " .. tostring(k)) end,
  __newindex = function(_, k) print("WRITE " .. tostring(k)); error("global " .. tostring(k)) end })
local chunk = assert(loadfile(arg[1], "t", env))
chunk()
local names = {}
for i, t in ipairs(tracks) do names[#names + 1] = show(t.name) end
print("TRACKS " .. #tracks .. " " .. table.concat(names, " "))
)LUA";

// The call log of the script under lua5.4, after luac5.4 -p accepted it.
inline ToolRun runReaperScript (const juce::File& script)
{
    const auto check = runTool ({ "luac5.4", "-p", script.getFullPathName() });
    if (!check.ok)
        return check;
    const auto stub = script.getSiblingFile ("reaper_stub.lua");
    stub.replaceWithText (reaperStub);
    return runTool ({ "lua5.4", stub.getFullPathName(), script.getFullPathName() });
}

// The log a script must give for these track names and this MIDI path.
inline std::string expectedReaperLog (const std::vector<std::string>& names, const std::string& path)
{
    std::string log = "Undo_BeginBlock\nDeleteTrack 2\nDeleteTrack 1\nDeleteTrack 0\n";
    std::string finalNames;
    for (size_t i = 0; i < names.size(); ++i)
    {
        log += "InsertTrackAtIndex " + std::to_string (i) + " false\n";
        log += "GetSetMediaTrackInfo_String t" + std::to_string (4 + i) + " s:" + hexBytes ("P_NAME") +
               " s:" + hexBytes (names[i]) + " true\n";
        finalNames += " s:" + hexBytes (names[i]);
    }
    log += "SetOnlyTrackSelected t4\nInsertMedia s:" + hexBytes (path) + " 0\n";
    log += "Undo_EndBlock s:" + hexBytes ("Cantabel - crear proyecto") + " -1\nUpdateArrange\n";
    return log + "TRACKS " + std::to_string (names.size()) + finalNames + "\n";
}

// Rows of a CSV file as Python's csv module reads it, one JSON array.
inline juce::var readCsvWithPython (const juce::File& csv)
{
    const auto run = runTool ({ "/usr/bin/python3", "-c",
                                "import csv, json, sys\n"
                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                "    print(json.dumps(list(csv.reader(f))))\n",
                                csv.getFullPathName() });
    return run.ok ? juce::JSON::parse (juce::String::fromUTF8 (run.output.c_str())) : juce::var();
}

// Without its CSV test, which names the type but not the line ends.
inline std::string fileVerdict (const juce::File& file)
{
    return runTool ({ "file", "-b", "-e", "csv", file.getFullPathName() }).output;
}

inline std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}
} // namespace cantabel::test
