/*
 * Turns an SFZ file into a list of regions in two passes. The first flattens the file and its
 * includes into one text with the defines replaced, under caps on output and scanning work that
 * all nested files share through one context. The second scans that text for headers and opcodes,
 * keeps the values of each header level, and merges the levels into a region whenever the next
 * header or the end of the text closes it. Merged values are pointers into those levels, so a
 * region has to be converted before any level is cleared or changed.
 */
#include "sound/libsound/SfzText.h"

#include "model/libbase/Utf8Text.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tembrel
{
namespace
{
constexpr double maxOffset = 1099511627776.0; // 2^40 samples
// Scanning for define names may cost this many times the text cap.
constexpr uint64_t workPerTextByte = 4;
// What an include costs against the text cap besides its text, so that a
// fan-out of empty files ends as soon as one of real text does.
constexpr size_t includeToll = 256;
// Charged for each name tried on a line besides the line's length, so that many names tried on
// very short lines still use up the work cap.
constexpr size_t scanToll = 16;

char lowerAscii (char c)
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

std::string lowered (std::string s)
{
    for (auto& c : s)
        c = lowerAscii (c);
    return s;
}

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string trimmed (const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isBlank (s[a]))
        ++a;
    while (b > a && isBlank (s[b - 1]))
        --b;
    return s.substr (a, b - a);
}

bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// End of the run of name characters from the position.
size_t nameEnd (const std::string& line, size_t position)
{
    size_t e = position;
    while (e < line.size() && isNameChar (line[e]))
        ++e;
    return e;
}

// Calls back with each line of the text, split at LF, CR LF or CR.
template <typename Each> void forEachLine (const std::string& text, Each&& each)
{
    size_t pos = 0;
    while (pos < text.size())
    {
        // A line break at the very end of the text does not produce an extra empty line, and an
        // empty text produces no call at all.
        size_t end = text.find_first_of ("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        if (!each (text.substr (pos, end - pos)))
            return;
        pos = end;
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    }
}

// Runs on the whole file before line comments are cut, so a block opened behind "//" still counts.
// An unclosed block drops the rest of the file. Nothing is put in a block's place: the text on
// both sides joins up, even across lines.
std::string withoutBlockComments (const std::string& raw)
{
    std::string text;
    text.reserve (raw.size());
    size_t i = 0;
    while (i < raw.size())
    {
        const auto open = raw.find ("/*", i);
        if (open == std::string::npos)
        {
            text.append (raw, i, std::string::npos);
            break;
        }
        text.append (raw, i, open - i);
        const auto close = raw.find ("*/", open + 2);
        if (close == std::string::npos)
            break;
        i = close + 2;
    }
    return text;
}

// Packs the first one or two bytes of a name into one number. Single bytes take 0 to 255 and pairs
// start at 256, so the two kinds never collide: "$a" gives 36 * 256 + 97 + 256 = 9569. The largest
// pair still fits the bitset in candidatesIn.
uint32_t startKey (const std::string& s, size_t i)
{
    const auto first = (uint32_t) (unsigned char) s[i];
    return i + 1 < s.size() ? (first << 8 | (unsigned char) s[i + 1]) + 256 : first;
}

// Indexes (in replacement order, above the given one) of the names whose
// first bytes occur in the line, ascending: most names cannot occur at all.
void candidatesIn (const std::string& line, const SfzPreprocess& context, uint32_t above, std::vector<uint32_t>& out)
{
    out.clear();
    // Kept between calls to avoid clearing 65792 bits per line. This only works because the loop
    // over the keys below resets each bit that was set here.
    static thread_local std::bitset<65536 + 256> seen;
    static thread_local std::vector<uint32_t> keys;
    keys.clear();
    // Each position is looked up both as a single byte and as a pair, since a one-character name
    // is filed under its byte alone and a longer one under its first two bytes.
    for (size_t i = 0; i < line.size(); ++i)
        for (const auto key : { (uint32_t) (unsigned char) line[i], i + 1 < line.size() ? startKey (line, i) : 0u })
            if (key != 0 && !seen.test (key))
            {
                seen.set (key);
                keys.push_back (key);
            }
    for (const auto key : keys)
    {
        seen.reset (key);
        if (const auto found = context.byStart.find (key); found != context.byStart.end())
            out.insert (out.end(), std::upper_bound (found->second.begin(), found->second.end(), above),
                        found->second.end());
    }
    // Each name is filed under just one key, so the joined lists hold no duplicates and sorting is
    // enough to restore replacement order.
    std::sort (out.begin(), out.end());
}

// Replaces every defined name in the line, longer names sharing a prefix
// first; false once the text or the scanning passes its cap.
bool replaceDefines (std::string& line, const SfzDefineTable& defines, SfzPreprocess& context)
{
    if (defines.empty())
        return true;
    // The index is rebuilt only after a define has changed, not for each line. It holds pointers
    // into the table, so any edit of the table must set this flag before the next line is
    // replaced.
    if (context.definesChanged)
    {
        context.replacementOrder.clear();
        context.byStart.clear();
        std::fill (std::begin (context.startsName), std::end (context.startsName), false);
        // Walking the table backwards puts a longer name before its own prefix. With $a and $ab
        // both defined, the text $ab must not be taken for $a followed by a "b".
        for (auto it = defines.rbegin(); it != defines.rend(); ++it)
        {
            const auto& name = it->second.first;
            if (name.empty())
                continue;
            // Indexes start at 1 so that 0 can ask candidatesIn for all names.
            context.byStart[startKey (name, 0)].push_back ((uint32_t) context.replacementOrder.size() + 1);
            context.startsName[(unsigned char) name[0]] = true;
            context.replacementOrder.push_back (&it->second);
        }
        context.definesChanged = false;
    }
    // Most lines hold no byte that starts a name; they leave here without using up any of the work
    // cap.
    if (std::none_of (line.begin(), line.end(), [&] (char c) { return context.startsName[(unsigned char) c]; }))
        return true;
    const uint64_t workCap = (uint64_t) context.limits.maxTotalBytes * workPerTextByte;
    context.work += line.size();
    std::vector<uint32_t> candidates;
    candidatesIn (line, context, 0, candidates);
    for (size_t c = 0; c < candidates.size(); ++c)
    {
        const auto index = candidates[c];
        const auto& [name, value] = *context.replacementOrder[index - 1];
        context.work += line.size() + scanToll;
        if (context.work > workCap)
            return false;
        size_t at = line.find (name);
        if (at == std::string::npos)
            continue;
        std::string result;
        size_t from = 0;
        while (at != std::string::npos)
        {
            result.append (line, from, at - from);
            result += value;
            // Checked after each replacement rather than at the end, so one line with many names
            // and a long value cannot grow far past the cap first.
            if (result.size() > context.limits.maxTotalBytes)
                return false;
            from = at + name.size();
            at = line.find (name, from);
        }
        result.append (line, from, std::string::npos);
        line = std::move (result);
        // The value may hold names still to come.
        context.work += line.size();
        // Only names later in the order are looked for again. This makes the loop end even when a
        // value contains its own name. With $a as 60 and $b as $a, $b comes first, so key=$b
        // becomes key=$a and then key=60.
        candidatesIn (line, context, index, candidates);
        // The loop's increment wraps this back to 0, the start of the new candidate list.
        c = (size_t) -1;
    }
    return true;
}

// A leading integer, saturated well beyond any key, octave or offset.
int leadingInteger (const std::string& s, size_t pos)
{
    bool negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+'))
        negative = s[pos++] == '-';
    int64_t value = 0;
    // Saturating at each digit keeps the product far from overflow however many digits follow.
    // "12abc" reads as 12, and a text without digits as 0.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        value = std::min<int64_t> (1000000, value * 10 + (s[pos++] - '0'));
    return (int) (negative ? -value : value);
}

// A minus counts as the start of a number, so that a note such as c-1 can have a negative octave;
// a plus does not.
bool startsNumber (const std::string& s, size_t pos)
{
    return pos < s.size() && ((s[pos] >= '0' && s[pos] <= '9') || s[pos] == '-');
}

double clamped (double v, double low, double high)
{
    return juce::jlimit (low, high, v);
}
} // namespace

bool sfzOpcodeOf (const std::string& name, SfzOpcode& out)
{
    // In the enumeration's order, which is alphabetical.
    static const char* const names[] = { "ampeg_attack",  "ampeg_decay",     "ampeg_delay",    "ampeg_hold",
                                         "ampeg_release", "ampeg_sustain",   "amplitude",      "default_path",
                                         "end",           "hikey",           "hivel",          "key",
                                         "lokey",         "loop_end",        "loop_mode",      "loop_start",
                                         "loopend",       "loopmode",        "loopstart",      "lorand",
                                         "lovel",         "note_offset",     "octave_offset",  "offset",
                                         "pan",           "pitch_keycenter", "pitch_keytrack", "sample",
                                         "seq_position",  "transpose",       "trigger",        "tune",
                                         "volume" };
    static_assert (std::size (names) == sfzOpcodeCount);
    // The binary search needs the names sorted by byte value, where "_" comes before the small
    // letters, hence loop_start before loopend. The assertion checks only their count, so a new
    // opcode must go to the same place in both the table and the enumeration. The lookup is
    // case-sensitive; parseSfzText lowers the name first.
    const auto found = std::lower_bound (std::begin (names), std::end (names), name,
                                         [] (const char* a, const std::string& b) { return b.compare (a) > 0; });
    if (found == std::end (names) || name != *found)
        return false;
    out = (SfzOpcode) (found - std::begin (names));
    return true;
}

// A repeated opcode within one level overwrites the earlier value. An empty value still counts as
// given and hides one from an outer level.
void SfzOpcodeMap::set (SfzOpcode o, std::string value)
{
    values[(size_t) o] = std::move (value);
    given.set ((size_t) o);
}

// Stores pointers, not copies: the level must outlive the merged view and stay unchanged while it
// is in use. Opcodes the level does not give keep what an earlier overlay put there.
void SfzMergedOpcodes::overlay (const SfzOpcodeMap& level)
{
    for (size_t i = 0; i < sfzOpcodeCount; ++i)
        if (level.given.test (i))
            values[i] = &level.values[i];
}

// Orders names ignoring ASCII case, with a prefix before any longer name, so $KEY and $key count
// as the same name. Bytes compare as unsigned to give one order whatever the sign of char.
bool SfzNameLess::operator() (const std::string& a, const std::string& b) const
{
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const char x = lowerAscii (a[i]), y = lowerAscii (b[i]);
        if (x != y)
            return (unsigned char) x < (unsigned char) y;
    }
    return a.size() < b.size();
}

