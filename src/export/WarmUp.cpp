#include "WarmUp.h"

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{

namespace
{
    // The most the reverb may still remember of the notes the warm-up leaves out, as a level in the output.
    constexpr double forgottenLevel = 1.0e-4;

    // Claps and stabs die away from the start of their fade until they stop at least this far below their peak.
    constexpr double fadeDepthDb = 74.0;

    // A note may start a sample away from its beat and stop a sample or two after its time.
    constexpr double slackSamples = 4.0;

    constexpr double never = std::numeric_limits<double>::infinity();

    // One note of the first pass, in samples from the pass's start: when it starts, when it can begin to die
    // away for good and when it stops at the latest.
    struct Note
    {
        int part;
        double start, fadeStart, end;
    };

    int partOf (const Event& e) { return std::min (static_cast<int> (e.part), static_cast<int> (stabs)); }

    std::vector<Note> firstPassNotes (const EventList& events, const MixSettings& mix, double sampleRate,
                                      double samplesPerBeat)
    {
        const auto& sound = mix.sound;

        // Where the next note of a part after event i starts, coming round the loop if need be.
        auto nextStart = [&] (int i, int part)
        {
            for (int j = i + 1; j <= i + events.count; ++j)
            {
                const auto& e = events.events[j % events.count];
                if (partOf (e) == part)
                    return (e.start + (j >= events.count ? events.loopBeats : 0.0)) * samplesPerBeat;
            }
            return never;
        };

        std::vector<Note> notes;
        for (int i = 0; i < events.count; ++i)
        {
            const auto& e = events.events[i];
            const int part = partOf (e);
            const double start = e.start * samplesPerBeat;
            double fadeStart = start, end = start;

            switch (part)
            {
                case kick:
                {
                    const auto& shape =
                        dsp::KickVoice::shape (std::clamp (sound[kick], 0, dsp::KickVoice::numShapes - 1));
                    end = std::min (start + dsp::KickVoice::ringSeconds (shape) * sampleRate,
                                    nextStart (i, kick) + Engine::kickFadeSeconds * sampleRate);

                    // Its pump lasts until the gain is back, or until the next kick's attack has forgotten it.
                    if (mix.pump > 0.0f)
                        end = std::max (end, std::min (start + dsp::Pump::duckSamples (samplesPerBeat, sampleRate),
                                                       nextStart (i, kick) + dsp::Pump::attackSeconds * sampleRate));
                    break;
                }

                case clap:
                {
                    const auto& shape =
                        dsp::ClapVoice::shape (std::clamp (sound[clap], 0, dsp::ClapVoice::numShapes - 1));
                    fadeStart = start + dsp::ClapVoice::tailStart (shape) * sampleRate;
                    end = start + dsp::ClapVoice::ringSeconds (shape) * sampleRate;
                    break;
                }

                case hats:
                {
                    const auto& shape =
                        dsp::HatVoice::shape (std::clamp (sound[hats], 0, dsp::HatVoice::numShapes - 1));
                    const bool open = e.note == 46;
                    end = start + dsp::HatVoice::ringSeconds (shape, open) * sampleRate;
                    if (open)
                        end = std::min (end, nextStart (i, hats) + Engine::hatFadeSeconds * sampleRate);
                    break;
                }

                default:
                {
                    const auto& shape =
                        dsp::StabVoice::shape (std::clamp (sound[stabs], 0, dsp::StabVoice::numShapes - 1));
                    const auto gate = std::max (std::llround (samplesPerBeat * e.length), 1LL);
                    const double gateSeconds = static_cast<double> (gate) / sampleRate;
                    fadeStart = start + dsp::StabVoice::fadeStart (shape, gateSeconds) * sampleRate;
                    end = start + dsp::StabVoice::ringSeconds (shape, gateSeconds) * sampleRate;
                    break;
                }
            }

            notes.push_back ({ part, start, fadeStart + slackSamples, end + slackSamples });
        }

        return notes;
    }

    // Whether a stab may find every voice busy, in either of two passes played back to back.
    bool stabsMayRunOut (const std::vector<Note>& firstPass, double loopSamples)
    {
        std::vector<Note> notes;
        for (const auto& n : firstPass)
        {
            if (n.part == stabs)
            {
                notes.push_back (n);
                notes.push_back ({ n.part, n.start + loopSamples, n.fadeStart + loopSamples, n.end + loopSamples });
            }
        }

        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The notes still ringing when this one starts, and those of its own chord that start before it.
            int busy = 0;
            for (size_t j = 0; j < notes.size(); ++j)
                if (notes[j].start < notes[i].start ? notes[j].end > notes[i].start
                                                    : notes[j].start == notes[i].start && j < i)
                    ++busy;

            if (busy >= Engine::numStabVoices)
                return true;
        }

        return false;
    }

    // JUCE's reverb feeds its longest comb filter, 1640 samples at 44.1 kHz, back at roomSize * 0.28 + 0.7:
    // the slowest its memory of a sound fades.
    double reverbFadeDbPerSecond (double sampleRate)
    {
        const auto combSamples = static_cast<int> (sampleRate) * 1640 / 44100;
        const double feedback = Engine::reverbRoomSize * 0.28 + 0.7;
        return -20.0 * std::log10 (feedback) * sampleRate / combSamples;
    }

    // Seconds the reverb takes to forget the loudest it hears down to forgottenLevel; 0 when it is never louder.
    double forgetSeconds (const MixSettings& mix, double sampleRate, bool claps, bool stabNotes)
    {
        auto gain = [] (float db) { return std::pow (10.0, db / 20.0); };
        const double loudest = mix.space * gain (mix.volumeDb)
                               * ((claps ? loudestReverbReturn (mix, clap) * gain (mix.levelDb[clap]) : 0.0)
                                  + (stabNotes ? loudestReverbReturn (mix, stabs) * gain (mix.levelDb[stabs]) : 0.0));

        if (loudest <= forgottenLevel)
            return 0.0;

        return 20.0 * std::log10 (loudest / forgottenLevel) / reverbFadeDbPerSecond (sampleRate);
    }
} // namespace

