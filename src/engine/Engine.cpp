#include "Engine.h"

#include "Mixing.h"
#include "Noise.h"
#include "loop/LoopBuilder.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora
{

namespace
{
    constexpr int minBlockSize = 64;
    constexpr int numBusChannels = 2 * numParts;

    constexpr float partFloorDb = -60.0f;
    constexpr float masterFloorDb = -100.0f;

    // The reverb comes to rest once nothing has been sent to it and its output has stayed 90 dB down
    // for longer than its longest path through the delays (about 2400 samples at 48 kHz) twice over.
    // It never falls silent by itself: the rounding that keeps its filters out of denormals leaves it
    // circling at about 5e-6.
    constexpr float restLevel = 3e-5f;
    constexpr int restSamples = 8192;

    // How loud the reverb's return comes back into the mix at full space.
    constexpr float returnGain = 0.45f;

    bool allZero (const float* x, int n)
    {
        return std::all_of (x, x + n, [] (float v) { return v == 0.0f; });
    }

    void softClipAll (float* x, int n) { std::transform (x, x + n, x, dsp::softClip); }

    Engine::PartOutput advanced (Engine::PartOutput out, int samples)
    {
        return out.left != nullptr ? Engine::PartOutput { out.left + samples, out.right + samples } : out;
    }
} // namespace

Engine::Engine() { prepare (sampleRate, blockSize); }

void Engine::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max (maxBlockSize, minBlockSize);
    buses.assign (static_cast<size_t> (numBusChannels * blockSize), 0.0f);
    send.assign (static_cast<size_t> (2 * blockSize), 0.0f);
    rampBuffer.assign (static_cast<size_t> (blockSize), 0.0f);
    rampLength = 0;
    std::fill (std::begin (busClear), std::end (busClear), true);
    reverbInput.assign (static_cast<size_t> (2 * blockSize), 0.0f);
    pumpGain.assign (static_cast<size_t> (blockSize), 1.0f);

    stabFilter.prepare (sampleRate);
    pump.prepare (sampleRate);

    reverb.prepare (sampleRate, reverbRoomSize, reverbDamping);

    kickVoices.prepare (sampleRate);
    clapVoices.prepare (sampleRate);
    hatVoices.prepare (sampleRate);
    stabVoices.prepare (sampleRate);

    reset();
}

void Engine::reset()
{
    kickVoices.stopAll();
    clapVoices.stopAll();
    hatVoices.stopAll();
    stabVoices.stopAll();

    stabFilter.reset();
    pump.reset();
    reverb.reset();
    reverbAtRest = true;
    quietSamples = 0;
    std::fill (std::begin (hits), std::end (hits), 0);
    chord = 0;
    wasPlaying = false;

    for (int p = 0; p < numParts; ++p)
        prevGain[p] = dsp::decibelsToGain (mix.levelDb[p], partFloorDb);
    prevMaster = dsp::decibelsToGain (mix.volumeDb, masterFloorDb);
    prevSpace = mix.space;
    prevPump = mix.pump;
}

void Engine::setSettings (const Settings& s)
{
    if (hasSettings && s == settings)
        return;

    settings = s;
    hasSettings = true;
    buildLoop (settings, events);
}

void Engine::releaseAll()
{
    const int hatFade = static_cast<int> (hatFadeSeconds * sampleRate);

    stabVoices.forEachSounding ([] (dsp::StabVoice& v) { v.release(); });
    hatVoices.forEachSounding ([hatFade] (dsp::HatVoice& v) { v.startFade (hatFade); });
}

