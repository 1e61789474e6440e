#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace velmora
{

// The system's own spelling of a path: UTF-16 on Windows, where narrow strings are in the local code
// page, UTF-8 elsewhere.
std::filesystem::path systemPath (const juce::File& file);

// Moves a file or a folder by the system's own rename, which moves it whole or changes nothing:
// unlike juce::File::moveFileTo, which deletes an empty folder in the way and falls back to copying.
bool renameWhole (const juce::File& from, const juce::File& to);

} // namespace velmora
