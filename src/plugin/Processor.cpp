#include "plugin/Processor.h"

#include "Names.h"
#include "editor/Editor.h"
#include "plugin/Parameters.h"
#include "plugin/StateReader.h"

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr double defaultSampleRate = 48000.0;
    constexpr int defaultBlockSize = 512;
    constexpr int smallestBlock = 64;

    // Tempos at or beyond these bounds are treated as a host that reports none.
    constexpr double slowestHostTempo = 20.0;
    constexpr double fastestHostTempo = 400.0;

    const juce::Identifier valueProperty { "value" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier parameterType { "PARAM" };

    bool isFiniteFloat (const juce::var& value)
    {
        const auto number = static_cast<double> (value);
        return std::isfinite (number) && std::abs (number) <= std::numeric_limits<float>::max();
    }

    // Prepares a restored tree so that replacing ours changes only what it validly holds: a parameter it
    // does not name keeps its current value, and so does one whose saved value is not a finite number,
    // which would otherwise reach the sound as it is.
    void keepCurrentValuesWhereMissing (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& state,
                                        const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        juce::StringArray named;

        for (auto child : restored)
        {
            const auto id = child.getProperty (idProperty).toString();
            const auto* current = state.getRawParameterValue (id);
            if (current == nullptr)
                continue;

            named.add (id);
            if (const auto* value = child.getPropertyPointer (valueProperty);
                value != nullptr && ! isFiniteFloat (*value))
                child.setProperty (valueProperty, current->load(), nullptr);
        }

        for (const auto* parameter : parameters)
        {
            const auto id = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter)->getParameterID();
            if (! named.contains (id))
            {
                const auto current = state.getRawParameterValue (id)->load();
                restored.appendChild ({ parameterType, { { idProperty, id }, { valueProperty, current } } }, nullptr);
            }
        }
    }
} // namespace

Processor::RawValues::RawValues (const juce::AudioProcessorValueTreeState& state)
    : chords (state.getRawParameterValue (pid::chords)),
      key (state.getRawParameterValue (pid::key)),
      bars (state.getRawParameterValue (pid::bars)),
      swing (state.getRawParameterValue (pid::swing)),
      space (state.getRawParameterValue (pid::space)),
      bpm (state.getRawParameterValue (pid::bpm)),
      volume (state.getRawParameterValue (pid::volume))
{
    for (int p = 0; p < numParts; ++p)
    {
        on[p] = state.getRawParameterValue (pid::on[p]);
        sound[p] = state.getRawParameterValue (pid::sound[p]);
        pattern[p] = state.getRawParameterValue (pid::pattern[p]);
        level[p] = state.getRawParameterValue (pid::level[p]);
    }
}

Processor::Processor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, layout()),
      raw (apvts)
{
    // Hosts may ask for audio before they prepare us; be ready for the common case.
    Processor::prepareToPlay (defaultSampleRate, defaultBlockSize);
}

Processor::~Processor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout Processor::layout() { return parameterLayout(); }

Settings Processor::currentSettings() const
{
    Settings s;

    for (int p = 0; p < numParts; ++p)
    {
        s.on[p] = raw.on[p]->load() > 0.5f;
        s.pattern[p] = static_cast<int32_t> (raw.pattern[p]->load());
    }

    s.chords = static_cast<int32_t> (raw.chords->load());
    s.key = static_cast<int32_t> (raw.key->load());

    const auto barsIndex = static_cast<int> (raw.bars->load());
    s.bars = barsIndex == 0 ? 1 : (barsIndex == 1 ? 2 : 4);
    s.swing = 0.01f * raw.swing->load();

    return s;
}

MixSettings Processor::currentMix() const
{
    MixSettings m;

    for (int p = 0; p < numParts; ++p)
    {
        m.sound[p] = static_cast<int32_t> (raw.sound[p]->load());
        m.levelDb[p] = raw.level[p]->load();
    }

    m.space = 0.01f * raw.space->load();
    m.volumeDb = raw.volume->load();
    return m;
}

void Processor::setChoice (const juce::String& parameterId, int index)
{
    auto* parameter = apvts.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    parameter->endChangeGesture();
}

void Processor::randomize (juce::Random& random)
{
    // Each value is drawn before its parameter is looked up, so the draws always come in the same nine.
    for (int p = 0; p < numParts; ++p)
    {
        const auto sound = random.nextInt (names::sounds (p).size);
        setChoice (pid::sound[p], sound);

        const auto pattern = random.nextInt (names::patterns (p).size);
        setChoice (pid::pattern[p], pattern);
    }

    const auto chords = random.nextInt (static_cast<int> (names::chords.size()));
    setChoice (pid::chords, chords);
}

