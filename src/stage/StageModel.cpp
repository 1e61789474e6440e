/*
 * Turns each step's readings into smoothed animation values and derives from them what the scene
 * shows. StageMotion::advance is the one stateful path: it measures the elapsed time, follows the
 * beat, then moves flashes, energy, palette fade and smoke on by that same step, and look only
 * reads the result. The remaining functions keep no state, so crowd, texts and poses follow from
 * the arguments alone.
 */
#include "stage/StageModel.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

double stageStep (double lastMs, double nowMs)
{
    if (lastMs < 0.0)
        return 1.0 / 30.0;

    return std::clamp ((nowMs - lastMs) / 1000.0, 0.0, 0.1);
}

double followBeat (double beatPos, double hostBeat, double tempo, double dt)
{
    const auto expected = beatPos + tempo * dt / 60.0;
    const auto gap = hostBeat - expected;

    if (std::abs (gap) > 0.3)
        return hostBeat;

    // The share is per step, not per second: a gap of 0.2 beats leaves 0.17 after one call,
    // whatever dt was.
    return expected + 0.15 * gap;
}

float energyTarget (bool playing, const std::array<float, numParts>& partOn)
{
    if (! playing)
        return 0.0f;

    // The base and the four weights add up to 1; kick and hats alone give 0.1 + 0.32 + 0.18 = 0.6.
    return std::min (1.0f,
                     0.1f + 0.32f * partOn[kick] + 0.17f * partOn[clap] + 0.18f * partOn[hats] + 0.23f * partOn[stabs]);
}

int paletteFor (int chords, int currentChord)
{
    const auto row = (chords + currentChord) % numPalettes;
    // The remainder takes the sign of the dividend, so -1 % 6 is -1 and becomes row 5, a valid
    // index into stagePalettes.
    return row < 0 ? row + numPalettes : row;
}

void StageMotion::advance (const StageReadings& in, double nowMs)
{
    const auto dt = stageStep (lastMs, nowMs);
    lastMs = nowMs;
    seconds += dt;

    isPlaying = in.playing;
    isSynced = in.synced;
    bars = loopBars (in.bars);
    fill = in.fill;
    tempo = static_cast<float> (in.bpm);
    isCalm = in.calm;
    sound = in.sound;

    // While stopped, beatPos holds its last value. It has to move before fillRise, which reads it.
    if (isPlaying)
        beatPos = followBeat (beatPos, in.beatPosition, tempo, dt);
    // The qualifier is needed because the member fillRise hides the free function of that name.
    fillRise = isPlaying ? velmora::fillRise (beatPos, bars, fill) : 0.0f;

    for (int p = 0; p < numParts; ++p)
    {
        partOn[p] = in.on[p] ? 1.0f : 0.0f;

        // Several notes within one frame still make one flash: the counter only says "something hit".
        auto start = flash[p];
        // Any difference counts, so a counter that restarts lower also flashes.
        if (in.hits[p] != lastHits[p])
        {
            lastHits[p] = in.hits[p];
            start = 1.0f;
        }
        flash[p] = start * (float) std::exp (-dt / flashDecaySeconds[p]);
    }

    // Rising is quicker than falling: the scene wakes up with the music and winds down slowly.
    const auto target = energyTarget (isPlaying, partOn);
    const auto tau = target > energy ? 1.1 : 1.8;
    // The exponential makes the approach depend on elapsed time rather than frame rate: a 0.1 s
    // step while rising closes about 8.7 % of the distance, and dt = 0 changes nothing.
    energy += (float) (1.0 - std::exp (-dt / tau)) * (target - energy);

    const auto row = paletteFor (in.chords, in.currentChord);
    if (row != paletteIndex)
    {
        // The old row must be saved before paletteIndex is overwritten, or the fade would have no
        // starting colour.
        previousPalette = paletteIndex;
        paletteIndex = row;
        paletteBlend = 0.0f;
    }
    paletteBlend = std::min (1.0f, paletteBlend + (float) dt / paletteFadeSeconds (isCalm));

    smokeTravel += (energy + 0.6) * dt;
}

StageLook StageMotion::look() const
{
    const auto& from = stagePalettes[previousPalette];
    const auto& to = stagePalettes[paletteIndex];
    return { juce::Colour (from[0]).interpolatedWith (juce::Colour (to[0]), paletteBlend),
             juce::Colour (from[1]).interpolatedWith (juce::Colour (to[1]), paletteBlend) };
}