void Engine::trigger (const Event& e, int /*offset*/, double samplesPerBeat)
{
    const uint32_t seed = dsp::seedBase (e);
    const int part = std::min (static_cast<int> (e.part), static_cast<int> (stabs));

    switch (part)
    {
        case kick:
        {
            // Two voices hand over: the sounding kick fades out over 4 ms while the new one starts, in the
            // second voice only while the first sounds alone.
            const int kickFade = static_cast<int> (kickFadeSeconds * sampleRate);
            kickVoices.forEachSounding ([kickFade] (dsp::KickVoice& v) { v.startFade (kickFade); });

            auto& voice = (kickVoices[0].isActive() && ! kickVoices[1].isActive()) ? kickVoices[1] : kickVoices[0];
            voice.start (mix.sound[kick], e.velocity, seed);
            break;
        }

        case clap: clapVoices.freeOrOldest().start (mix.sound[clap], e.velocity, seed); break;

        case hats:
        {
            // Any new hat chokes a ringing open hat, as a closing pedal would.
            const int hatFade = static_cast<int> (hatFadeSeconds * sampleRate);
            hatVoices.forEachSounding (
                [hatFade] (dsp::HatVoice& v)
                {
                    if (v.isOpen())
                        v.startFade (hatFade);
                });

            hatVoices.freeOrOldest().start (mix.sound[hats], e.note == 46, e.velocity, seed);
            break;
        }

        default:
        {
            const int gate = static_cast<int> (std::llround (samplesPerBeat * e.length));
            const float pan = 0.5f + 0.08f * static_cast<float> (e.note % 5 - 2);
            stabVoices.freeOrOldest().start (mix.sound[stabs], e.note, e.velocity, gate, pan);
            break;
        }
    }

    countNote (e);
}

void Engine::countNote (const Event& e)
{
    const int part = std::min (static_cast<int> (e.part), static_cast<int> (stabs));
    if (part == stabs)
        chord = chordIndexAt (settings, e.start);

    ++hits[part];
}

void Engine::renderVoices (int from, int to)
{
    if (from >= to)
        return;

    const int count = to - from;
    kickVoices.render (bus (0) + from, bus (1) + from, count);
    clapVoices.render (bus (2) + from, bus (3) + from, count);
    hatVoices.render (bus (4) + from, bus (5) + from, count);
    stabVoices.render (bus (6) + from, bus (7) + from, count);
}

void Engine::keepTones (dsp::ToneMemory* memory)
{
    for (size_t i = 0; i < numStabVoices; ++i)
        stabVoices[i].keepTonesIn (memory);
}

void Engine::process (float* left, float* right, int numSamples, double startBeat, double bpm, bool playing)
{
    process (left, right, {}, numSamples, startBeat, bpm, playing);
}

void Engine::process (float* left, float* right, const PartOutputs& partOutputs, int numSamples, double startBeat,
                      double bpm, bool playing)
{
    numStarted = 0;

    if (numSamples > blockSize)
    {
        for (int done = 0; done < numSamples; done += blockSize)
        {
            auto chunkOutputs = partOutputs;
            for (auto& out : chunkOutputs.parts)
                out = advanced (out, done);
            chunkOutputs.space = advanced (chunkOutputs.space, done);

            const int chunk = std::min (blockSize, numSamples - done);
            processChunk (left + done, right + done, chunkOutputs, done, chunk,
                          startBeat + done * bpm / (60.0 * sampleRate), bpm, playing);
        }
        return;
    }

    processChunk (left, right, partOutputs, 0, numSamples, startBeat, bpm, playing);
}

void Engine::processChunk (float* left, float* right, const PartOutputs& partOutputs, int firstSample, int numSamples,
                           double startBeat, double bpm, bool playing)
{
    if (numSamples < 1)
        return;

    if (! hasSettings)
        setSettings (settings);

    if (! playing && wasPlaying)
        releaseAll();
    wasPlaying = playing;
    numPending = 0;
    numKicks = 0;

    double samplesPerBeat = 0.0;
    if (playing && events.count > 0)
    {
        samplesPerBeat = sampleRate * 60.0 / std::clamp (bpm, 20.0, 400.0);
        scheduleBlock (numSamples, startBeat, samplesPerBeat);
    }

    // A part with no voice sounding and no note starting in this block leaves its bus alone. The stabs'
    // bus sounds on while their high-pass rings out.
    bool sounding[numParts] = { kickVoices.anySounding(), clapVoices.anySounding(), hatVoices.anySounding(),
                                stabVoices.anySounding() || ! stabFilter.atRest() };
    for (int i = 0; i < numPending; ++i)
    {
        const int part = std::min (static_cast<int> (events.events[pending[static_cast<size_t> (i)].position].part),
                                   static_cast<int> (stabs));
        if (! leftOut[part] && ! silenced[part])
            sounding[part] = true;
    }
    clearBuses (sounding, numSamples);

    int cursor = 0;
    for (int i = 0; i < numPending; ++i)
    {
        const auto& p = pending[static_cast<size_t> (i)];
        const auto& e = events.events[p.position];
        const int part = std::min (static_cast<int> (e.part), static_cast<int> (stabs));
        if (leftOut[part])
            continue;

        if (numStarted < maxStartedNotes)
            started[static_cast<size_t> (numStarted++)] = { firstSample + p.offset, p.position };

        // The pump follows the kick's notes, sounding or played by another instrument.
        if (part == kick)
            kickOffsets[static_cast<size_t> (numKicks++)] = p.offset;

        if (silenced[part])
        {
            countNote (e);
            continue;
        }

        renderVoices (cursor, p.offset);
        trigger (e, p.offset, samplesPerBeat);
        cursor = std::max (cursor, static_cast<int> (p.offset));
    }

    renderVoices (cursor, numSamples);
    if (sounding[stabs])
        stabFilter.process (bus (6), bus (7), numSamples);

    const float* duck = pumpBlock (numSamples, samplesPerBeat, sounding);
    mixBlock (left, right, partOutputs, numSamples, sounding, duck);
}

