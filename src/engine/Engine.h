#pragma once

#include "ClapVoice.h"
#include "HatVoice.h"
#include "KickVoice.h"
#include "Pump.h"
#include "Reverb.h"
#include "StabVoice.h"
#include "SubsonicFilter.h"
#include "ToneMemory.h"
#include "VoicePool.h"
#include "loop/Loop.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{

// Plays the loop: schedules every event at its sample, renders the voices, mixes the four parts
// with ramped levels, sends clap and stabs to the "space" reverb and soft-clips the result. The stabs
// pass a high-pass below hearing on their bus, and the pump ducks the stabs, the hats and the reverb's
// return under the kick.
// Single-threaded; after prepare() nothing in process() allocates or locks.
class Engine final
{
public:
    // A part's own stereo output, for hosts that mix the parts on channels of their own. The part plays
    // there dry at its level and the master volume, soft-clipped like the main mix unless clip is off.
    // A part without one (null pointers) plays only in the main mix.
    struct PartOutput
    {
        float* left = nullptr;
        float* right = nullptr;
    };

    struct PartOutputs
    {
        std::array<PartOutput, numParts> parts {};

        // The reverb's return after the space amount and the master volume. It is always a copy: the
        // main mix keeps its reverb whatever leaveMain says.
        PartOutput space {};

        // A part with an output of its own leaves the main mix and the reverb send. Off, the outputs
        // carry copies and the main mix stays whole.
        bool leaveMain = true;

        // Off, the part and space outputs are not soft-clipped, so that copies of all of them add up to
        // the main mix as it was before its soft clip, to float rounding: the stems of an offline render.
        bool clip = true;
    };

    static constexpr int numKickVoices = 2;
    static constexpr int numClapVoices = 4;
    static constexpr int numHatVoices = 8;
    static constexpr int numStabVoices = 32;
    static constexpr int maxPendingTriggers = 512;
    static constexpr int maxStartedNotes = 1024;

    // A note the last process() call started: the sample it started on, counted from the call's
    // first, and the event it plays, by its position in getEvents().
    struct StartedNote
    {
        int32_t offset;
        int32_t event;
    };

    // A kick fades out over this when the next one starts, as does a hat that is choked or stopped.
    static constexpr double kickFadeSeconds = dsp::KickVoice::fadeSeconds;
    static constexpr double hatFadeSeconds = dsp::HatVoice::fadeSeconds;

    // The room of the "space" reverb.
    static constexpr float reverbRoomSize = 0.62f;
    static constexpr float reverbDamping = 0.45f;

    // At or below this space amount the reverb is skipped and returns nothing.
    static constexpr float leastSpace = 0.001f;

    Engine();

    // Sizes the buffers and resets everything except the settings, the loop and the mix.
    void prepare (double sampleRate, int maxBlockSize);

    // Silences every voice and the reverb, clears the counters and jumps the level ramps to mix.
    void reset();

    // Rebuilds the loop only when a field that shapes it changed; sounding voices carry on.
    void setSettings (const Settings& s);

    // Transport stopped: stabs enter their release, hats fade out quickly, kicks and claps ring out.
    void releaseAll();

    // Starts the voice(s) for one event at the current render position.
    void trigger (const Event& e, int offset, double samplesPerBeat);

    // Counts a note that started, with or without a voice, and takes its chord as the current one.
    void countNote (const Event& e);

    // Renders every voice into its part's bus over [from, to).
    void renderVoices (int from, int to);

    // Overwrites numSamples of output. startBeat is the musical position of the first sample; the loop
    // repeats every getEvents().loopBeats beats in both directions.
    void process (float* left, float* right, int numSamples, double startBeat, double bpm, bool playing);

    // The same, and every part that has an output of its own also overwrites numSamples of it.
    void process (float* left, float* right, const PartOutputs& partOutputs, int numSamples, double startBeat,
                  double bpm, bool playing);

    // How the loop sounds; the owner sets it before every process call. Sounds apply to the notes that
    // start from then on, levels, space and volume glide there over the next block.
    void setMix (const MixSettings& m) { mix = m; }
    const MixSettings& getMix() const { return mix; }

    // Leaves out the notes of a part that process() would start; the voices already sounding play on. An
    // offline render warming up leaves out notes that are gone before the pass it keeps.
    void leaveOut (int part, bool leave) { leftOut[part] = leave; }
    bool isLeftOut (int part) const { return leftOut[part]; }

