#pragma once

#include "engine/Engine.h"
#include "loop/Loop.h"
#include "params/ParameterValues.h"
#include "plugin/Parameters.h"
#include "plugin/PeakHold.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{

// The plug-in instance a host creates. It owns the parameters, one sound engine and the transport
// values it publishes for the editor and the stage. Each block it either follows the host's
// transport, runs its own preview clock, or stands still and lets the last notes ring out.
class Processor : public juce::AudioProcessor
{
public:
    Processor();
    ~Processor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Snapshots of the parameters, safe to take on any thread.
    ParameterValues currentValues() const;
    Settings currentSettings() const;
    MixSettings currentMix() const;

    // Sets a choice parameter to an index as one complete host gesture; unknown identifiers are ignored.
    void setChoice (const juce::String& parameterId, int index);

    // Takes the parameters from a saved state that was read with StateReader.h. A parameter the state
    // does not name, or names without a finite value, keeps its value. False, with nothing changed,
    // when the tree is not one of our states.
    bool restoreState (const juce::XmlElement& state);

    // New sounds and rhythms for all four parts and a new chord progression: exactly nine draws.
    void randomize (juce::Random& random);

    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState apvts;

    // Written by the editor: play the preview while the host is stopped.
    std::atomic<bool> previewOn { false };

    // Written by the audio callback after every block; each value stands on its own.
    std::atomic<bool> playing { false };
    std::atomic<bool> synced { false };
    std::atomic<double> beatPosition { 0.0 };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<double> bpm { 124.0 };
    std::atomic<int32_t> hits[numParts] {};
    std::atomic<int32_t> currentChord { 0 };
    PeakHold peak;

private:
    struct Transport
    {
        double startBeat;
        double tempo;
        bool playing;
        bool synced;
    };

    Transport nextTransport (int numSamples);
    void publish (const Transport& transport, float blockPeak, const int32_t (&hitsBefore)[numParts]);

    Engine engine;
    double sampleRate = 48000.0;
    double previewBeat = 0.0;
    bool previewRunning = false;
    juce::AudioBuffer<float> scratch;
    std::array<const Parameter*, numParameters> parameters {}; // in table order, looked up once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace velmora