std::string preprocessSfz (const juce::File& file, SfzDefineTable& defines, int depth, SfzPreprocess& context)
{
    // The top file has depth 0, so up to eight levels of includes are followed. This also ends a
    // file that includes itself.
    if (depth >= 9 || context.exhausted)
        return {};
    const auto key = file.getFullPathName();
    auto cached = context.texts.find (key);
    if (cached == context.texts.end())
    {
        std::string raw;
        // A file that cannot be read is cached as an empty text, so including it again does not
        // touch the disk.
        if (!readRegularFile (file, context.limits.maxFileBytes, raw))
            raw.clear();
        cached = context.texts.emplace (key, withoutBlockComments (raw)).first;
    }
    // Nested includes add entries to the cache while this reference is in use, so the container
    // must be one whose entries stay in place on insertion.
    const std::string& text = cached->second;

    const auto folder = file.getParentDirectory();
    std::string out;
    forEachLine (text,
                 [&] (std::string line)
                 {
                     // The cut applies anywhere in the line, inside a value as well, and happens
                     // before directives are recognised.
                     if (const auto cut = line.find ("//"); cut != std::string::npos)
                         line.resize (cut);
                     const auto t = trimmed (line);
                     if (t.compare (0, 7, "#define") == 0)
                     {
                         const auto rest = trimmed (t.substr (7));
                         // "#define $vel 90" gives the name $vel and the value 90. The value is
                         // kept unexpanded, so names inside it are replaced only where it is used,
                         // and a name without a value is replaced by nothing.
                         const auto space = rest.find_first_of (" \t");
                         const auto name = trimmed (rest.substr (0, space));
                         const auto value = space == std::string::npos ? std::string() : trimmed (rest.substr (space));
                         if (!name.empty())
                         {
                             // The define holds from here on, also in files included later and,
                             // since the table is shared, in the including file after this one
                             // ends. The flag is needed because the replacement order may still
                             // point to the erased entry.
                             defines.erase (name);
                             defines.emplace (name, std::make_pair (name, value));
                             context.definesChanged = true;
                         }
                         return true;
                     }
                     if (t.compare (0, 8, "#include") == 0)
                     {
                         // The path is what stands between the first and last quote, with no
                         // defines replaced in it. It is resolved against the folder of the file
                         // that holds the line, not that of the top file.
                         const auto first = t.find ('"');
                         const auto last = t.rfind ('"');
                         if (first != std::string::npos && last > first + 1)
                         {
                             auto path = t.substr (first + 1, last - first - 1);
                             std::replace (path.begin(), path.end(), '\\', '/');
                             const auto target =
                                 context.paths.resolve (folder, textFromOutsideBytes (path.data(), path.size()));
                             if (target != juce::File())
                                 out += preprocessSfz (target, defines, depth + 1, context);
                             if (context.exhausted)
                                 return false;
                         }
                         out += '\n';
                         // The nested call has already counted its own text, so only the toll is
                         // added here.
                         context.produced += includeToll;
                         if (context.produced > context.limits.maxTotalBytes)
                             context.exhausted = true;
                         return !context.exhausted;
                     }
                     if (!replaceDefines (line, defines, context))
                     {
                         context.exhausted = true;
                         return false;
                     }
                     out += line;
                     out += '\n';
                     context.produced += line.size() + 1;
                     if (context.produced > context.limits.maxTotalBytes)
                         context.exhausted = true;
                     return !context.exhausted;
                 });
    // Going over a cap discards everything instead of returning a cut-off text, so the bank yields
    // no regions rather than part of them.
    if (context.exhausted)
        return {};
    return out;
}