// Ducks the hats' and the stabs' buses under the block's kicks, in place, so that the main mix, the
// reverb send and the parts' own outputs all hear them ducked. The pump's gain, for the reverb's return,
// or null when the pump is off and has left the block alone.
const float* Engine::pumpBlock (int numSamples, double samplesPerBeat, const bool (&sounding)[numParts])
{
    const float from = prevPump;
    const float to = mix.pump;
    prevPump = to;

    const bool pumping = from > 0.0f || to > 0.0f;
    float* gain = pumping ? pumpGain.data() : nullptr;
    pump.process (gain, numSamples, kickOffsets.data(), numKicks, samplesPerBeat, from, to);
    if (! pumping)
        return nullptr;

    for (const int part : { static_cast<int> (hats), static_cast<int> (stabs) })
        for (const int channel : { 2 * part, 2 * part + 1 })
            if (sounding[part])
                dsp::Pump::apply (gain, bus (channel), numSamples);
    return gain;
}

void Engine::clearBuses (const bool (&sounding)[numParts], int numSamples)
{
    for (int p = 0; p < numParts; ++p)
    {
        const int length = sounding[p] ? numSamples : (busClear[p] ? 0 : blockSize);
        std::fill (bus (2 * p), bus (2 * p) + length, 0.0f);
        std::fill (bus (2 * p + 1), bus (2 * p + 1) + length, 0.0f);
        busClear[p] = ! sounding[p];
    }
}

void Engine::scheduleBlock (int numSamples, double startBeat, double samplesPerBeat)
{
    // An event plays on the sample nearest to it, so a block takes the events from half a sample
    // before its first sample to half a sample before the next block's: one in the last half sample
    // is the next block's first, wherever the blocks divide the song. The tolerance sends an event that
    // rounding puts a hair from that edge to the next block, so no event is lost or played twice.
    constexpr double tolerance = 1e-7;

    const double halfSample = 0.5 / samplesPerBeat;
    const double endBeat = startBeat + numSamples / samplesPerBeat;
    const double lo = startBeat - halfSample - tolerance;
    const double hi = endBeat - halfSample - tolerance;
    const double loopBeats = events.loopBeats;

    double k = std::floor (lo / loopBeats);
    double base = k * loopBeats;

    while (endBeat > base)
    {
        for (int i = 0; i < events.count; ++i)
        {
            const double t = events.events[i].start + base;
            if (t < lo)
                continue;
            if (t >= hi)
                break;

            if (numPending < maxPendingTriggers)
            {
                const auto offset = std::clamp (std::llround ((t - startBeat) * samplesPerBeat), 0LL,
                                                static_cast<long long> (numSamples - 1));
                pending[static_cast<size_t> (numPending++)] = { static_cast<int32_t> (offset), i };
            }
        }

        k += 1.0;
        base = k * loopBeats;
    }
}

