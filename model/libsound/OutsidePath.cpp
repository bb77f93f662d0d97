/*
 * Splits "/"-separated outside text into checked components and joins them to a folder without
 * letting the framework interpret them. joinOutsidePath splits the text, resolves ".." on a list
 * of components, and builds a File only from the finished absolute path, which liesBelow then
 * compares with the root. The comparison is on path text alone: symbolic links are not resolved
 * and letter case counts.
 */
#include "model/libsound/OutsidePath.h"

#include "model/libbase/Utf8Text.h"

#include <cstring>

namespace
{
std::string fullPathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}
} // namespace

bool splitOutsidePath (const std::string& text, const OutsidePathRules& rules, std::vector<std::string>& components,
                       bool& startsAtRoot)
{
    // Both outputs are overwritten even on failure, and components may then hold the pieces
    // accepted so far; use them only after true.
    components.clear();
    startsAtRoot = !text.empty() && text[0] == '/';
    if (text.empty() || (startsAtRoot && !rules.absolute) || std::memchr (text.data(), 0, text.size()) != nullptr ||
        !isStrictUtf8 (text.data(), text.size()))
        return false;

    // One final "/" marks a folder and names no component of its own.
    const size_t stop = text.size() > 1 && text.back() == '/' ? text.size() - 1 : text.size();
    // With <= an empty last piece is still seen: "a//" has its stop at 2, and the piece starting
    // there is empty. For "a/b/" the stop is 3, and the loop ends after "b".
    for (size_t start = startsAtRoot ? 1 : 0; start <= stop;)
    {
        auto end = text.find ('/', start);
        if (end == std::string::npos || end > stop)
            end = stop;
        const auto piece = text.substr (start, end - start);
        start = end + 1;
        if (piece.empty() || piece == ".")
        {
            if (!rules.looseComponents)
                return false;
        }
        else if (piece == ".." && !rules.parentSteps)
            return false;
        else if (piece != ".." && (piece[0] == '~' || piece.find_first_of ("\\:") != std::string::npos))
            return false;
        else
            components.push_back (piece);
    }
    // Text such as "." under looseComponents leaves nothing and is refused; ".." does count as a
    // component.
    return !components.empty();
}

bool joinOutsidePath (const juce::File& root, const juce::File& folder, const std::string& text,
                      const OutsidePathRules& rules, juce::File& out)
{
    std::vector<std::string> pieces;
    bool startsAtRoot = false;
    if (!splitOutsidePath (text, rules, pieces, startsAtRoot))
        return false;

    // The folder is ours (a File already), so its own components stand as they are.
    std::vector<std::string> path;
    // Text from the file system's root ignores folder, but the result must still lie below root.
    if (!startsAtRoot)
    {
        const auto base = fullPathOf (folder);
        if (base.empty() || base[0] != '/')
            return false;
        size_t start = 1;
        while (start < base.size())
        {
            const auto slash = base.find ('/', start);
            const auto end = slash == std::string::npos ? base.size() : slash;
            if (end > start)
                path.push_back (base.substr (start, end - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    }
    for (auto& piece : pieces)
    {
        if (piece == "..")
        {
            // A step above "/" is refused rather than ignored. Otherwise folder /lib/a with
            // "../b.wav" gives /lib/b.wav.
            if (path.empty())
                return false;
            path.pop_back();
        }
        else
            path.push_back (std::move (piece));
    }

    std::string joined;
    for (const auto& piece : path)
        joined += "/" + piece;
    if (joined.empty())
        return false;
    const auto result = juce::File (juce::String::fromUTF8 (joined.data(), (int) joined.size()));
    if (!liesBelow (root, result))
        return false;
    // Written only on success, so out keeps its old value after any refusal.
    out = result;
    return true;
}

bool liesBelow (const juce::File& root, const juce::File& path)
{
    auto top = fullPathOf (root);
    const auto full = fullPathOf (path);
    if (top.empty() || top[0] != '/' || full.empty() || full[0] != '/')
        return false;
    // The closing "/" keeps "/bank2/x" from passing as below "/bank".
    if (top.back() != '/')
        top += '/';
    // The strict size test means a root does not lie below itself.
    return full.size() > top.size() && full.compare (0, top.size(), top) == 0;
}

bool isPlainAbsolutePath (const juce::String& path)
{
    const auto text = path.toStdString();
    std::vector<std::string> pieces;
    bool startsAtRoot = false;
    // Handled apart because "/" has no components, which splitOutsidePath refuses.
    if (text == "/")
        return true;
    return text.size() > 1 && text[0] == '/' && splitOutsidePath (text, { false, false, true }, pieces, startsAtRoot);
}