void buildCrowd (std::vector<StagePerson>& crowd, float width)
{
    crowd.clear();
    crowd.reserve (crowdSize);

    // The fixed seed makes the crowd repeatable. Adding, removing or reordering a draw below
    // changes every dancer after it.
    juce::Random random (20261119);

    for (int row = 0; row < 3; ++row)
    {
        const auto& r = crowdRows[row];
        const auto spacing = width / (float) r.dancers;

        for (int j = 0; j < r.dancers; ++j)
        {
            float u[6];
            for (auto& value : u)
                value = random.nextFloat();

            const auto hair = random.nextInt (6);
            const auto move = random.nextInt (4);
            const auto u7 = random.nextFloat();

            StagePerson p;
            // Slot centre, a shift of up to a quarter slot either way, and 0.3 of a slot more for
            // the middle row so that it does not line up with the others.
            p.x = ((float) j + 0.5f) * spacing + (u[0] - 0.5f) * spacing * 0.5f + (row == 1 ? 0.3f * spacing : 0.0f);
            p.scale = (0.88f + 0.22f * u[1]) * r.scale;
            p.build = 0.85f + 0.35f * u[2];
            p.phase = u[3];
            p.groove = 0.5f + u[4];
            p.raiseBias = u[5];
            p.row = row;
            p.hair = hair;
            p.move = move;
            p.phone = u7 < 0.18f;
            crowd.push_back (p);
        }
    }
}

BarAndBeat barAndBeat (double beatPos, int bars, int fill)
{
    const auto loopBeats = phraseOf (bars, fill).beats();
    // The second fmod brings negative positions into range: in a 16-beat phrase, -1 becomes 15,
    // shown as bar 4, beat 4.
    const auto pos = std::fmod (std::fmod (beatPos, loopBeats) + loopBeats, loopBeats);
    return { (int) std::floor (pos / 4.0) + 1, (int) std::floor (std::fmod (pos, 4.0)) + 1 };
}

juce::String stageStatusText (bool synced, bool playing, float tempo, StageSound sound)
{
    // Order sets priority: a missing output hides all else, and synced wins over playing, so a
    // stopped host still shows its tempo.
    if (sound == StageSound::noOutput)
        return "NO AUDIO OUTPUT";

    const auto bpm = juce::String ((long long) std::nearbyint (tempo));
    const bool midiOnly = sound == StageSound::midiOnly;

    if (synced)
        return (midiOnly ? "MIDI ONLY  " : "LIVE  ") + bpm + " BPM  FROM YOUR DAW";

    if (playing)
        return (midiOnly ? "MIDI ONLY  " : "PREVIEW  ") + bpm + " BPM";

    return midiOnly ? "MIDI ONLY  PRESS PLAY OR START YOUR DAW" : "PRESS PLAY OR START YOUR DAW";
}

juce::String stageBarText (double beatPos, int bars, int fill)
{
    const auto where = barAndBeat (beatPos, bars, fill);
    return "BAR " + juce::String (where.bar) + " / " + juce::String (phraseOf (bars, fill).bars) + "   BEAT "
           + juce::String (where.beat);
}

float fillRise (double beatPos, int bars, int fill)
{
    const auto phrase = phraseOf (bars, fill);
    if (! phrase.isFill (phrase.barAt (beatPos)))
        return 0.0f;

    const auto inBar = std::fmod (std::fmod (beatPos, 4.0) + 4.0, 4.0);
    return static_cast<float> (inBar / 4.0);
}

bool djArmRaised (bool playing, double beatPos, float energy)
{
    if (! playing || energy <= 0.7f)
        return false;

    // Phrases here are a fixed 16 beats, whatever the loop length; the arm is up from just after
    // beat 13.6 until 16.
    const auto barOfPhrase = (int) std::floor (std::fmod (beatPos, 16.0) / 4.0);
    const auto quarter = beatPos / 4.0;
    return barOfPhrase == 3 && quarter - std::floor (quarter) > 0.4;
}

float dancerRaise (bool playing, float energy, float raiseBias, bool stabsOn)
{
    if (! playing)
        return 0.0f;

    // Hands start up at energy 0.55 + 0.5 * raiseBias and are fully up 0.2 later: with bias 0.2,
    // energy 0.75 gives 0.5. From bias 0.9 on they stay down, as energy does not pass 1.
    const auto raise = std::clamp ((energy - 0.55f - 0.5f * raiseBias) / 0.2f, 0.0f, 1.0f);
    return stabsOn ? raise : 0.35f * raise;
}

} // namespace velmora