void Engine::mixBlock (float* left, float* right, const PartOutputs& partOutputs, int numSamples,
                       const bool (&sounding)[numParts], const float* duck)
{
    float target[numParts];
    for (int p = 0; p < numParts; ++p)
        target[p] = dsp::decibelsToGain (mix.levelDb[p], partFloorDb);
    const float master = dsp::decibelsToGain (mix.volumeDb, masterFloorDb);
    const float space = mix.space;

    // Every change of level, space or master glides linearly over this block, reaching its target on
    // the last sample, so that moving a control never clicks.
    float* ramp = rampBuffer.data();
    if (rampLength != numSamples)
    {
        const auto n = static_cast<float> (numSamples);
        for (int j = 0; j < numSamples; ++j)
            ramp[j] = static_cast<float> (j + 1) / n;
        rampLength = numSamples;
    }

    const float s0 = prevSpace;
    const bool reverbRuns = s0 > leastSpace || space > leastSpace;
    const bool anySounding = sounding[kick] || sounding[clap] || sounding[hats] || sounding[stabs];

    mixPartOutputs (partOutputs, numSamples, target, master, sounding);

    // Silent buses and a reverb that is skipped or at rest mix to exact zeros, whatever the levels.
    if (! anySounding && (reverbAtRest || ! reverbRuns))
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        mixSpaceOutput (partOutputs, numSamples, false, s0, space, master);
        std::copy (std::begin (target), std::end (target), std::begin (prevGain));
        prevSpace = space;
        prevMaster = master;
        return;
    }

    const float* kickL = bus (0);
    const float* kickR = bus (1);
    const float* clapL = bus (2);
    const float* clapR = bus (3);
    const float* hatsL = bus (4);
    const float* hatsR = bus (5);
    const float* stabsL = bus (6);
    const float* stabsR = bus (7);
    float* sendL = sendChannel (0);
    float* sendR = sendChannel (1);

    // A part playing on an output of its own is mixed in at zero gain: adding its zeros leaves the
    // main mix exactly what the other parts make.
    float onMain[numParts];
    for (int p = 0; p < numParts; ++p)
        onMain[p] = partOutputs.leaveMain && partOutputs.parts[static_cast<size_t> (p)].left != nullptr ? 0.0f : 1.0f;

    const float p0 = prevGain[0] * onMain[0], p1 = prevGain[1] * onMain[1], p2 = prevGain[2] * onMain[2],
                p3 = prevGain[3] * onMain[3];
    const float d0 = (target[0] - prevGain[0]) * onMain[0], d1 = (target[1] - prevGain[1]) * onMain[1],
                d2 = (target[2] - prevGain[2]) * onMain[2], d3 = (target[3] - prevGain[3]) * onMain[3];

    for (int j = 0; j < numSamples; ++j)
    {
        const float r = ramp[j];
        const float g0 = p0 + d0 * r;
        const float g1 = p1 + d1 * r;
        const float g2 = p2 + d2 * r;
        const float g3 = p3 + d3 * r;

        left[j] = kickL[j] * g0 + clapL[j] * g1 + hatsL[j] * g2 + stabsL[j] * g3;
        right[j] = kickR[j] * g0 + clapR[j] * g1 + hatsR[j] * g2 + stabsR[j] * g3;

        // Kick and hats stay dry: reverb on them would smear the groove.
        sendL[j] = 0.7f * clapL[j] * g1 + stabsL[j] * g3;
        sendR[j] = 0.7f * clapR[j] * g1 + stabsR[j] * g3;
    }

    std::copy (std::begin (target), std::end (target), std::begin (prevGain));

    prevSpace = space;

    // With no space before or now the reverb is skipped; its tail waits inside until space returns.
    const bool nothingSent = ! (sounding[clap] && onMain[clap] > 0.0f) && ! (sounding[stabs] && onMain[stabs] > 0.0f);
    const bool reverbReturns = reverbRuns && ! (reverbAtRest && nothingSent);
    if (reverbReturns)
    {
        runReverb (sendL, sendR, numSamples, nothingSent);

        if (duck != nullptr)
            for (float* wet : { sendL, sendR })
                dsp::Pump::apply (duck, wet, numSamples);

        const float ds = space - s0;
        for (int j = 0; j < numSamples; ++j)
        {
            const float amount = s0 + ds * ramp[j];
            left[j] += sendL[j] * returnGain * amount;
            right[j] += sendR[j] * returnGain * amount;
        }
    }

    const float m0 = prevMaster;
    const float dm = master - m0;
    for (int j = 0; j < numSamples; ++j)
    {
        const float gm = m0 + dm * ramp[j];
        left[j] = dsp::softClip (left[j] * gm);
        right[j] = dsp::softClip (right[j] * gm);
    }

    mixSpaceOutput (partOutputs, numSamples, reverbReturns, s0, space, master);
    prevMaster = master;
}

