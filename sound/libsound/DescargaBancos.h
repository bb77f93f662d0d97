#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace tembrel
{
// Downloads, checks and installs the maker's sound bank on its own thread.
// The editor starts and cancels it and polls the atomics below.
class DescargaBancos : public juce::Thread
{
public:
    DescargaBancos();
    ~DescargaBancos() override;

    void run() override;

    void startBankDownload();
    void cancelBankDownload();
    bool isDownloadBusy() const;
    juce::String installedBankFolder() const;
    juce::String lastDownloadMessage() const;

    // 0 idle, 1 catalogue, 2 downloading, 3 checking, 4 installing,
    // 5 installed, 6 failed, 7 cancelled.
    std::atomic<int32_t> downloadState{ 0 };
    std::atomic<int32_t> downloadError{ 0 };
    std::atomic<int64_t> bytesDone{ 0 };
    std::atomic<int64_t> bytesTotal{ 0 };
    std::atomic<double> downloadProgress{ 0.0 };

    // Seams for tests, set before the download starts.
    std::function<int64_t (const juce::File&)> freeDiskBytes;
    std::function<bool (const juce::File& from, const juce::File& to)> moveFolder;
    std::function<void()> onHashBlock;
    int catalogueTimeoutMs = 15000;
    int archiveTimeoutMs = 20000;

    bool downloadBankArchive (const juce::String& address, const juce::File& target, int64_t expectedBytes);
    bool unzipBank (const juce::File& archive, const juce::File& folder);

private:
    void setDownloadState (int32_t state, int32_t error, const juce::String& text);
    bool registerStream (juce::WebInputStream* stream);
    void cancelStream();

    juce::CriticalSection downloadLock;
    juce::String downloadMessage;
    juce::String installedFolder;

    // Guards the live request so that a cancel can abort a stalled read.
    juce::CriticalSection streamLock;
    juce::WebInputStream* liveStream = nullptr;
};
} // namespace tembrel
