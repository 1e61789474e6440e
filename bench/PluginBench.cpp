#include "Bench.h"

#include "plugin/HostTransport.h"
#include "plugin/Processor.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

// Cost of the plug-in's audio callback as a host sees it (48 kHz, 512-sample blocks, in sync with a
// host playing at 124 bpm, default parameters), the same with MIDI play on and a note every
// sixteenth, the same with nothing sounding, and of saving and restoring its state on the message
// thread, which hosts do on every project save and load.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double tempo = 124.0;
constexpr double audioSeconds = 20.0;
constexpr int passes = 3; // the machine is shared: the fastest pass is the least disturbed one

// Plays `blocks` blocks, moving the host's position on while it runs. With `notes`, every part is
// held and the hats' own note is pressed or released on every sixteenth, as a busy MIDI clip would.
void play (velmora::Processor& processor, velmora::testing::HostTransport& host, int blocks, bool notes = false)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048); // the room JUCE's VST3 wrapper gives the notes the plug-in sends
    const auto samplesPerSixteenth = sampleRate * 60.0 / tempo / 4.0;
    int64_t sixteenth = 0;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (notes && b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, 1.0f), 0);
        for (const auto first = (int64_t) b * blockSize;; ++sixteenth)
        {
            const auto at = (int64_t) (sixteenth * samplesPerSixteenth) - first;
            if (! notes || at >= blockSize)
                break;
            midi.addEvent (sixteenth % 2 == 0 ? juce::MidiMessage::noteOn (1, 38, 1.0f)
                                              : juce::MidiMessage::noteOff (1, 38),
                           (int) at);
        }
        processor.processBlock (buffer, midi);
        if (host.isPlaying)
            host.ppq += blockSize * tempo / 60.0 / sampleRate;
    }
}

int blocksIn (double seconds) { return static_cast<int> (seconds * sampleRate / blockSize); }

velmora::testing::HostTransport playingHost()
{
    velmora::testing::HostTransport host;
    host.tempo = tempo;
    host.isPlaying = true;
    return host;
}

void measureCallback (const velmora::bench::Reporter& r, velmora::Processor& processor, bool notes)
{
    const std::string name = notes ? "plugin.callback_notes" : "plugin.callback";
    if (! r.wants (name + "."))
        return;

    if (auto* midiPlay = processor.parameters().getParameter ("vm_midi_play"))
        midiPlay->setValueNotifyingHost (notes ? 1.0f : 0.0f);

    auto host = playingHost();
    processor.setPlayHead (&host);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto blocks = blocksIn (audioSeconds);
    auto playAll = [&]
    {
        host.ppq = 0.0;
        play (processor, host, blocks, notes);
    };

    playAll(); // warm the caches
    const auto seconds = velmora::bench::fastestOf (passes, playAll);
    processor.setPlayHead (nullptr);

    const auto renderedSeconds = blocks * blockSize / sampleRate;
    r.figure (name + ".realtime_x", renderedSeconds / seconds, "x");
    r.figure (name + ".us_per_block", seconds * 1e6 / blocks, "us");
}

// A plug-in left loaded in a project costs this in every callback while nothing sounds: the host is
// stopped, the preview off and every tail has rung out.
void measureIdle (const velmora::bench::Reporter& r, velmora::Processor& processor)
{
    if (! r.wants ("plugin.idle"))
        return;

    auto host = playingHost();
    processor.setPlayHead (&host);
    processor.prepareToPlay (sampleRate, blockSize);

    play (processor, host, blocksIn (4.0));
    host.isPlaying = false;
    play (processor, host, blocksIn (30.0)); // the stabs' release, the reverb's tail

    constexpr int blocks = 20000;
    const auto seconds = velmora::bench::fastestOf (passes, [&] { play (processor, host, blocks); });
    processor.setPlayHead (nullptr);

    r.figure ("plugin.idle_us_per_block", seconds * 1e6 / blocks, "us");
}

void measureState (const velmora::bench::Reporter& r, velmora::Processor& processor)
{
    if (! r.wants ("plugin.state"))
        return;

    constexpr int repeats = 2000;
    juce::MemoryBlock saved;

    const auto saving = velmora::bench::fastestOf (passes,
                                                   [&]
                                                   {
                                                       for (int i = 0; i < repeats; ++i)
                                                       {
                                                           saved.reset();
                                                           processor.getStateInformation (saved);
                                                       }
                                                   });

    const auto restoring = velmora::bench::fastestOf (passes,
                                                      [&]
                                                      {
                                                          for (int i = 0; i < repeats; ++i)
                                                              processor.setStateInformation (
                                                                  saved.getData(), static_cast<int> (saved.getSize()));
                                                      });

    r.figure ("plugin.state.save_us", saving * 1e6 / repeats, "us");
    r.figure ("plugin.state.restore_us", restoring * 1e6 / repeats, "us");
    r.figure ("plugin.state.bytes", static_cast<double> (saved.getSize()), "B");
}

velmora::bench::Registration reg ("plugin.",
                                  [] (const velmora::bench::Reporter& r)
                                  {
                                      const juce::ScopedJuceInitialiser_GUI juce;
                                      const auto processor = std::make_unique<velmora::Processor>();
                                      measureCallback (r, *processor, false);
                                      measureCallback (r, *processor, true);
                                      measureIdle (r, *processor);
                                      measureState (r, *processor);
                                  });
} // namespace
