#pragma once

#include <functional>

namespace velmora
{

// What the window may ask of the stand-alone application it runs in. A plug-in in a host has none
// of these: there the host owns the audio device and the way out.
struct StandaloneServices
{
    std::function<bool()> audioOutputOpen; // an audio device is open and has outputs
    std::function<void()> quit; // as closing the application's window does: saves, then quits
    std::function<void()> openAudioSettings; // the application's Audio/MIDI Settings window
};

} // namespace velmora
