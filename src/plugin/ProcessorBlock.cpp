// The audio callback: a block played in spans between the incoming notes, each note taken on its own
// sample, with the preview that held parts start and stop.

#include "plugin/Processor.h"

#include "Names.h"
#include "params/FactoryLoops.h"

namespace velmora
{

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // The incoming notes are read before the buffer is cleared for the notes we send.
    const bool fromNotes = inTableOrder[param::midiPlay.slot]->get() > 0.5f;
    if (fromNotes)
        blockNotes.read (midi, numSamples);
    else
    {
        blockNotes.clear();
        notePlay.reset();
        notePreview = false;
    }

    midi.clear();
    buffer.clear();

    if (numSamples <= 0)
        return;

    // Only a host that breaks its promised block size makes this allocate.
    if (numSamples > scratch.getNumSamples())
        scratch.setSize (2, numSamples, false, false, true);

    auto transport = nextTransport (numSamples);

    // One reading of the parameters, so the loop and the mix come from the same moment.
    auto values = programRequest.valuesFor (currentValues());

    int32_t hitsBefore[numParts];
    for (int p = 0; p < numParts; ++p)
        hitsBefore[p] = engine.hitCount (p);

    // The block is played in spans between the incoming notes, so that each acts on its own sample.
    const auto outputs = partOutputs (buffer);
    int from = 0;
    for (const auto& message : blockNotes)
    {
        if (message.sample > from)
        {
            renderSpan (from, message.sample, transport, values, fromNotes, outputs, midi);
            from = message.sample;
        }
        takeNote (message, transport, values, numSamples);
    }
    renderSpan (from, numSamples, transport, values, fromNotes, outputs, midi);

    const auto* left = scratch.getReadPointer (0);
    const auto* right = scratch.getReadPointer (1);
    const auto blockPeak = wholeLoopPeak (left, right, outputs, numSamples);

    const auto mainOut = buffer.getNumChannels() == totalOutputChannels ? mainChannels : buffer.getNumChannels();
    if (mainOut >= 2)
    {
        buffer.copyFrom (0, 0, left, numSamples);
        buffer.copyFrom (1, 0, right, numSamples);
    }
    else if (mainOut == 1)
    {
        auto* out = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (left[i] + right[i]) * 0.5f;
    }

    heldParts.store (fromNotes ? notePlay.heldParts() : 0u);
    noteKey.store (fromNotes ? notePlay.key() : -1);
    publish (transport, blockPeak, hitsBefore);
}

void Processor::renderSpan (int from, int to, Transport& transport, const ParameterValues& values, bool fromNotes,
                            const Engine::PartOutputs& outputs, juce::MidiBuffer& midi)
{
    const auto settings = values.settings();
    engine.setSettings (fromNotes ? notePlay.withKey (settings) : settings);
    engine.setMix (values.mix());
    const auto silent = midiOnly.load();
    const auto held = notePlay.heldParts();
    for (int p = 0; p < numParts; ++p)
    {
        engine.silence (p, ((silent >> p) & 1u) != 0 || ((silent >> wholeLoop) & 1u) != 0);
        engine.leaveOut (p, fromNotes && ((held >> p) & 1u) == 0);
    }

    // Whatever sounds from before a stop or a jump ends before the song goes on, and so do the notes
    // of a part switched off or let go.
    liveMidi.follow (engine, midi, from);
    if (! transport.continues)
        liveMidi.endAll (midi, from);
    transport.continues = true;

    // The engine's own reckoning of a position inside a block, so that a span starts where it would.
    const auto startBeat =
        transport.playing ? transport.startBeat + from * transport.tempo / (60.0 * sampleRate) : transport.startBeat;

    const auto fromSpan = [from] (Engine::PartOutput out) {
        return out.left == nullptr ? out : Engine::PartOutput { out.left + from, out.right + from };
    };
    auto spanOutputs = outputs;
    for (auto& part : spanOutputs.parts)
        part = fromSpan (part);
    spanOutputs.space = fromSpan (spanOutputs.space);

    const auto numSamples = to - from;
    engine.process (scratch.getWritePointer (0) + from, scratch.getWritePointer (1) + from, spanOutputs, numSamples,
                    startBeat, transport.tempo, transport.playing);
    if (transport.playing)
        liveMidi.play (engine, startBeat, samplesPerBeat (transport.tempo), numSamples, midi, from);
}

void Processor::takeNote (const BlockNotes::Message& message, Transport& transport, ParameterValues& values,
                          int numSamples)
{
    const auto change = notePlay.take (message.data, message.size);

    if (change == NotePlay::Change::program)
    {
        const auto loop = notePlay.program();
        if (loop >= static_cast<int> (factoryLoops().size()))
            return;

        values = factoryLoops()[static_cast<size_t> (loop)].applyTo (values);
        programRequest.ask (loop, values);
        return;
    }

    // While parts are held the notes keep the preview going with the host stopped. The first part
    // held starts it from the loop's first beat on its sample, and letting go of the last stops it
    // there, unless the song or PLAY's own preview runs the clock.
    if (change != NotePlay::Change::parts)
        return;

    notePreview = notePlay.holdsAnyPart();
    if (transport.synced || previewOn.load())
        return;

    const auto beatsPerSample = transport.tempo / (60.0 * sampleRate);
    const auto sample = message.sample;
    if (notePreview && ! transport.playing)
    {
        previewRunning = true;
        transport = { -sample * beatsPerSample, transport.tempo, true, false, false };
        previewBeat = transport.startBeat + numSamples * beatsPerSample;
    }
    else if (! notePreview && transport.playing)
    {
        previewRunning = false;
        transport = { transport.startBeat + sample * beatsPerSample, transport.tempo, false, false, false };
    }
}

} // namespace velmora
