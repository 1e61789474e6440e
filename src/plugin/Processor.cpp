#include "plugin/Processor.h"

#include "Names.h"
#include "params/FactoryLoops.h"
#include "params/StateReader.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

    // The saved tree: one element per parameter with its identifier and its value in its own units.
    const juce::Identifier parameterType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    constexpr int firstPartBus = 1;

    // Saved only when something is MIDI only, so the states of songs that use none stay as they were.
    const juce::Identifier midiOnlyAttribute { "midiOnly" };
    constexpr uint32_t allMidiOnlyBits = (1u << (Processor::wholeLoop + 1)) - 1;

    // The factory loop a song started from, by name; saved only when it is not the first.
    const juce::Identifier factoryLoopAttribute { "factoryLoop" };

    // Saved only once the user has sized the window, so older songs and untouched ones open at the
    // size the window picks for itself.
    const juce::Identifier windowSizeAttribute { "windowSize" };

    double validWindowPercent (double percent) { return std::isfinite (percent) && percent > 0.0 ? percent : 0.0; }

    bool sameValues (const ParameterValues& a, const ParameterValues& b)
    {
        for (int i = 0; i < numParameters; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
} // namespace

Processor::Processor (EditorFactory editorFactory)
    : AudioProcessor (buses()), makeEditor (std::move (editorFactory)), apvts (*this, nullptr, stateType, layout())
{
    for (size_t i = 0; i < inTableOrder.size(); ++i)
        inTableOrder[i] = dynamic_cast<const Parameter*> (apvts.getParameter (parameterTable()[i].id));

    // Hosts may ask for audio before they prepare us; be ready for the common case.
    Processor::prepareToPlay (defaultSampleRate, defaultBlockSize);
}

Processor::~Processor() = default;

juce::AudioProcessor::BusesProperties Processor::buses()
{
    // The main mix, then one output per part, in part order; the host enables those it wants.
    const auto stereo = juce::AudioChannelSet::stereo();
    return BusesProperties()
        .withOutput ("Output", stereo, true)
        .withOutput ("Kick", stereo, false)
        .withOutput ("Clap", stereo, false)
        .withOutput ("Hats", stereo, false)
        .withOutput ("Stabs", stereo, false);
}

juce::AudioProcessorValueTreeState::ParameterLayout Processor::layout() { return parameterLayout(); }

ParameterValues Processor::currentValues() const
{
    std::array<float, numParameters> held;
    for (size_t i = 0; i < inTableOrder.size(); ++i)
        held[i] = inTableOrder[i]->get();

    return ParameterValues (held);
}

Settings Processor::currentSettings() const { return currentValues().settings(); }

MixSettings Processor::currentMix() const { return currentValues().mix(); }

Processor::Published Processor::published() const noexcept
{
    Published p;
    p.playing = playing.load();
    p.synced = synced.load();
    p.beatPosition = beatPosition.load();
    p.hostBpm = hostBpm.load();
    p.bpm = bpm.load();
    for (int part = 0; part < numParts; ++part)
        p.hits[part] = hits[part].load();
    p.currentChord = currentChord.load();
    p.heldParts = heldParts.load();
    p.noteKey = noteKey.load();
    return p;
}

void Processor::setMidiOnly (int partOrWholeLoop, bool on) noexcept
{
    const auto bit = 1u << static_cast<uint32_t> (std::clamp (partOrWholeLoop, 0, wholeLoop));
    if (on)
        midiOnly.fetch_or (bit);
    else
        midiOnly.fetch_and (~bit);
}

void Processor::setWindowPercent (double percent) noexcept { windowSize.store (validWindowPercent (percent)); }

bool Processor::isMidiOnly (int partOrWholeLoop) const noexcept
{
    return (midiOnly.load() >> std::clamp (partOrWholeLoop, 0, wholeLoop)) & 1u;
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
    // Each draw that is applied is sent as a gesture of its own, even when it draws the value the
    // parameter holds, as RANDOM always has.
    const auto before = currentEntry();
    const auto locked = locks();
    for (const auto& draw : drawRandomLoop (random))
        if (! locked.guards (draw.parameter))
            setChoice (parameterTable()[static_cast<size_t> (draw.parameter)].id, draw.choice);

    if (! sameValues (currentValues(), before.values))
        history.replaced (before);
}

void Processor::setLocked (Lockable item, bool locked) noexcept
{
    auto changed = locks();
    changed.set (item, locked);
    lockBits.store (changed.toBits());
}

void Processor::replaceLoop (const ParameterValues& values, int loop)
{
    const auto before = currentEntry();
    if (loop == before.factoryLoop && sameValues (values, before.values))
        return;

    history.replaced (before);
    currentLoop.store (loop);
    setValues (values);
}

bool Processor::stepBack()
{
    const auto previous = history.back (currentEntry());
    if (previous)
        goTo (*previous);
    return previous.has_value();
}

bool Processor::stepForward()
{
    const auto next = history.forward (currentEntry());
    if (next)
        goTo (*next);
    return next.has_value();
}

void Processor::goTo (const LoopHistory::Entry& entry)
{
    // The lights are the club's, not the loop's, and whether notes play the loop is the song's: both
    // stay as the user set them.
    const auto now = currentValues();
    auto values = entry.values;
    for (const auto& kept : { param::lights, param::midiPlay })
        values.set (kept.slot, now[kept.slot]);

    const auto loopChanges = entry.factoryLoop != currentLoop.exchange (entry.factoryLoop);
    setValues (values);

    if (loopChanges)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String Processor::getName() const { return "QLM Velmora"; }

void Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const auto samples = juce::jmax (maximumBlockSize, smallestBlock);
    scratch.setSize (2, samples, false, false, true);

    // Hosts change the buses only while we are not playing, and prepare us again before they play.
    totalOutputChannels = getTotalNumOutputChannels();
    mainChannels = getMainBusNumOutputChannels();
    for (int p = 0; p < numParts; ++p)
    {
        const auto* bus = getBus (false, firstPartBus + p);
        partChannel[static_cast<size_t> (p)] =
            bus != nullptr && bus->isEnabled() ? getChannelIndexInProcessBlockBuffer (false, firstPartBus + p, 0) : -1;
    }

    engine.setMix (currentMix());
    engine.prepare (sampleRate, samples);
    engine.setSettings (currentSettings());

    songClock.prepare (sampleRate);
    previewBeat = 0.0;
    previewRunning = false;
}

void Processor::releaseResources() {}

Processor::Transport Processor::nextTransport (int numSamples)
{
    double hostTempo = 0.0;
    double hostBeat = 0.0;
    bool hostRunning = false;
    std::optional<int64_t> hostSample;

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
            if (const auto samples = position->getTimeInSamples())
                hostSample = *samples;
        }
    }

    hostBpm.store (hostTempo);
    const auto tempo = hostTempo > 0.0 ? hostTempo : static_cast<double> (inTableOrder[param::bpm.slot]->get());

    if (hostRunning)
    {
        previewRunning = false;
        const auto start = songClock.startBlock ({ hostBeat, tempo, hostSample }, numSamples);
        return { start, tempo, true, true, songClock.continued() };
    }

    songClock.stop();

    if (previewOn.load() || notePreview)
    {
        const bool continues = previewRunning;
        if (! previewRunning)
        {
            previewBeat = 0.0;
            previewRunning = true;
        }

        const auto start = previewBeat;
        previewBeat = start + numSamples * tempo / 60.0 / sampleRate;
        return { start, tempo, true, false, continues };
    }

    previewRunning = false;
    return { hostBeat, tempo, false, false, false };
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    buffer.clear();
    liveMidi.endAll (midi, 0);
}

