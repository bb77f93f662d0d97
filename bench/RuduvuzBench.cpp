/*
 * Times a stereo processor at 48 kHz in three situations: processing with its settings untouched,
 * processing with many parameters stored, and preparing another instance while a first one is
 * alive. The two processing cases set up and prepare the processor once, outside the timed loop,
 * and then share a loop that feeds it the same two sines block by block. The third case times
 * construction, preparation and destruction instead.
 */
#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void prepareStereo (RuduvuzProcessor& p)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

// One second of 48 kHz stereo through processBlock in 512-sample blocks.
void runSecond (benchmark::State& state, RuduvuzProcessor& p)
{
    std::vector<float> left ((size_t) rate), right ((size_t) rate);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / rate;
        left[i] = (float) (0.4 * std::sin (2.0 * std::numbers::pi * 220.0 * t));
        right[i] = (float) (0.4 * std::sin (2.0 * std::numbers::pi * 330.0 * t));
    }
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
        for (int done = 0; done + block <= (int) left.size(); done += block)
        {
            // processBlock overwrites the buffer with its output, so both channels are refilled
            // before each call; otherwise the processor would be fed its own result.
            buffer.copyFrom (0, 0, left.data() + done, block);
            buffer.copyFrom (1, 0, right.data() + done, block);
            p.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
}

// The goal is at most 3 ms per iteration.
void BM_RuduvuzDefaultSecond (benchmark::State& state)
{
    RuduvuzProcessor p (nullptr);
    prepareStereo (p);
    runSecond (state, p);
}
BENCHMARK (BM_RuduvuzDefaultSecond)->Unit (benchmark::kMillisecond);

// Gain, equaliser, saturation, compressor, placement and the cathedral: at
// most 15 ms per iteration.
void BM_RuduvuzAllFeaturesSecond (benchmark::State& state)
{
    RuduvuzProcessor p (nullptr);
    p.parteFija.store (11);
    p.parteMedida.store (11);
    p.medido.store (-30.0f);
    p.ganancia.store (-3.0f);
    p.pasoAlto.store (60.0f);
    p.cuerpoHz.store (250.0f);
    p.cuerpoDb.store (-2.0f);
    p.brilloHz.store (6000.0f);
    p.brilloDb.store (1.5f);
    p.barroHz.store (400.0f);
    p.barroDb.store (-1.5f);
    // Raised after the equaliser values are stored, so a reader that sees the new count also sees
    // those values. The stores also come before prepareStereo, which therefore starts from the
    // full setup.
    p.eqGeneration.fetch_add (1);
    p.saturar.store (true);
    p.perfil.store (0);
    p.colocar.store (true);
    p.sala.store (true);
    p.tipoSala.store (2);
    p.cantidadSala.store (1.0f);
    p.stageGeneration.fetch_add (1);
    prepareStereo (p);
    runSecond (state, p);
}
BENCHMARK (BM_RuduvuzAllFeaturesSecond)->Unit (benchmark::kMillisecond);

// A second instance's prepareToPlay finds the room's normalisation for the
// rate already taken: at most 50 ms.
void BM_RuduvuzSecondInstancePrepare (benchmark::State& state)
{
    // Stays alive through the loop and is prepared before it, so its own preparation is not in the
    // figure.
    RuduvuzProcessor first (nullptr);
    prepareStereo (first);
    for (auto _ : state)
    {
        RuduvuzProcessor p (nullptr);
        prepareStereo (p);
        benchmark::DoNotOptimize (&p);
    }
}
BENCHMARK (BM_RuduvuzSecondInstancePrepare)->Unit (benchmark::kMillisecond);
} // namespace