    // Lets the stab notes that start from now on keep what their oscillators play in the memory, and read
    // it back, for an offline render (see ToneMemory); null, as at first, works out every sample.
    void keepTones (dsp::ToneMemory* memory);

    // Plays a part's notes without a sound: they start no voice, and count and are reported among the
    // started notes as if they did. For a part whose notes another instrument plays.
    void silence (int part, bool silent) { silenced[part] = silent; }

    // The notes the last process() call started, in the order it started them.
    const StartedNote* startedNotes() const { return started.data(); }
    int numStartedNotes() const { return numStarted; }

    // Notes started per part since the last reset; a chord counts each tone.
    int32_t hitCount (int part) const { return hits[part]; }

    // Chord 0..3 of the most recent stab.
    int32_t currentChord() const { return chord; }

    const EventList& getEvents() const { return events; } // the loop being played
    const Settings& getSettings() const { return settings; }

    double getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }
    const std::array<dsp::KickVoice, numKickVoices>& getKickVoices() const { return kickVoices.all(); }
    const std::array<dsp::ClapVoice, numClapVoices>& getClapVoices() const { return clapVoices.all(); }
    const std::array<dsp::HatVoice, numHatVoices>& getHatVoices() const { return hatVoices.all(); }
    const std::array<dsp::StabVoice, numStabVoices>& getStabVoices() const { return stabVoices.all(); }

private:
    struct PendingTrigger
    {
        int32_t offset;
        int32_t position;
    };

    void processChunk (float* left, float* right, const PartOutputs& partOutputs, int firstSample, int numSamples,
                       double startBeat, double bpm, bool playing);
    void scheduleBlock (int numSamples, double startBeat, double samplesPerBeat);
    void clearBuses (const bool (&sounding)[numParts], int numSamples);
    const float* pumpBlock (int numSamples, double samplesPerBeat, const bool (&sounding)[numParts]);
    void mixBlock (float* left, float* right, const PartOutputs& partOutputs, int numSamples,
                   const bool (&sounding)[numParts], const float* duck);
    void mixPartOutputs (const PartOutputs& partOutputs, int numSamples, const float (&target)[numParts], float master,
                         const bool (&sounding)[numParts]);
    void mixSpaceOutput (const PartOutputs& partOutputs, int numSamples, bool returns, float fromSpace, float space,
                         float master);
    void runReverb (float* sendL, float* sendR, int numSamples, bool inputSilent);
    float* bus (int channel) { return buses.data() + static_cast<size_t> (channel * blockSize); }
    float* sendChannel (int channel) { return send.data() + static_cast<size_t> (channel * blockSize); }

    double sampleRate = 48000.0;
    int blockSize = 512;
    Settings settings;
    bool hasSettings = false;
    EventList events;
    MixSettings mix;
    bool leftOut[numParts] {};
    bool silenced[numParts] {};
    int32_t hits[numParts] {};
    int32_t chord = 0;

    dsp::VoicePool<dsp::KickVoice, numKickVoices> kickVoices;
    dsp::VoicePool<dsp::ClapVoice, numClapVoices> clapVoices;
    dsp::VoicePool<dsp::HatVoice, numHatVoices> hatVoices;
    dsp::VoicePool<dsp::StabVoice, numStabVoices> stabVoices;

    std::vector<float> buses; // 8 channels of blockSize: kick, clap, hats, stabs, each left then right
    std::vector<float> send; // reverb send, left then right
    std::vector<float> rampBuffer; // per-sample position of the level glides
    int rampLength = 0; // the block length rampBuffer was worked out for
    bool busClear[numParts] {}; // the part's bus holds zeros over the whole block size
    dsp::SubsonicFilter stabFilter;
    dsp::Pump pump;
    std::vector<float> pumpGain; // the pump's gain over the block
    std::array<int32_t, maxPendingTriggers> kickOffsets {}; // where the block's kicks start
    int numKicks = 0;
    float prevPump = 0.0f; // the pump's amount in the previous block
    dsp::Reverb reverb;
    std::vector<float> reverbInput; // the send as it was before the reverb ran over it in place
    bool reverbAtRest = true; // cleared to zero and skipped while nothing is sent to it
    int quietSamples = 0; // in a row, with nothing sent and the reverb's output below restLevel

    float prevGain[numParts] {};
    float prevMaster = 0.0f;
    float prevSpace = 0.0f;
    bool wasPlaying = false;

    std::array<PendingTrigger, maxPendingTriggers> pending {};
    int numPending = 0;
    std::array<StartedNote, maxStartedNotes> started {};
    int numStarted = 0;
};

} // namespace velmora
