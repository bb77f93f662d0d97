/*
 * Downloads, verifies and installs a sound bank on a background thread. The run goes through
 * catalogue (state 1), archive (2), hash (3) and unpacking (4), and ends as installed (5), failed
 * with an error code (6) or cancelled (7). Other threads start or cancel it and read the state,
 * while the texts are guarded by downloadLock and the live connection by streamLock. The earlier
 * bank stays in place until the new one is unpacked, verified and marked, and the change is then
 * made by renaming folders.
 */
#include "sound/libsound/DescargaBancos.h"

#include "model/libsound/OutsidePath.h"
#include "platform/SystemPaths.h"
#include "sound/libsound/BankArchive.h"
#include "sound/libsound/BankCatalogue.h"
#include "sound/libsound/BankLookup.h"
#include "sound/libsound/DownloadAddress.h"
#include "sound/libbase/DownloadServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>
#include <memory>

namespace tembrel
{
namespace
{
constexpr int chunkBytes = 1 << 16;
constexpr int writeBufferBytes = 1 << 20;
constexpr int maxRedirects = 5;

juce::String catalogueAddress()
{
    // The variable replaces the whole address, not just the host; an empty one is ignored.
    const char* v = std::getenv ("NIVORA_CATALOGO");
    if (v != nullptr && *v != 0)
        return juce::String::fromUTF8 (v);
    return juce::String ("https://") + downloadServerHost + "/bancos/bancos.json";
}

// The archive as the hash reads it, ending as soon as the thread is asked to
// exit so that a cancel takes effect within one block.
class EntradaCortable : public juce::InputStream
{
public:
    // The buffer reads through a pointer to source without owning it, so source has to stay
    // declared before buffered.
    EntradaCortable (const juce::File& file, std::function<void (int64_t)> onBlock) :
        source (file), buffered (&source, chunkBytes, false), blockHook (std::move (onBlock))
    {
    }

    bool openedOk() const { return source.openedOk(); }
    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    // A stop looks like the end of the file, so the hash finishes normally but covers only part of
    // it. The caller must therefore test for a stop before it compares the hash.
    bool isExhausted() override { return stopped() || buffered.isExhausted(); }
    int read (void* dest, int bytes) override
    {
        if (stopped())
            return 0;
        const auto before = buffered.getPosition();
        const int n = buffered.read (dest, bytes);
        // The hook runs when a read crosses a 64 KiB border, not on each read: 10000 bytes read at
        // position 60000 report 70000, while the next small read stays silent.
        if (n > 0 && (before / chunkBytes) != ((before + n) / chunkBytes) && blockHook != nullptr)
            blockHook (before + n);
        return n;
    }
    juce::int64 getPosition() override { return buffered.getPosition(); }
    bool setPosition (juce::int64 pos) override { return buffered.setPosition (pos); }

private:
    static bool stopped() { return juce::Thread::currentThreadShouldExit(); }