double loudestReverbReturn (const MixSettings& mix, int part)
{
    // Measured over every rhythm, the chords and keys with the lowest and the highest notes, at 110 to
    // 400 bpm and 8 to 96 kHz, then raised by 3 dB.
    constexpr double clapReturn = 1.0;
    constexpr double stabReturn[dsp::StabVoice::numShapes] = { 1.2, 1.7, 1.6, 0.85, 1.5, 1.3, 1.1, 5.5 };

    if (part == clap)
        return clapReturn;

    return part == stabs ? stabReturn[std::clamp (mix.sound[stabs], 0, dsp::StabVoice::numShapes - 1)] : 0.0;
}

WarmUp planWarmUp (const EventList& events, const MixSettings& mix, double sampleRate, double bpm,
                   juce::int64 loopLength, int blockSize)
{
    // Outside this range the engine's tempo is clamped while the renderer's beat positions are not.
    if (! (bpm >= 20.0 && bpm <= 400.0) || loopLength < 1)
        return {};

    const double samplesPerBeat = sampleRate * 60.0 / bpm;
    const auto notes = firstPassNotes (events, mix, sampleRate, samplesPerBeat);

    if (stabsMayRunOut (notes, events.loopBeats * samplesPerBeat))
        return {};

    auto plays = [&] (int part)
    { return std::any_of (notes.begin(), notes.end(), [part] (const Note& n) { return n.part == part; }); };

    // A note left out must have stopped by the loop's end. One the reverb hears must also have been loud
    // only before the reverb's memory of the loop's end begins, and have died away by the time that memory
    // reaches so far below the peak.
    const double loopEnd = static_cast<double> (loopLength);
    const double forget = forgetSeconds (mix, sampleRate, plays (clap), plays (stabs)) * sampleRate;
    const double memoryStart = loopEnd - forget;
    const double quietFrom = memoryStart + fadeDepthDb / reverbFadeDbPerSecond (sampleRate) * sampleRate;

    double partStart[numParts] = { loopEnd, loopEnd, loopEnd, loopEnd };
    for (const auto& n : notes)
    {
        const bool reverbHearsIt = forget > 0.0 && (n.part == clap || n.part == stabs);
        if (n.end > loopEnd || (reverbHearsIt && (n.fadeStart > memoryStart || n.end > quietFrom)))
            partStart[n.part] = std::min (partStart[n.part], n.start - slackSamples);
    }

    auto block = [blockSize] (double sample)
    { return std::max<juce::int64> (0, static_cast<juce::int64> (std::floor (sample / blockSize)) * blockSize); };

    WarmUp warmUp;
    warmUp.start = block (memoryStart);
    for (int part = 0; part < numParts; ++part)
    {
        warmUp.partStart[part] = block (partStart[part]);
        warmUp.start = std::min (warmUp.start, warmUp.partStart[part]);
    }

    return warmUp;
}

} // namespace velmora
