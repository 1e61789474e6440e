#include "RenderCost.h"

#include "engine/StabVoice.h"
#include "loop/LoopBuilder.h"

#include <algorithm>
#include <array>

namespace velmora::render
{

namespace
{
    // Measured on the build machine at 48 kHz, in nanoseconds a sample: the drums, the reverb and the mix
    // together for each sample rendered; and a stab note for each sample that it rings, by its method.
    // For the methods a render keeps in ToneMemory, a note that reads its samples costs keptPerSample and
    // the note's own figure is only paid once per pitch and age. The subtractive notes run four at a time.
    constexpr double mixPerSample = 56.0;
    constexpr double notePerSample[] = {
        69.0, // additive
        65.0, // FM
        5.2, // subtractive
        23.0, // formant
    };
    constexpr double keptPerSample = 2.0;

    // The render plays the second pass whole and part of the first to warm it up.
    constexpr double passesRendered = 1.2;
} // namespace

double renderCost (const ExportSnapshot& snapshot)
{
    EventList list;
    buildLoop (snapshot.settings, list);

    const auto secondsPerBeat = 60.0 / snapshot.bpm;
    const auto samples = passesRendered * list.loopBeats * secondsPerBeat * snapshot.sampleRate;
    auto cost = samples * mixPerSample;

    if (! snapshot.settings.on[stabs])
        return cost;

    const auto& shape =
        dsp::StabVoice::shape (std::clamp (snapshot.mix.sound[stabs], 0, dsp::StabVoice::numShapes - 1));
    const auto kept = shape.type != dsp::StabType::Subtractive;
    const auto perSample = notePerSample[(size_t) shape.type];

    std::array<double, 128> longest {};
    double ringing = 0.0;
    for (int i = 0; i < list.count; ++i)
        if (const auto& e = list.events[i]; e.part >= stabs)
        {
            const auto seconds = dsp::StabVoice::ringSeconds (shape, e.length * secondsPerBeat);
            auto& pitch = longest[std::min<size_t> (e.note, longest.size() - 1)];
            ringing += seconds;
            pitch = std::max (pitch, seconds);
        }

    if (! kept)
        return cost + passesRendered * ringing * perSample * snapshot.sampleRate;

    double workedOut = 0.0; // seconds of samples that the first note of each pitch to ring so long works out
    for (const auto seconds : longest)
        workedOut += seconds;
    return cost + (passesRendered * ringing * keptPerSample + workedOut * perSample) * snapshot.sampleRate;
}

} // namespace velmora::render
