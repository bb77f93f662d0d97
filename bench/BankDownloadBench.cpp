/*
 * Compares the bank downloader with a chain of command-line tools on the same archive from the
 * same local server. The first call to bank() builds the archive, starts the server and writes the
 * catalogue, and both benchmarks then share that one object until the program exits. Environment
 * variables point the downloader at the temporary data folder and the local catalogue, so they are
 * set before a downloader exists.
 */
#include "sound/libsound/BankLookup.h"
#include "sound/libsound/DescargaBancos.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>

namespace
{
// A 200 MB stored archive served from 127.0.0.1, installed by the downloader
// and, for comparison, by curl -o, sha256sum and unzip in the same run.
struct LoopbackBank
{
    juce::File work, archive;
    juce::String url;
    juce::ChildProcess server;
    // Set as the last step of the constructor; an early return leaves it false, and both
    // benchmarks then skip with an error.
    bool ready = false;

    LoopbackBank()
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/cantabel-bench-download-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            return;
        work = juce::File (juce::String (pattern));
        ::setenv ("XDG_DATA_HOME", work.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        const auto served = work.getChildFile ("served");
        served.createDirectory();
        const auto payload = work.getChildFile ("muestras.bin");
        {
            // The inner scope closes the stream, so the whole payload is on disk before zip reads
            // it.
            juce::FileOutputStream out (payload);
            juce::Random r (11);
            juce::HeapBlock<char> block (1 << 20);
            // 200 blocks of 1,048,576 bytes make 209,715,200 bytes, and the fixed seed gives the
            // same sequence on each run.
            for (int i = 0; i < 200; ++i)
            {
                r.fillBitsRandomly (block.get(), 1 << 20);
                out.write (block.get(), 1 << 20);
            }
        }
        archive = served.getChildFile ("bank.zip");
        juce::ChildProcess zip;
        // -0 stores without compressing and -j drops the folder path from the entry name.
        if (!zip.start (juce::StringArray{ "/usr/bin/zip", "-0", "-q", "-j", archive.getFullPathName(),
                                           payload.getFullPathName() }) ||
            !zip.waitForProcessToFinish (120000) || !archive.existsAsFile())
            return;
        payload.deleteFile();
        const auto script = juce::File (CANTABEL_SOURCE_DIR).getChildFile ("tests/data/download/bank_server.py");
        if (!server.start (juce::StringArray{ "/usr/bin/python3", script.getFullPathName(), served.getFullPathName() }))
            return;
        juce::String line;
        char c = 0;
        // Blocks until the server has printed its first line, which becomes the port in the URL; a
        // closed pipe ends the loop too.
        while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        url = "http://127.0.0.1:" + line.trim() + "/files/bank.zip";
        juce::FileInputStream in (archive);
        const auto sha = juce::SHA256 (in).toHexString();
        // The catalogue is written last because it carries the hash and size of the finished
        // archive.
        served.getChildFile ("bancos.json")
            .replaceWithText ("{\"bancos\": [{\"id\": 1, \"version\": 1, \"url\": \"" + url +
                              "\", \"carpeta\": \"Nivora Orquesta\", \"sha256\": \"" + sha +
                              "\", \"bytes\": " + juce::String (archive.getSize()) + "}]}");
        ::setenv ("NIVORA_CATALOGO", url.replace ("bank.zip", "bancos.json").toRawUTF8(), 1);
        ready = true;
    }
    ~LoopbackBank()
    {
        // The server goes first, since it serves files out of the folder deleted next.
        server.kill();
        work.deleteRecursively();
    }
};

LoopbackBank& bank()
{
    static LoopbackBank b;
    return b;
}

void installBank200MB (benchmark::State& state)
{
    if (!bank().ready)
        return state.SkipWithError ("the loopback bank could not be prepared");
    for (auto _ : state)
    {
        // Each round starts with no installed bank, so the download and install run in full; the
        // deletion is part of the measured time.
        bankRootFolder().deleteRecursively();
        tembrel::DescargaBancos d;
        d.startBankDownload();
        // Waits for both a final state (5 or above) and the end of the thread, so the downloader
        // is not destroyed while it works. The check below takes 5 as success and higher values as
        // failure.
        while (d.downloadState < 5 || d.isThreadRunning())
            juce::Thread::sleep (1);
        if (d.downloadState != 5)
            state.SkipWithError (d.lastDownloadMessage().toRawUTF8());
    }
}

void curlSha256sumUnzip200MB (benchmark::State& state)
{
    if (!bank().ready)
        return state.SkipWithError ("the loopback bank could not be prepared");
    const auto file = bank().work.getChildFile ("curl.zip");
    const auto out = bank().work.getChildFile ("unzipped");
    for (auto _ : state)
    {
        out.deleteRecursively();
        for (const auto& args :
             { juce::StringArray{ "/usr/bin/curl", "-s", "-o", file.getFullPathName(), bank().url },
               juce::StringArray{ "/usr/bin/sha256sum", file.getFullPathName() },
               juce::StringArray{ "/usr/bin/unzip", "-q", "-o", file.getFullPathName(), "-d", out.getFullPathName() } })
        {
            juce::ChildProcess p;
            // The comma expression drains the output to its end before waiting, so a tool cannot
            // stall on a full pipe.
            if (!p.start (args) || (p.readAllProcessOutput(), !p.waitForProcessToFinish (120000)))
                state.SkipWithError ("a reference tool failed");
        }
        file.deleteFile();
    }
}
} // namespace

BENCHMARK (installBank200MB)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (curlSha256sumUnzip200MB)->Unit (benchmark::kMillisecond)->Iterations (3);