// True when a run of name characters at the position is directly followed by "=". This is how
// parseSfzText tells the next opcode from a further word of a value.
bool isSfzOpcodeStart (const std::string& line, size_t position)
{
    const auto e = nameEnd (line, position);
    return e > position && e < line.size() && line[e] == '=';
}

void parseSfzText (const std::string& text, SfzParse& parse)
{
    forEachLine (text,
                 [&] (const std::string& line)
                 {
                     const size_t n = line.size();
                     size_t d = 0;
                     while (d < n)
                     {
                         const char c = line[d];
                         if (isBlank (c))
                         {
                             ++d;
                             continue;
                         }
                         if (c == '<')
                         {
                             const auto close = line.find ('>', d + 1);
                             // A header that is not closed on its own line drops the rest of that
                             // line.
                             if (close == std::string::npos)
                                 break;
                             const auto header = lowered (trimmed (line.substr (d + 1, close - d - 1)));
                             // The pending region has to be merged before the branches below clear
                             // the levels it inherits from.
                             flushSfzRegion (parse);
                             // Stays null for a header not handled below, so the opcodes under it
                             // are read past without being stored.
                             parse.current = nullptr;
                             if (header == "control")
                                 parse.current = &parse.control;
                             else if (header == "global")
                             {
                                 // Opening a level resets the levels nested in it, so a new global
                                 // section also ends the master and group before it. The control
                                 // values are never reset and add up over the whole text.
                                 parse.global.clear();
                                 parse.master.clear();
                                 parse.group.clear();
                                 parse.current = &parse.global;
                             }
                             else if (header == "master")
                             {
                                 parse.master.clear();
                                 parse.group.clear();
                                 parse.current = &parse.master;
                             }
                             else if (header == "group")
                             {
                                 parse.group.clear();
                                 parse.current = &parse.group;
                             }
                             else if (header == "region")
                             {
                                 parse.region.clear();
                                 parse.regionPending = true;
                                 parse.current = &parse.region;
                             }
                             d = close + 1;
                             continue;
                         }
                         const auto e = nameEnd (line, d);
                         if (e == d || e >= n || line[e] != '=')
                         {
                             // No position inside the run can start an opcode either.
                             d = std::max (d + 1, e);
                             continue;
                         }
                         // A value may contain blanks: it ends at "<", at the end of the line, or
                         // at a blank followed by the next opcode. In "sample=Grand Piano C4.wav
                         // key=60" the sample is "Grand Piano C4.wav".
                         const size_t from = e + 1;
                         size_t k = from;
                         while (k < n && line[k] != '<')
                         {
                             if (!isBlank (line[k]))
                             {
                                 ++k;
                                 continue;
                             }
                             size_t m = k;
                             while (m < n && isBlank (line[m]))
                                 ++m;
                             if (m < n && isSfzOpcodeStart (line, m))
                                 break;
                             k = m;
                         }
                         SfzOpcode opcode;
                         // The value of an unknown opcode is consumed all the same, so its words
                         // are not scanned as opcodes.
                         if (parse.current != nullptr && sfzOpcodeOf (lowered (line.substr (d, e - d)), opcode))
                             parse.current->set (opcode, trimmed (line.substr (from, k - from)));
                         d = k;
                     }
                     return true;
                 });
}

