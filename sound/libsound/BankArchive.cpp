/*
 * Unpacks a ZIP in two passes over the same entries. The first writes nothing: it resolves the
 * names, refuses links and adds up the declared sizes, and only then is the free space compared.
 * The second creates folders and copies the bytes, resolving each name by the same rule again. A
 * failure in the second pass leaves what was already written in the folder, so the caller has to
 * remove it. The hooks shouldStop and progress must be set; freeBytes may be empty, which skips
 * the space check.
 */
#include "sound/libsound/BankArchive.h"

#include "model/libsound/OutsidePath.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
// The name's bytes as the archive holds them: the framework keeps them
// unchecked, and none of its string operations may see them before they are.
std::string entryName (const juce::ZipFile::ZipEntry& e)
{
    std::string name (e.filename.toRawUTF8());
    // A name such as "a\b.wav" becomes "a/b.wav", so both separators split into the same
    // components.
    std::replace (name.begin(), name.end(), '\\', '/');
    return name;
}

bool entryTarget (const juce::File& folder, const std::string& name, juce::File& target)
{
    return joinOutsidePath (folder, folder, name, {}, target);
}

// Copies one entry, never past its declared size, so a lying header cannot
// fill the disk.
bool copyEntry (juce::InputStream& in, const juce::File& target, int64_t declared, const BankArchiveHooks& hooks)
{
    // FileOutputStream continues an existing file at its end, so an old file has to go first.
    if (!target.deleteFile())
        return false;
    {
        juce::FileOutputStream out (target, 1 << 20);
        if (!out.openedOk())
            return false;
        juce::HeapBlock<char> buffer (1 << 16);
        int64_t written = 0;
        for (;;)
        {
            if (hooks.shouldStop())
                return false;
            const int n = in.read (buffer.get(), 1 << 16);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            // Tested before the write: with 90 of 100 declared bytes written, a block of 20 is
            // refused whole.
            if (written + n > declared || !out.write (buffer.get(), (size_t) n) || out.getStatus().failed())
                return false;
            written += n;
        }
        out.flush();
        if (out.getStatus().failed() || written != declared)
            return false;
    }
    // The framework drops a short write while flushing: only the size on disk tells.
    return target.getSize() == declared;
}
} // namespace

bool isSafeArchiveEntryName (const std::string& name)
{
    std::vector<std::string> components;
    bool startsAtRoot = false;
    return splitOutsidePath (name, {}, components, startsAtRoot);
}

bool unpackBankArchive (const juce::File& archive, const juce::File& folder, const BankArchiveHooks& hooks)
{
    juce::ZipFile zip (archive);
    const int count = zip.getNumEntries();
    if (count <= 0)
        return false;

    int64_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* e = zip.getEntry (i);
        juce::File target;
        if (e == nullptr || e->isSymbolicLink || !entryTarget (folder, entryName (*e), target))
            return false;
        // Comparing with what is left below the maximum keeps the sum itself from overflowing.
        if (e->uncompressedSize < 0 || e->uncompressedSize > std::numeric_limits<int64_t>::max() - total)
            return false;
        total += e->uncompressedSize;
    }
    // A negative (unknown) answer is below any total, so it refuses too.
    if (hooks.freeBytes != nullptr && hooks.freeBytes (folder) < total)
        return false;

    for (int i = 0; i < count; ++i)
    {
        if (hooks.shouldStop())
            return false;
        const auto* e = zip.getEntry (i);
        const auto name = entryName (*e);
        juce::File target;
        if (!entryTarget (folder, name, target))
            return false;
        if (name.back() == '/')
        {
            if (target.createDirectory().failed())
                return false;
        }
        else
        {
            // An archive need not list a folder before the files in it.
            if (target.getParentDirectory().createDirectory().failed())
                return false;
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
            if (in == nullptr || !copyEntry (*in, target, e->uncompressedSize, hooks))
                return false;
        }
        // Progress counts entries, not bytes: the first of four reports 0.25 whatever its size.
        hooks.progress ((double) (i + 1) / (double) count);
    }
    return true;
}
