#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora
{

// Saved states come from outside: a host's song, a file given to velmora-render. JUCE's XML reader
// hangs or reads past its buffer on some malformed texts, so every state is read through these,
// which check the text before JUCE parses it. Each returns the parsed tree, or nothing when the
// input is damaged or holds something our states never do; whether the tree is one of our states
// is the processor's to judge.

// The blob a host hands back: JUCE's binary wrapper (magic number, length, text).
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// A state file: either that blob, or the bare XML text inside it.
std::unique_ptr<juce::XmlElement> readStateFile (const juce::MemoryBlock& contents);

} // namespace velmora