double sfzOpcodeNumber (const SfzMergedOpcodes& map, SfzOpcode name, double absent)
{
    const auto* found = map.find (name);
    if (found == nullptr)
        return absent;
    // Leading blanks, a sign, then the longest number; anything else, and
    // anything beyond a double's range, reads as 0.
    const auto& v = *found;
    size_t i = 0;
    while (i < v.size() && isBlank (v[i]))
        ++i;
    if (i < v.size() && v[i] == '+')
        ++i;
    double value = 0.0;
    const auto result = std::from_chars (v.data() + i, v.data() + v.size(), value);
    // A malformed value gives 0, not the absent default. from_chars also accepts "inf" and "nan",
    // which the finite check turns into 0. "12dB" reads as 12.
    return result.ec == std::errc() && std::isfinite (value) ? value : 0.0;
}

std::string sfzOpcodeText (const SfzMergedOpcodes& map, SfzOpcode name)
{
    const auto* found = map.find (name);
    return found == nullptr ? std::string() : *found;
}

// Reads a plain number or a note name and returns -1 when the text is neither. Octaves are counted
// so that c4 is 0 + 48 + 12 = 60.
int parseSfzNote (const std::string& text)
{
    const auto t = lowered (trimmed (text));
    if (t.empty())
        return -1;
    if (startsNumber (t, 0))
        return leadingInteger (t, 0);
    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // a .. g
    if (t[0] < 'a' || t[0] > 'g')
        return -1;
    int note = semitones[t[0] - 'a'];
    size_t pos = 1;
    // A "b" after the letter is a flat, so bb3 is 11 - 1 + 36 + 12 = 58.
    if (pos < t.size() && (t[pos] == '#' || t[pos] == 'b'))
        note += t[pos++] == '#' ? 1 : -1;
    if (!startsNumber (t, pos))
        return -1;
    const int octave = juce::jlimit (-100, 100, leadingInteger (t, pos));
    return note + 12 * octave + 12;
}