void Engine::mixPartOutputs (const PartOutputs& partOutputs, int numSamples, const float (&target)[numParts],
                             float master, const bool (&sounding)[numParts])
{
    const float* ramp = rampBuffer.data();
    const float m0 = prevMaster;
    const float dm = master - m0;

    for (int p = 0; p < numParts; ++p)
    {
        const auto& out = partOutputs.parts[static_cast<size_t> (p)];
        if (out.left == nullptr)
            continue;

        if (! sounding[p])
        {
            std::fill (out.left, out.left + numSamples, 0.0f);
            std::fill (out.right, out.right + numSamples, 0.0f);
            continue;
        }

        // The same products in the same order as the main mix, so a part sounds the same on either.
        const float* inL = bus (2 * p);
        const float* inR = bus (2 * p + 1);
        const float g0 = prevGain[p];
        const float dg = target[p] - g0;
        for (int j = 0; j < numSamples; ++j)
        {
            const float gain = g0 + dg * ramp[j];
            const float gm = m0 + dm * ramp[j];
            out.left[j] = inL[j] * gain * gm;
            out.right[j] = inR[j] * gain * gm;
        }

        if (partOutputs.clip)
        {
            softClipAll (out.left, numSamples);
            softClipAll (out.right, numSamples);
        }
    }
}

// The return as the main mix adds it, then the master volume: the main mix is the sum of this and of
// the dry parts, to float rounding, until its soft clip. Called once the reverb has run over the send
// and before prevMaster moves on to master.
void Engine::mixSpaceOutput (const PartOutputs& partOutputs, int numSamples, bool returns, float fromSpace, float space,
                             float master)
{
    const auto& out = partOutputs.space;
    if (out.left == nullptr)
        return;

    if (! returns)
    {
        std::fill (out.left, out.left + numSamples, 0.0f);
        std::fill (out.right, out.right + numSamples, 0.0f);
        return;
    }

    const float* ramp = rampBuffer.data();
    const float* wetL = sendChannel (0);
    const float* wetR = sendChannel (1);
    const float ds = space - fromSpace;
    const float m0 = prevMaster;
    const float dm = master - m0;
    for (int j = 0; j < numSamples; ++j)
    {
        const float amount = fromSpace + ds * ramp[j];
        const float gm = m0 + dm * ramp[j];
        out.left[j] = wetL[j] * returnGain * amount * gm;
        out.right[j] = wetR[j] * returnGain * amount * gm;
    }

    if (partOutputs.clip)
    {
        softClipAll (out.left, numSamples);
        softClipAll (out.right, numSamples);
    }
}

// Runs the reverb over the send in place. After restSamples of nothing sent and an output below
// restLevel it is cleared to exact zeros, and stays at rest, skipped, until something is sent again.
// Cleared delay lines sound the same whatever their position, so where a rest begins and how long it
// lasts leave no trace, and the render does not depend on how it was cut into blocks.
void Engine::runReverb (float* sendL, float* sendR, int numSamples, bool inputSilent)
{
    float* inL = reverbInput.data();
    float* inR = inL + blockSize;
    if (! inputSilent)
    {
        std::copy (sendL, sendL + numSamples, inL);
        std::copy (sendR, sendR + numSamples, inR);
    }
    else
    {
        std::fill (inL, inL + numSamples, 0.0f);
        std::fill (inR, inR + numSamples, 0.0f);
    }

    reverbAtRest = false;
    reverb.processStereo (sendL, sendR, numSamples);

    for (int j = 0; j < numSamples; ++j)
    {
        const bool quiet =
            inL[j] == 0.0f && inR[j] == 0.0f && std::abs (sendL[j]) < restLevel && std::abs (sendR[j]) < restLevel;
        quietSamples = quiet ? quietSamples + 1 : 0;
        if (quietSamples < restSamples)
            continue;

        reverb.reset();
        quietSamples = 0;

        // What follows in this block is played again from the cleared state.
        const int next = j + 1;
        const int rest = numSamples - next;
        if (allZero (inL + next, rest) && allZero (inR + next, rest))
        {
            std::fill (sendL + next, sendL + numSamples, 0.0f);
            std::fill (sendR + next, sendR + numSamples, 0.0f);
            reverbAtRest = true;
            return;
        }

        std::copy (inL + next, inL + numSamples, sendL + next);
        std::copy (inR + next, inR + numSamples, sendR + next);
        reverb.processStereo (sendL + next, sendR + next, rest);
    }
}

} // namespace velmora
