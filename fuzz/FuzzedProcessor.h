#pragma once

#include "plugin/Processor.h"

namespace velmora::fuzz
{

// One processor for the whole fuzzing run, with JUCE running around it.
inline Processor& processor()
{
    // Kept until the process ends: tearing JUCE down from a static destructor races its own statics.
    static const auto* juceRunning = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new Processor();
    juce::ignoreUnused (juceRunning);
    return *instance;
}

} // namespace velmora::fuzz
