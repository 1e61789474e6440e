// Renders the club scene at the editor's size into PNG files: stopped, playing with FULL lights and
// playing with CALM lights. Usage: velmora-stage-shots [OUTPUT_FOLDER] (default: the current folder).

#include "PngFile.h"
#include "stage/StageView.h"

#include <cstdio>

namespace
{
constexpr double frameMs = 1000.0 / 30.0;

// Runs the scene for `seconds` as the editor's timer would, with the readings moving as they do at
// 124 BPM: a kick every beat, claps on 2 and 4, hats on the off-beats, a stab chord every bar.
// Returns the time of the last frame.
double run (velmora::StageReadings& in, velmora::StageView& view, double ms, double seconds, double& beat)
{
    const auto beatsPerFrame = in.playing ? 124.0 / 60.0 / 30.0 : 0.0;

    for (int i = 0; i < (int) (seconds * 30.0); ++i)
    {
        const auto before = beat;
        beat += beatsPerFrame;
        const auto crossed = [&] (double step, double offset)
        { return std::floor ((beat - offset) / step) != std::floor ((before - offset) / step); };

        if (crossed (1.0, 0.0))
            ++in.hits[velmora::kick];
        if (crossed (2.0, 1.0))
            ++in.hits[velmora::clap];
        if (crossed (1.0, 0.5))
            ++in.hits[velmora::hats];
        if (crossed (4.0, 0.0))
        {
            ++in.hits[velmora::stabs];
            in.currentChord = ((int) std::floor (beat) / 4) % 4;
        }

        in.beatPosition = beat;
        view.advance (in, ms += frameMs);
    }
    return ms;
}

bool save (velmora::StageView& view, const juce::File& file)
{
    juce::Image image (juce::Image::RGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        view.paint (g);
    }

    return velmora::tools::writePng (image, file);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = velmora::tools::outputFolder (argc, argv);

    // As a fresh plug-in stands: every part on, FULL lights, four bars.
    velmora::StageReadings in;
    in.on = { true, true, true, true };
    bool ok = true;

    {
        velmora::StageView view (in);
        view.setSize (1076, 338);
        double beat = 0.0;
        run (in, view, 0.0, 3.0, beat);
        ok &= save (view, folder.getChildFile ("stage-stopped.png"));
    }

    // Playing shots stop in the last bar of a four-bar phrase, 1.75 beats into it, where the DJ
    // throws an arm up.
    for (const auto calm : { false, true })
    {
        in.calm = calm;
        in.chords = calm ? 4 : 5;
        velmora::StageView view (in);
        view.setSize (1076, 338);

        in.playing = true;
        in.synced = ! calm;
        double beat = 0.0;
        run (in, view, 0.0, (48.0 + 13.75) * 60.0 / 124.0, beat);
        ok &= save (view, folder.getChildFile (calm ? "stage-calm.png" : "stage-full.png"));
        in.playing = false;
        in.synced = false;
    }

    return ok ? 0 : 1;
}
