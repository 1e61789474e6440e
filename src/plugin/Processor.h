#pragma once

#include "engine/Engine.h"
#include "loop/Loop.h"
#include "params/Locks.h"
#include "params/LoopHistory.h"
#include "params/ParameterValues.h"
#include "plugin/LiveMidi.h"
#include "plugin/NotePlay.h"
#include "plugin/Parameters.h"
#include "plugin/PeakHold.h"
#include "plugin/ProgramRequest.h"
#include "plugin/SongClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace velmora
{

// The plug-in instance a host creates. It owns the parameters, one sound engine and the transport
// values it publishes for the editor and the stage. Each block it either follows the host's
// transport, runs its own preview clock, or stands still and lets the last notes ring out.
class Processor final : public juce::AudioProcessor
{
public:
    // Makes the window for this processor; the host owns what it returns.
    using EditorFactory = std::function<juce::AudioProcessorEditor*(Processor&)>;

    // What the audio callback published after its latest block. Each value is stored on its own, so
    // values read together may come from neighbouring blocks.
    struct Published
    {
        bool playing = false;
        bool synced = false; // following a playing host rather than the preview
        double beatPosition = 0.0; // at the start of the block
        double hostBpm = 0.0; // 0 while the host reports no usable tempo
        double bpm = 124.0; // the tempo the block played at
        std::array<int32_t, numParts> hits {}; // notes played so far, by part; they only ever grow
        int32_t currentChord = 0;

        // While MIDI play is on: bit p for each part p a held note plays, and the key (0 = C) the last
        // key note set, -1 while the key parameter holds.
        uint32_t heldParts = 0;
        int32_t noteKey = -1;
    };

    // Without a factory the processor has no editor, as for a host that only renders.
    explicit Processor (EditorFactory makeEditor = {});
    ~Processor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Snapshots of the parameters, safe to take on any thread.
    ParameterValues currentValues() const;
    Settings currentSettings() const;
    MixSettings currentMix() const;

    juce::AudioProcessorValueTreeState& parameters() noexcept { return apvts; }
    const juce::AudioProcessorValueTreeState& parameters() const noexcept { return apvts; }

    // Play the preview while the host is stopped; set from the editor, read by the audio callback.
    void setPreview (bool on) noexcept { previewOn.store (on); }
    bool isPreviewOn() const noexcept { return previewOn.load(); }

    Published published() const noexcept;

    // For users who play the loop's notes on another instrument: a part, or the whole loop, whose
    // built-in sound is silent while its notes still go out as MIDI (and still move the club). Set
    // on the message thread; saved with the song.
    static constexpr int wholeLoop = numParts;
    void setMidiOnly (int partOrWholeLoop, bool on) noexcept;
    bool isMidiOnly (int partOrWholeLoop) const noexcept;

    // The window's size as a percentage of its design size, as the user last chose it, or 0 while
    // the song has never been given one. Set on the message thread; saved with the song once set.
    void setWindowPercent (double percent) noexcept;
    double windowPercent() const noexcept { return windowSize.load(); }

    // The loudest sample since the previous call, which it resets to 0 (see PeakHold.h).
    float takePeak() noexcept { return peak.take(); }

    // The factory loop the song came from (the host's current program) has been changed since.
    bool isFactoryLoopChanged() const;

    // Sets a choice parameter to an index as one complete host gesture; unknown identifiers are ignored.
    void setChoice (const juce::String& parameterId, int index);

    // Takes the parameters, which parts are MIDI only, what is locked and the window's size from a saved state that was
    // read with StateReader.h (a state saved before those existed has none). A parameter the state
    // does not name, or names without a finite value, keeps its value. False, with nothing changed,
    // when the tree is not one of our states.
    bool restoreState (const juce::XmlElement& state);

    // New sounds and rhythms for all four parts and a new chord progression: exactly nine draws,
    // applied to what is not locked. The loop it replaces can be had back with stepBack().
    void randomize (juce::Random& random);

    // What RANDOM keeps. Set on the message thread; saved with the song.
    void setLocked (Lockable item, bool locked) noexcept;
    bool isLocked (Lockable item) const noexcept { return locks().has (item); }
    Locks locks() const noexcept { return Locks::fromBits (lockBits.load()); }

    // Back to the loop that RANDOM or a factory loop last replaced, and forward again; each step sets
    // the parameters as one host gesture and keeps the lights. False when there is no step to take.
    // Message thread only.
    bool stepBack();
    bool stepForward();
    bool canStepBack() const noexcept { return history.canGoBack(); }
    bool canStepForward() const noexcept { return history.canGoForward(); }

    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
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

private:
    struct Transport
    {
        double startBeat;
        double tempo;
        bool playing;
        bool synced;
        bool continues; // the song goes on from where the last block ended
    };

    static BusesProperties buses();
    Transport nextTransport (int numSamples);

    // Renders the samples [from, to) of the block, the loop arranged by the held notes when fromNotes.
    void renderSpan (int from, int to, Transport& transport, const ParameterValues& values, bool fromNotes,
                     const Engine::PartOutputs& outputs, juce::MidiBuffer& midi);

    // Takes an incoming note or Program Change on its sample, with what it changes from there on.
    void takeNote (const BlockNotes::Message& message, Transport& transport, ParameterValues& values, int numSamples);

    // Sets every parameter whose value differs, all in one host gesture.
    void setValues (const ParameterValues& values);

    // Puts `values`, from the factory loop `loop`, in place of the current loop, which the history keeps.
    void replaceLoop (const ParameterValues& values, int loop);
    void goTo (const LoopHistory::Entry& entry);
    LoopHistory::Entry currentEntry() const { return { currentValues(), currentLoop.load() }; }
    double samplesPerBeat (double tempo) const;
    Engine::PartOutputs partOutputs (juce::AudioBuffer<float>& buffer) const;
    static float wholeLoopPeak (const float* left, const float* right, const Engine::PartOutputs& outputs,
                                int numSamples);
    void publish (const Transport& transport, float blockPeak, const int32_t (&hitsBefore)[numParts]);

    const EditorFactory makeEditor;
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> previewOn { false };
    std::atomic<uint32_t> midiOnly { 0 }; // bit p for part p, bit wholeLoop for all of them
    std::atomic<int> currentLoop { 0 }; // the factory loop the song came from, the host's program
    std::atomic<uint32_t> lockBits { 0 }; // Locks::toBits
    std::atomic<double> windowSize { 0.0 }; // percent; 0 until chosen
    LoopHistory history; // message thread only

    // Written by the audio callback after every block; each value stands on its own.
    std::atomic<bool> playing { false };
    std::atomic<bool> synced { false };
    std::atomic<double> beatPosition { 0.0 };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<double> bpm { 124.0 };
    std::atomic<int32_t> hits[numParts] {};
    std::atomic<int32_t> currentChord { 0 };
    std::atomic<uint32_t> heldParts { 0 };
    std::atomic<int32_t> noteKey { -1 };
    PeakHold peak;

    ProgramRequest programRequest { [this] (int loop) { setCurrentProgram (loop); } };

    Engine engine;
    double sampleRate = 48000.0;
    SongClock songClock; // where the loop is while the host plays
    LiveMidi liveMidi; // the loop's notes as MIDI, and those still sounding
    double previewBeat = 0.0;
    bool previewRunning = false;
    NotePlay notePlay;
    BlockNotes blockNotes;
    bool notePreview = false; // held notes play the preview while the host is stopped
    juce::AudioBuffer<float> scratch;
    int totalOutputChannels = 2; // in the layout we were last prepared for
    int mainChannels = 2;
    std::array<int, numParts> partChannel {}; // first channel of each part's output, -1 while it has none
    std::array<const Parameter*, numParameters> inTableOrder {}; // in table order, looked up once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace velmora
