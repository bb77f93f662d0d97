#pragma once

#include <juce_core/juce_core.h>

namespace tembrel
{
// Downloads, checks and installs the maker's sound bank on its own thread.
class DescargaBancos : public juce::Thread
{
public:
    DescargaBancos() : juce::Thread ("DescargaBancos") {}
    ~DescargaBancos() override { stopThread (10000); }

    void run() override {}
};
} // namespace tembrel