// The offset moves only notes that the text gives, never the default: with an offset of 12, c3
// becomes 48 + 12 = 60, while a missing hikey stays at 127.
int sfzNoteOpcode (const SfzMergedOpcodes& map, SfzOpcode name, int absent, int noteOffset)
{
    const auto* found = map.find (name);
    if (found == nullptr)
        return absent;
    const int note = parseSfzNote (*found);
    return note >= 0 ? note + noteOffset : absent;
}

bool sfzRegionToZone (const SfzMergedOpcodes& merged, const juce::File& sampleBase, int noteOffset,
                      SfzPathResolver& paths, SfzRegion& region)
{
    // Of samples that alternate in sequence or at random only the first is kept: a sequence
    // position above 1 or a random range starting above 0 drops the region, as does a release
    // trigger.
    const auto trigger = lowered (sfzOpcodeText (merged, SfzOpcode::trigger));
    if (trigger == "release" || trigger == "release_key" ||
        sfzOpcodeNumber (merged, SfzOpcode::seq_position, 1.0) > 1.0 ||
        sfzOpcodeNumber (merged, SfzOpcode::lorand, 0.0) > 0.0)
        return false;
    const auto sample = sfzOpcodeText (merged, SfzOpcode::sample);
    // A leading "*" names a generated waveform, not a file.
    if (sample.empty() || sample[0] == '*')
        return false;

    // The default path is a plain text prefix with no separator added: "Samples/" gives a folder,
    // while "Samples/soft_" also supplies the start of the file name.
    auto path = sfzOpcodeText (merged, SfzOpcode::default_path) + sample;
    std::replace (path.begin(), path.end(), '\\', '/');
    region.sampleFile = paths.resolve (sampleBase, textFromOutsideBytes (path.data(), path.size()));
    if (region.sampleFile == juce::File())
        return false;

    int low = sfzNoteOpcode (merged, SfzOpcode::lokey, 0, noteOffset);
    int high = sfzNoteOpcode (merged, SfzOpcode::hikey, 127, noteOffset);
    int root = sfzNoteOpcode (merged, SfzOpcode::pitch_keycenter, 60, noteOffset);
    // The key opcode, given at any level, overrides the range and the root together, even when
    // those were set closer to the region.
    if (merged.find (SfzOpcode::key) != nullptr)
        low = high = root = sfzNoteOpcode (merged, SfzOpcode::key, 60, noteOffset);
    low = juce::jlimit (0, 127, low);
    high = juce::jlimit (0, 127, high);
    const int lowVelocity = (int) clamped (sfzOpcodeNumber (merged, SfzOpcode::lovel, 0.0), 0.0, 127.0);
    const int highVelocity = (int) clamped (sfzOpcodeNumber (merged, SfzOpcode::hivel, 127.0), 0.0, 127.0);
    if (high < low || highVelocity < lowVelocity)
        return false;

    auto& z = region.zone;
    z.lowKey = (uint8_t) low;
    z.highKey = (uint8_t) high;
    z.lowVelocity = (uint8_t) lowVelocity;
    z.highVelocity = (uint8_t) highVelocity;
    z.rootKey = (uint8_t) juce::jlimit (0, 127, root);
    z.coarseTune = (int32_t) clamped (sfzOpcodeNumber (merged, SfzOpcode::transpose, 0.0), -127.0, 127.0);
    z.fineTune = (int32_t) clamped (sfzOpcodeNumber (merged, SfzOpcode::tune, 0.0), -9600.0, 9600.0);
    z.keyTracking = (float) clamped (sfzOpcodeNumber (merged, SfzOpcode::pitch_keytrack, 100.0), -1200.0, 1200.0);

    const double amplitude = sfzOpcodeNumber (merged, SfzOpcode::amplitude, 100.0);
    const double volume = clamped (sfzOpcodeNumber (merged, SfzOpcode::volume, 0.0), -144.0, 48.0);
    // Works in centibels, where larger is quieter. An amplitude of 50 percent gives about 60.2,
    // and a volume of -6 dB adds 60, making 120.2. Zero amplitude takes 1440 because its logarithm
    // is not finite. A raised volume can make the result negative.
    z.attenuation = (float) ((amplitude > 0.0 ? -200.0 * std::log10 (amplitude / 100.0) : 1440.0) - 10.0 * volume);
    z.pan = (float) clamped (clamped (sfzOpcodeNumber (merged, SfzOpcode::pan, 0.0), -100.0, 100.0) * 0.5, -50.0, 50.0);

    const auto seconds = [&] (SfzOpcode name, double absent)
    { return (float) clamped (sfzOpcodeNumber (merged, name, absent), 0.0, 100.0); };
    z.delay = seconds (SfzOpcode::ampeg_delay, 0.0);
    z.attack = seconds (SfzOpcode::ampeg_attack, 0.0);
    z.hold = seconds (SfzOpcode::ampeg_hold, 0.0);
    z.decay = seconds (SfzOpcode::ampeg_decay, 0.0);
    // The floor of 15 ms also applies to the default, so a region without a release time gets
    // 0.015 s.
    z.release = std::max (0.015f, seconds (SfzOpcode::ampeg_release, 0.001));
    const double sustain = sfzOpcodeNumber (merged, SfzOpcode::ampeg_sustain, 100.0);
    if (sustain < 0.0)
        z.sustain = 1440.0f;
    else
    {
        const double held = std::min (sustain, 100.0);
        // Percent becomes centibels below the peak: 100 gives 0, 50 about 60.2, and 0 the same
        // 1440 as silence above.
        z.sustain = held > 0.0 ? (float) (-200.0 * std::log10 (held / 100.0)) : 1440.0f;
    }

    // Clamping before the cast matters, as converting a double beyond the range of int64_t is
    // undefined. An end of -1 means up to the last sample.
    region.offset = (int64_t) clamped (sfzOpcodeNumber (merged, SfzOpcode::offset, 0.0), 0.0, maxOffset);
    region.end = (int64_t) clamped (sfzOpcodeNumber (merged, SfzOpcode::end, -1.0), -1.0, maxOffset);

    auto mode = sfzOpcodeText (merged, SfzOpcode::loop_mode);
    if (mode.empty())
        mode = sfzOpcodeText (merged, SfzOpcode::loopmode);
    // An unknown or missing mode gives -1, which lets sfzRegionZone decide by the file's own loop
    // once it is decoded.
    region.loopMode = (mode == "no_loop" || mode == "one_shot") ? 0
                      : mode == "loop_continuous"               ? 1
                      : mode == "loop_sustain"                  ? 3
                                                                : -1;
    // The spelling with the underscore wins when both are given, even if the other one stands at a
    // level closer to the region.
    const auto loopPoint = [&] (SfzOpcode name, SfzOpcode alias)
    {
        const auto given = merged.find (name) != nullptr ? name : alias;
        return (int64_t) clamped (sfzOpcodeNumber (merged, given, -1.0), -1.0, maxOffset);
    };
    region.loopStart = loopPoint (SfzOpcode::loop_start, SfzOpcode::loopstart);
    region.loopEnd = loopPoint (SfzOpcode::loop_end, SfzOpcode::loopend);
    return true;
}

