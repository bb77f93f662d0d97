/*
 * Runs a bank read on a detached thread that shares ownership of the job.
 */
#include "sound/BankReadJob.h"

#include "sound/MultiSampler.h"

#include <thread>

std::shared_ptr<BankReadJob> startBankRead (const juce::String& path)
{
    auto job = std::make_shared<BankReadJob>();
    job->path = path;
    std::thread (
        [job]
        {
            juce::String error;
            auto bank = MultiSampler::readSoundBank (job->path, error);
            job->bank = std::move (bank);
            job->error = error;
            // Stored last with release order, so a thread that loads done with acquire also sees
            // bank and error.
            job->done.store (true, std::memory_order_release);
        })
        .detach();
    return job;
}
