// The pass record between an audio thread that keeps starting passes and the
// window's reader. Built into the suite and, with ThreadSanitizer, on its own
// (master.PassRecordTsan), so that a plain read of a reused slot shows as a race.
#include "plugins/master/PassRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (MasterPassRecord, ReaderSeesOnePassWhileTheWriterRestarts)
{
    auto record = std::make_unique<PassRecord>();
    std::atomic<bool> done{ false };
    std::atomic<bool> readerStarted{ false };
    std::thread audio (
        [&]
        {
            // A loaded machine may start the writer late or the reader late: let them overlap.
            while (!readerStarted)
                std::this_thread::yield();
            for (int pass = 0; pass < 2000; ++pass)
            {
                beginPass (*record);
                // Every block of pass p carries p's own power, bar and peak.
                const int identity = record->passCounter.load();
                const double power = 1e-3 * (1 + identity % 50);
                for (int block = 0; block < 40; ++block)
                    appendPassEntry (*record, power, power, power, identity % 7, (float) -(identity % 50), nullptr);
                record->passRunning.exchange (false);
            }
            done = true;
        });
    const auto check = [] (const PassResult& pass)
    {
        if (!pass.hasData)
            return false;
        EXPECT_LE (pass.seconds, 4.0 + 1e-9);
        const float peak = -(float) (pass.identity % 50);
        for (float p : pass.blockPeaks)
            EXPECT_EQ (p, peak) << "a block of another pass in pass " << pass.identity;
        EXPECT_EQ (pass.perBarLoudness.size(), (size_t) (pass.identity % 7) + 1);
        return true;
    };
    int reads = 0;
    readerStarted = true;
    do
    {
        check (readPass (*record, 2048));
        ++reads;
    } while (!done);
    audio.join();
    EXPECT_GT (reads, 0);
    EXPECT_TRUE (check (readPass (*record, 2048)));
    EXPECT_EQ (readPass (*record, 2048).identity, 2000);
}