    juce::FileInputStream source;
    juce::BufferedInputStream buffered;
    std::function<void (int64_t)> blockHook;
};

// A text file written whole with CR LF line ends and no byte-order mark.
bool writeCrLfText (const juce::File& file, const juce::String& text)
{
    // Existing CR LF pairs are reduced first, since otherwise "\r\n" would become "\r\r\n".
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    if (!file.deleteFile())
        return false;
    const auto* utf8 = crlf.toRawUTF8();
    const auto size = crlf.getNumBytesAsUTF8();
    {
        juce::FileOutputStream out (file);
        if (!out.openedOk() || !out.write (utf8, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // Measured after the stream is closed, so a short write during the flush shows up here.
    return file.getSize() == (juce::int64) size;
}

juce::String markerText (const BankCatalogueEntry& entry, const juce::String& hash)
{
    auto* marker = new juce::DynamicObject();
    marker->setProperty ("id", entry.id);
    marker->setProperty ("version", entry.version);
    marker->setProperty ("sha256", hash);
    marker->setProperty ("instalado", juce::Time::getCurrentTime().toISO8601 (true));
    // The var holds the reference-counted object and frees it.
    return juce::JSON::toString (juce::var (marker), false, 15);
}
} // namespace

// Disk space and folder moves go through these two replaceable functions. The thread calls them
// without a lock, so they must not be replaced while it runs.
DescargaBancos::DescargaBancos() : juce::Thread ("Descarga del banco de sonido")
{
    freeDiskBytes = [] (const juce::File& f) { return (int64_t) platform::freeDiskBytes (f); };
    moveFolder = [] (const juce::File& from, const juce::File& to) { return from.moveFileTo (to); };
}

DescargaBancos::~DescargaBancos()
{
    // The signal comes before the cancel: a stream registered between the two is then refused by
    // registerStream, and one registered earlier is cancelled, so a blocked read does not use up
    // the 10 seconds of waiting.
    signalThreadShouldExit();
    cancelStream();
    stopThread (10000);
}

void DescargaBancos::startBankDownload()
{
    // The thread test covers the short time in which a final state is already set but run has not
    // returned.
    if (isDownloadBusy() || isThreadRunning())
        return;
    downloadError = 0;
    bytesDone = 0;
    downloadProgress = 0.0;
    // Set before the thread starts, so isDownloadBusy is true as soon as this method returns from
    // a successful start.
    downloadState = 1;
    startThread (juce::Thread::Priority::low);
}

// Returns without waiting; the state becomes 7 later, when the thread notices the signal.
void DescargaBancos::cancelBankDownload()
{
    signalThreadShouldExit();
    cancelStream();
}

bool DescargaBancos::isDownloadBusy() const
{
    const auto s = downloadState.load();
    return s >= 1 && s <= 4;
}

juce::String DescargaBancos::installedBankFolder() const
{
    const juce::ScopedLock sl (downloadLock);
    return installedFolder;
}

juce::String DescargaBancos::lastDownloadMessage() const
{
    const juce::ScopedLock sl (downloadLock);
    return downloadMessage;
}

void DescargaBancos::setDownloadState (int32_t state, int32_t error, const juce::String& text)
{
    {
        const juce::ScopedLock sl (downloadLock);
        downloadMessage = text;
    }
    // The state is stored last, so a thread that sees 6 finds the matching error and text already
    // in place.
    downloadError = error;
    downloadState = state;
}

// Records the connection that cancelStream may cut, without owning it; null removes it. The exit
// test happens under the same lock as the assignment, so a cancel either finds the stream here or
// makes the answer false.
bool DescargaBancos::registerStream (juce::WebInputStream* stream)
{
    const juce::ScopedLock sl (streamLock);
    liveStream = stream;
    return stream == nullptr || !threadShouldExit();
}

void DescargaBancos::cancelStream()
{
    // Held during the cancel, so the downloading thread cannot unregister and destroy the stream
    // meanwhile.
    const juce::ScopedLock sl (streamLock);
    if (liveStream != nullptr)
        liveStream->cancel();
}

// Fetches the archive into the target file. On failure it sets state 6 itself, but on a stop it
// only returns false and leaves both the state and the partial file to run.
bool DescargaBancos::downloadBankArchive (const juce::String& address, const juce::File& target, int64_t expectedBytes)
{
    int status = 0;
    auto stream = openDownloadStream (address, archiveTimeoutMs, maxRedirects, status,
                                      [this] (juce::WebInputStream* s) { return registerStream (s); });
    // Unregistering comes before destroying; the other way round, cancelStream could reach a
    // deleted stream.
    const auto drop = [&]
    {
        registerStream (nullptr);
        stream.reset();
    };
    // Tested before the stream, since a cancelled connection would otherwise be reported as an
    // HTTP failure.
    if (threadShouldExit())
    {
        drop();
        return false;
    }
    if (stream == nullptr || (status != 0 && status != 200))
    {
        drop();
        setDownloadState (6, 1, "HTTP " + juce::String (status));
        return false;
    }

    // The output stream would append to the remains of an earlier attempt.
    target.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (target, writeBufferBytes);
    if (!out->openedOk())
    {
        drop();
        setDownloadState (6, 7, target.getFullPathName());
        return false;
    }

    // Without a catalogue size the server's length is used; when that is unknown too, the total is
    // not positive and the progress stays where it is.
    const int64_t total = expectedBytes >= 1 ? expectedBytes : (int64_t) stream->getTotalLength();
    bytesTotal = total;
    juce::HeapBlock<char> buffer (chunkBytes);
    int64_t received = 0;
    while (!stream->isExhausted())
    {
        if (threadShouldExit())
        {
            drop();
            return false;
        }
        const int n = stream->read (buffer.get(), chunkBytes);
        // A read error just ends the loop; the missing bytes are caught by the length comparison
        // at the end.
        if (n < 0)
            break;
        // Nothing read is not yet the end, so the stream is asked.
        if (n == 0)
        {
            if (stream->isExhausted())
                break;
            continue;
        }
        // A body longer than the catalogue says stops here instead of filling the disk.
        if (expectedBytes >= 1 && received + n > expectedBytes)
        {
            drop();
            setDownloadState (6, 4, juce::String (received + n) + " / " + juce::String (expectedBytes) + " bytes");
            return false;
        }
        if (!out->write (buffer.get(), (size_t) n) || out->getStatus().failed())
        {
            drop();
            setDownloadState (6, 3, target.getFullPathName());
            return false;
        }
        received += n;
        bytesDone = received;
        if (total > 0)
            downloadProgress = juce::jlimit (0.0, 1.0, (double) received / (double) total);
    }
    drop();
    if (threadShouldExit())
        return false;
    out->flush();
    bool written = out->getStatus().wasOk() && out->getPosition() == received;
    out.reset();
    // The framework drops a short write while flushing: only the size on disk tells.
    written = written && target.getSize() == received;
    if (!written)
    {
        setDownloadState (6, 3, target.getFullPathName());
        return false;
    }
    if (expectedBytes >= 1 && received != expectedBytes)
    {
        setDownloadState (6, 4, juce::String (received) + " / " + juce::String (expectedBytes) + " bytes");
        return false;
    }
    return true;
}

// Checks the free space again through the hook, this time against the sizes the archive declares.
bool DescargaBancos::unzipBank (const juce::File& archive, const juce::File& folder)
{
    BankArchiveHooks hooks;
    hooks.shouldStop = [this] { return threadShouldExit(); };
    hooks.progress = [this] (double p) { downloadProgress = p; };
    hooks.freeBytes = freeDiskBytes;
    return unpackBankArchive (archive, folder, hooks);
}

void DescargaBancos::run()
{
    const auto address = catalogueAddress();
    const auto cancelled = [this] { setDownloadState (7, 0, {}); };

    // 1. The catalogue, read no further than its size bound.
    juce::MemoryOutputStream catalogue;
    bool oversize = false;
    {
        int status = 0;
        auto stream = openDownloadStream (address, catalogueTimeoutMs, maxRedirects, status,
                                          [this] (juce::WebInputStream* s) { return registerStream (s); });
        if (stream != nullptr)
        {
            juce::HeapBlock<char> buffer (chunkBytes);
            while (!stream->isExhausted() && !threadShouldExit())
            {
                const int n = stream->read (buffer.get(), chunkBytes);
                if (n <= 0)
                {
                    if (n < 0 || stream->isExhausted())
                        break;
                    continue;
                }
                // Tested before the block is kept, so the buffer never exceeds the bound. The flag
                // keeps this case apart from an empty answer: too large gives error 2, nothing
                // received gives 1.
                if ((int64_t) catalogue.getDataSize() + n > maxCatalogueBytes)
                {
                    oversize = true;
                    break;
                }
                catalogue.write (buffer.get(), (size_t) n);
            }
        }
        // The stream still exists here and is destroyed at the end of this block.
        registerStream (nullptr);
    }
    if (threadShouldExit())
        return cancelled();
    if (catalogue.getDataSize() == 0 && !oversize)
        return setDownloadState (6, 1, address);

    BankCatalogueEntry entry;
    if (oversize ||
        !parseBankCatalogue (static_cast<const char*> (catalogue.getData()), catalogue.getDataSize(), entry))
        return setDownloadState (6, 2, address);

    // 2. Room for the archive and its unpacked content.
    bytesTotal = entry.bytes;
    const auto root = bankRootFolder();
    root.createDirectory();
    const auto freeBytes = freeDiskBytes (root);
    // Asks for 2.2 times the archive, so 500 million bytes need 1100 million free. Multiplying
    // first keeps the fraction, and the catalogue's size limit keeps the product within int64. A
    // negative answer fails as well and is shown as 0 MB.
    if (freeBytes < entry.bytes * 22 / 10)
        return setDownloadState (6, 3, juce::String (juce::jmax ((int64_t) 0, freeBytes) / (1024 * 1024)) + " MB");

    // Every path the download writes, renames or removes, joined by our own
    // code and checked to lie in the root.
    juce::File archive, fresh, old, installed;
    const auto inRoot = [&root] (const juce::String& name, juce::File& out)
    { return joinOutsidePath (root, root, name.toStdString(), {}, out); };
    // For a folder "Orquesta" these are "Orquesta.zip.part", ".Orquesta.nuevo", ".Orquesta.viejo"
    // and "Orquesta", all side by side in the root.
    if (!inRoot (entry.folder + ".zip.part", archive) || !inRoot ("." + entry.folder + ".nuevo", fresh) ||
        !inRoot ("." + entry.folder + ".viejo", old) || !inRoot (entry.folder, installed))
        return setDownloadState (6, 2, address);

    // 3. The archive.
    downloadProgress = 0.0;
    downloadState = 2;
    if (!downloadBankArchive (entry.url, archive, entry.bytes))
    {
        archive.deleteFile();
        // Other failures have already set their own state and message.
        if (threadShouldExit())
            cancelled();
        return;
    }

    // 4. Its hash, before anything is unpacked.
    downloadProgress = 0.0;
    downloadState = 3;
    juce::String hash;
    {
        // The block closes the file before it is deleted, which Windows requires.
        EntradaCortable in (archive,
                            [this, &entry] (int64_t done)
                            {
                                downloadProgress = juce::jlimit (0.0, 1.0, (double) done / (double) entry.bytes);
                                if (onHashBlock != nullptr)
                                    onHashBlock();
                            });
        // If the file cannot be opened the hash stays empty and fails the comparison below.
        if (in.openedOk())
            hash = juce::SHA256 (in).toHexString().toLowerCase();
    }
    if (threadShouldExit())
    {
        archive.deleteFile();
        return cancelled();
    }
    if (hash != entry.sha256)
    {
        archive.deleteFile();
        return setDownloadState (6, 5, hash);
    }

    // 5. Unpacked into a fresh folder beside the installed one.
    downloadProgress = 0.0;
    downloadState = 4;
    // Files left by an interrupted run would otherwise mix with the new ones.
    fresh.deleteRecursively();
    const bool unpacked = fresh.createDirectory().wasOk() && unzipBank (archive, fresh);
    archive.deleteFile();
    if (!unpacked)
    {
        fresh.deleteRecursively();
        // unzipBank gives the same false for a stop and for a bad archive, so the exit signal
        // decides which is reported.
        if (threadShouldExit())
            return cancelled();
        return setDownloadState (6, 6, archive.getFileName());
    }
    juce::File nested;
    // An archive may hold its files directly or inside one folder named like the bank. In the
    // second case that inner folder is what gets installed, which avoids "Orquesta/Orquesta".
    const auto content =
        joinOutsidePath (fresh, fresh, entry.folder.toStdString(), {}, nested) && nested.isDirectory() ? nested : fresh;

    // The marker goes in before the swap, so a failed write leaves the
    // earlier installation in place.
    if (!writeCrLfText (content.getChildFile (".instalado"), markerText (entry, hash)))
    {
        fresh.deleteRecursively();
        return setDownloadState (6, 7, content.getChildFile (".instalado").getFullPathName());
    }

    // 6. The swap, keeping the earlier bank until the new one is in.
    old.deleteRecursively();
    const bool hadEarlier = installed.exists();
    if (hadEarlier && !moveFolder (installed, old))
    {
        fresh.deleteRecursively();
        return setDownloadState (6, 7, installed.getFullPathName());
    }
    if (!moveFolder (content, installed))
    {
        // Puts the earlier bank back under its name.
        if (hadEarlier)
            moveFolder (old, installed);
        fresh.deleteRecursively();
        return setDownloadState (6, 7, installed.getFullPathName());
    }
    // When the inner folder was moved, its outer folder is still here.
    fresh.deleteRecursively();
    old.deleteRecursively();
    {
        // Stored before state 5 is set, so whoever sees the success can already read the folder.
        const juce::ScopedLock sl (downloadLock);
        installedFolder = installed.getFullPathName();
    }
    downloadProgress = 1.0;
    setDownloadState (5, 0, {});
}
} // namespace tembrel
