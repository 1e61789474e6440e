#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{

// Type of the saved parameter tree. Old songs are matched by it, so it never changes.
inline constexpr const char* stateType = "QLMVelmora";

// The 24 automatable parameters in the order hosts list them. Their identifiers key every saved
// song and every automation lane: never rename or reorder them.
juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();

} // namespace velmora