double Processor::samplesPerBeat (double tempo) const
{
    return sampleRate * 60.0 / std::clamp (tempo, slowestHostTempo, fastestHostTempo);
}

Engine::PartOutputs Processor::partOutputs (juce::AudioBuffer<float>& buffer) const
{
    Engine::PartOutputs outputs;

    // An LV2 host cannot switch outputs off: all of them exist and any may be left unconnected, so
    // there the part outputs carry copies and the main mix stays whole.
    outputs.leaveMain = wrapperType != wrapperType_LV2;

    // A buffer unlike the layout we were prepared for gets the main mix only, rather than a part
    // written over channels that mean something else.
    if (buffer.getNumChannels() != totalOutputChannels)
        return outputs;

    for (size_t p = 0; p < outputs.parts.size(); ++p)
        if (partChannel[p] >= 0)
            outputs.parts[p] = { buffer.getWritePointer (partChannel[p]), buffer.getWritePointer (partChannel[p] + 1) };

    return outputs;
}

float Processor::wholeLoopPeak (const float* left, const float* right, const Engine::PartOutputs& outputs,
                                int numSamples)
{
    // The meter shows the whole loop wherever its parts play: the main mix plus the parts moved out of it.
    float blockPeak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i];
        float r = right[i];
        if (outputs.leaveMain)
            for (const auto& part : outputs.parts)
                if (part.left != nullptr)
                {
                    l += part.left[i];
                    r += part.right[i];
                }
        blockPeak = std::max ({ blockPeak, std::abs (l), std::abs (r) });
    }
    return blockPeak;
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

