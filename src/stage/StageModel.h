#pragma once

#include "loop/Loop.h"
#include "loop/Phrase.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The club scene without its drawing: the crowd, the colours and the smoothing that turns the
// jumpy values the audio thread publishes into calm animation values. Everything here is plain data and
// free functions, so the motion can be checked without a window or a running host.

namespace velmora
{

// One dancer of the crowd, generated once per view size.
struct StagePerson
{
    float x = 0.0f; // horizontal centre, pixels
    float scale = 1.0f; // row scale x 0.88..1.1; the figure's unit is scale x view height / 420
    float build = 1.0f; // shoulder width factor, 0.85..1.2
    float phase = 0.0f; // personal offset 0..1: beat offset, sway phase, which arm goes up
    float groove = 1.0f; // sway amount, 0.5..1.5
    float raiseBias = 0.0f; // how late the hands go up, 0..1; below 0.35 both hands go up
    int row = 0; // 0 is the back row
    int hair = 0; // 0..5
    int move = 0; // 0..3
    bool phone = false;
};

// The two light colours of one frame.
struct StageLook
{
    juce::Colour primary;
    juce::Colour secondary;
};

inline constexpr int numPalettes = 6;

// Light colour pairs; the chord progression and the chord playing pick one.
inline constexpr juce::uint32 stagePalettes[numPalettes][2] = {
    { 0xffff3fa4, 0xff8a5cff }, { 0xff3fd9ff, 0xff4a6bff }, { 0xffffb347, 0xffff5a4a },
    { 0xff3fffc0, 0xff3fb8ff }, { 0xffff6fd8, 0xffffa24a }, { 0xffb46bff, 0xff4ff0ff },
};

struct CrowdRow
{
    int dancers;
    float scale;
    float shoulderLine; // fraction of the view height
};

// Back row first: that is also the drawing order.
inline constexpr CrowdRow crowdRows[3] = { { 22, 0.8f, 0.665f }, { 15, 1.25f, 0.8f }, { 9, 1.95f, 1.0f } };
inline constexpr int crowdSize = 22 + 15 + 9;

inline constexpr float stageFloorLine = 0.585f; // fraction of the view height

// Hit flashes fade with these time constants, in seconds, by part.
inline constexpr float flashDecaySeconds[numParts] = { 0.12f, 0.11f, 0.08f, 0.28f };

// Everything one animation step shows: the transport and the hit counters the audio thread
// published, and the parameters the scene follows. The owner of the view fills it in.
// Whether what the club shows can be heard: every built-in sound may be left to another instrument
// (MIDI only), or there may be no audio output to play through.
enum class StageSound
{
    heard,
    midiOnly,
    noOutput
};

struct StageReadings
{
    bool playing = false;
    bool synced = false; // following the host's transport
    double beatPosition = 0.0;
    double bpm = 124.0;
    std::array<int, numParts> hits {}; // notes played so far, by part
    int currentChord = 0;
    bool calm = false; // the lights are set to CALM
    std::array<bool, numParts> on {};
    int chords = 0; // the chord progression
    int bars = 4; // the loop's length
    int fill = 0; // the Fill parameter's choice: the phrase the loop grows into
    StageSound sound = StageSound::heard;
};

// The smoothed animation state: the values the scene is drawn from.
struct StageMotion
{
    double lastMs = -1.0; // time of the previous step; negative before the first one
    double seconds = 0.0; // animation clock
    double smokeTravel = 0.0; // the clock weighted by energy + 0.6: smoke drifts faster with the music
    double beatPos = 0.0; // smoothed beat position
    bool isPlaying = false;
    bool isSynced = false;
    bool isCalm = false;
    StageSound sound = StageSound::heard;
    int bars = 4; // the loop's length: 1, 2 or 4
    int fill = 0; // the Fill parameter's choice
    float fillRise = 0.0f; // 0 outside the phrase's fill bar, rising to 1 through it while playing
    float energy = 0.0f; // scene intensity, 0..1
    std::array<float, numParts> flash {}; // 1 at a hit, fading to 0
    std::array<float, numParts> partOn {}; // each part's switch as 0 or 1
    std::array<int, numParts> lastHits {};
    float paletteBlend = 0.0f; // progress of the fade from previousPalette to paletteIndex
    int paletteIndex = 0;
    int previousPalette = 0;
    float tempo = 124.0f;

    // One step at the time nowMs (milliseconds).
    void advance (const StageReadings& in, double nowMs);

    // The crossfaded colour pair of this moment.
    StageLook look() const;
};

// Seconds between two steps: the first step counts as one frame at 30 Hz, a stall as at most 0.1 s
// (so the scene does not lurch after the window was hidden) and a clock running backwards as 0.
double stageStep (double lastMs, double nowMs);

// The displayed beat runs on by tempo and closes 15 % of the gap to the host's beat each step, so
// audio block jitter does not show; a gap over 0.3 beats is a jump (loop restart, relocation): snap.
double followBeat (double beatPos, double hostBeat, double tempo, double dt);

// How busy the scene gets: 0 when stopped, from 0.1 with every part muted to 1 with all of them on.
float energyTarget (bool playing, const std::array<float, numParts>& partOn);

// Palette row for a chord progression and the chord playing in it.
int paletteFor (int chords, int currentChord);

// Seconds a full palette crossfade takes.
inline float paletteFadeSeconds (bool calm) { return calm ? 3.0f : 0.6f; }

// Fills crowd with the 46 dancers for a view of this width, back row first. The same width always
// gives the same crowd.
void buildCrowd (std::vector<StagePerson>& crowd, float width);

// Bar (from 1) and beat within the bar (from 1) of a beat position in the phrase of a loop of `bars`
// bars with the fill setting `fill`; positions before the phrase start count backwards from its end.
struct BarAndBeat
{
    int bar;
    int beat;
};
BarAndBeat barAndBeat (double beatPos, int bars, int fill = 0);

// What the club's display says: where the music comes from and its tempo, or what to do to start
// it, said with MIDI ONLY first while nothing can be heard of it, or that there is no output.
juce::String stageStatusText (bool synced, bool playing, float tempo, StageSound sound = StageSound::heard);
juce::String stageBarText (double beatPos, int bars, int fill = 0);

// How far a beat position is through the phrase's fill bar, 0..1, and 0 in every other bar: the
// lights build through it into the next phrase.
float fillRise (double beatPos, int bars, int fill);

// The DJ throws the right arm up in the last bar of every four-bar phrase, from 1.6 beats into it,
// when the music is busy enough.
bool djArmRaised (bool playing, double beatPos, float energy);

// How far a dancer's hands are up, 0..1. Hands go all the way up only while the chord stabs play.
float dancerRaise (bool playing, float energy, float raiseBias, bool stabsOn);

} // namespace velmora
