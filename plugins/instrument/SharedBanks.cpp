/*
 * Shares loaded banks between instances through a process-wide map of weak pointers.
 * readSharedBank() reuses a live copy whose size and modification time still match the file, and
 * otherwise reads the file and records the result. The mutex guards the map but not the slow read.
 */
#include "plugins/instrument/SharedBanks.h"

#include "sound/libsound/BankReader.h"
#include "sound/BankSizeLimit.h"

#include <map>
#include <mutex>

namespace mirelune
{
const char* const bankTooLargeText = "El banco pesa mas de 600 MB, el limite de Mirelune.";

namespace
{
struct Entry
{
    // Weak, so the cache itself keeps no bank in memory once its last user lets go.
    std::weak_ptr<tembrel::SF2File> bank;
    int64_t bytes = 0;
    juce::Time modified;
};

std::mutex cacheMutex;
std::map<juce::String, Entry>& cache()
{
    static std::map<juce::String, Entry> entries;
    return entries;
}
} // namespace

std::shared_ptr<tembrel::SF2File> readSharedBank (const juce::String& path, juce::String& error)
{
    error.clear();
    const juce::File file (path);
    // Taken before the read: if the file changes meanwhile, the stored values no longer match and
    // the next call reads it again.
    const auto bytes = tembrel::bankFileBytes (file);
    const auto modified = file.getLastModificationTime();
    {
        const std::lock_guard<std::mutex> lock (cacheMutex);
        if (const auto found = cache().find (path); found != cache().end())
            if (auto held = found->second.bank.lock(); held != nullptr)
                if (found->second.bytes == bytes && found->second.modified == modified)
                    return held;
    }

    if (!tembrel::bankWithinSizeLimit (file))
    {
        error = bankTooLargeText;
        return nullptr;
    }
    // Read outside the lock: another instance may look up its own bank.
    auto fresh = std::make_shared<tembrel::SF2File>();
    if (!tembrel::readBank (*fresh, file, error))
    {
        if (error.isEmpty())
            error = "No se pudo leer el archivo.";
        return nullptr;
    }
    fresh->path = path;

    const std::lock_guard<std::mutex> lock (cacheMutex);
    for (auto it = cache().begin(); it != cache().end();)
        it = it->second.bank.expired() ? cache().erase (it) : std::next (it);
    cache()[path] = Entry{ fresh, bytes, modified };
    return fresh;
}
} // namespace mirelune