bool Processor::producesMidi() const { return true; }

juce::AudioProcessorEditor* Processor::createEditor() { return makeEditor != nullptr ? makeEditor (*this) : nullptr; }

bool Processor::hasEditor() const { return makeEditor != nullptr; }

int Processor::getNumPrograms() { return static_cast<int> (factoryLoops().size()); }

int Processor::getCurrentProgram() { return currentLoop.load(); }

void Processor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    replaceLoop (factoryLoops()[static_cast<size_t> (index)].applyTo (currentValues()), index);

    // A host may be choosing the program from inside a parameter change of its own, where the wrapper
    // passes no further changes on: this tells it to read every value again.
    updateHostDisplay (ChangeDetails().withProgramChanged (true).withParameterInfoChanged (true));
}

const juce::String Processor::getProgramName (int index)
{
    return index >= 0 && index < getNumPrograms() ? factoryLoops()[static_cast<size_t> (index)].name : "";
}

bool Processor::isFactoryLoopChanged() const
{
    const auto now = currentValues();
    return ! sameValues (factoryLoops()[static_cast<size_t> (currentLoop.load())].applyTo (now), now);
}

void Processor::setValues (const ParameterValues& values)
{
    // Only what changes. Every gesture begins before the first value is set and ends after the last,
    // so that a host records the whole change as one edit in its automation and undo.
    const auto now = currentValues();
    std::array<juce::RangedAudioParameter*, numParameters> changing {};
    for (size_t i = 0; i < inTableOrder.size(); ++i)
        if (values[static_cast<int> (i)] != now[static_cast<int> (i)])
            changing[i] = apvts.getParameter (inTableOrder[i]->paramID);

    for (auto* parameter : changing)
        if (parameter != nullptr)
            parameter->beginChangeGesture();

    for (size_t i = 0; i < changing.size(); ++i)
        if (auto* parameter = changing[i])
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[static_cast<int> (i)]));

    for (auto* parameter : changing)
        if (parameter != nullptr)
            parameter->endChangeGesture();
}

void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = apvts.copyState().createXml())
    {
        if (const auto silent = midiOnly.load(); silent != 0)
            xml->setAttribute (midiOnlyAttribute, static_cast<int> (silent));
        if (const auto loop = currentLoop.load(); loop != 0)
            xml->setAttribute (factoryLoopAttribute, factoryLoops()[static_cast<size_t> (loop)].name);
        locks().saveTo (*xml);
        if (const auto percent = windowSize.load(); percent > 0.0)
            xml->setAttribute (windowSizeAttribute, percent);
        copyXmlToBinary (*xml, destData);
    }
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = readStateBlob (data, sizeInBytes))
        restoreState (*xml);
}

bool Processor::restoreState (const juce::XmlElement& state)
{
    auto values = currentValues();
    if (! values.restore (state))
        return false;

    midiOnly.store (static_cast<uint32_t> (state.getIntAttribute (midiOnlyAttribute, 0)) & allMidiOnlyBits);
    currentLoop.store (std::max (0, factoryLoopIndex (state.getStringAttribute (factoryLoopAttribute))));
    lockBits.store (Locks::fromState (state).toBits());
    windowSize.store (validWindowPercent (state.getDoubleAttribute (windowSizeAttribute, 0.0)));

    juce::ValueTree restored (stateType);
    for (size_t i = 0; i < inTableOrder.size(); ++i)
        restored.appendChild (
            { parameterType,
              { { idProperty, inTableOrder[i]->paramID }, { valueProperty, values[static_cast<int> (i)] } } },
            nullptr);

    apvts.replaceState (restored);
    return true;
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() || layouts.outputBuses.size() != firstPartBus + numParts)
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    for (int bus = firstPartBus; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& part = layouts.outputBuses.getReference (bus);
        if (! part.isDisabled() && part != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

} // namespace velmora