const juce::String Processor::getName() const { return "QLM Velmora"; }

void Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const auto samples = juce::jmax (maximumBlockSize, smallestBlock);
    scratch.setSize (2, samples, false, false, true);

    engine.setMix (currentMix());
    engine.prepare (sampleRate, samples);
    engine.setSettings (currentSettings());

    previewBeat = 0.0;
    previewRunning = false;
}

void Processor::releaseResources() {}

Processor::Transport Processor::nextTransport (int numSamples)
{
    double hostTempo = 0.0;
    double hostBeat = 0.0;
    bool hostRunning = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            hostTempo = position->getBpm().orFallback (0.0);
            if (! (hostTempo > slowestHostTempo && hostTempo < fastestHostTempo))
                hostTempo = 0.0;

            // A position that is not a number could not place the loop; such a host counts as having none.
            const auto ppq = position->getPpqPosition();
            const bool hasBeat = ppq.hasValue() && std::isfinite (*ppq);
            hostBeat = hasBeat ? *ppq : 0.0;
            hostRunning = position->getIsPlaying() && hasBeat;
        }
    }

    hostBpm.store (hostTempo);
    const auto tempo = hostTempo > 0.0 ? hostTempo : static_cast<double> (raw.bpm->load());

    if (hostRunning)
    {
        previewRunning = false;
        return { hostBeat, tempo, true, true };
    }

    if (previewOn.load())
    {
        if (! previewRunning)
        {
            previewBeat = 0.0;
            previewRunning = true;
        }

        const auto start = previewBeat;
        previewBeat = start + numSamples * tempo / 60.0 / sampleRate;
        return { start, tempo, true, false };
    }

    previewRunning = false;
    return { hostBeat, tempo, false, false };
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    midi.clear();
    buffer.clear();

    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    // Only a host that breaks its promised block size makes this allocate.
    if (numSamples > scratch.getNumSamples())
        scratch.setSize (2, numSamples, false, false, true);

    const auto transport = nextTransport (numSamples);

    engine.setSettings (currentSettings());
    engine.setMix (currentMix());

    int32_t hitsBefore[numParts];
    for (int p = 0; p < numParts; ++p)
        hitsBefore[p] = engine.hitCount (p);

    auto* left = scratch.getWritePointer (0);
    auto* right = scratch.getWritePointer (1);
    engine.process (left, right, numSamples, transport.startBeat, transport.tempo, transport.playing);

    float blockPeak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        blockPeak = std::max ({ blockPeak, std::abs (left[i]), std::abs (right[i]) });

    if (buffer.getNumChannels() >= 2)
    {
        buffer.copyFrom (0, 0, left, numSamples);
        buffer.copyFrom (1, 0, right, numSamples);
    }
    else if (buffer.getNumChannels() == 1)
    {
        auto* out = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (left[i] + right[i]) * 0.5f;
    }

    publish (transport, blockPeak, hitsBefore);
}

void Processor::publish (const Transport& transport, float blockPeak, const int32_t (&hitsBefore)[numParts])
{
    peak.publish (blockPeak);

    // The engine's counters restart when it is prepared again; ours only ever grow.
    for (int p = 0; p < numParts; ++p)
    {
        const auto added = engine.hitCount (p) - hitsBefore[p];
        if (added > 0)
            hits[p].fetch_add (added);
    }

    currentChord.store (engine.currentChord());
    playing.store (transport.playing);
    synced.store (transport.synced);
    beatPosition.store (transport.startBeat);
    bpm.store (transport.tempo);
}

double Processor::getTailLengthSeconds() const { return 2.0; }

bool Processor::acceptsMidi() const { return true; }

bool Processor::producesMidi() const { return false; }

juce::AudioProcessorEditor* Processor::createEditor() { return new Editor (*this); }

bool Processor::hasEditor() const { return true; }

int Processor::getNumPrograms() { return 1; }

int Processor::getCurrentProgram() { return 0; }

void Processor::setCurrentProgram (int) {}

const juce::String Processor::getProgramName (int) { return "Default"; }

void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = readStateBlob (data, sizeInBytes))
        restoreState (*xml);
}

bool Processor::restoreState (const juce::XmlElement& state)
{
    if (! state.hasTagName (stateType))
        return false;

    auto restored = juce::ValueTree::fromXml (state);
    if (! restored.isValid())
        return false;

    keepCurrentValuesWhereMissing (restored, apvts, getParameters());
    apvts.replaceState (restored);
    return true;
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

} // namespace velmora