// Does nothing when no region is pending, so it can be called at each header and again at the end
// of the text.
void flushSfzRegion (SfzParse& parse)
{
    if (!parse.regionPending)
        return;
    parse.regionPending = false;
    SfzMergedOpcodes control;
    control.overlay (parse.control);
    SfzMergedOpcodes merged = control;
    // Later overlays win, so a value in the region beats one in the group, then master, global and
    // control.
    for (const auto* level : { &parse.global, &parse.master, &parse.group, &parse.region })
        merged.overlay (*level);
    // Read from the control level alone, so these offsets have no effect under other headers. An
    // octave offset of -1 with a note offset of 2 gives -12 + 2 = -10.
    const int noteOffset = (int) clamped (sfzOpcodeNumber (control, SfzOpcode::octave_offset, 0.0), -10.0, 10.0) * 12 +
                           (int) clamped (sfzOpcodeNumber (control, SfzOpcode::note_offset, 0.0), -127.0, 127.0);
    SfzRegion region;
    if (sfzRegionToZone (merged, parse.sampleBase, noteOffset, parse.paths, region))
        parse.regions.push_back (std::move (region));
}

std::vector<SfzRegion> readSfzFile (const juce::File& file, SfzPathResolver& paths, SfzTextLimits limits)
{
    SfzDefineTable defines;
    SfzPreprocess context (paths, limits);
    const auto text = preprocessSfz (file, defines, 0, context);
    // Samples are looked up from the folder of the top file, even for regions that came from an
    // include in another folder.
    SfzParse parse (file.getParentDirectory(), paths);
    parseSfzText (text, parse);
    // No header follows the last region, so it is still pending here and would be lost without
    // this call.
    flushSfzRegion (parse);
    // A member of a local object is not moved implicitly on return, so the move avoids copying the
    // whole list.
    return std::move (parse.regions);
}
} // namespace tembrel
