// stage.frame_ms: the median CPU time of this thread to paint one frame of the club scene at the editor's size, in
// JUCE's software renderer, with everything going on (playing, FULL lights, all parts, energy 1).
// stage.frame_ms_2x: the same on a screen of two physical pixels per view pixel, as on HiDPI, or in
// the window at 200 %.
// stage.frame_ms_150: the same in the window at 150 %, whose scale reaches the view the same way.

#include "Bench.h"

#include "stage/StageView.h"

#include <algorithm>
#include <vector>

namespace
{
// Moves the readings as the audio thread would publish them at 124 BPM: a hit on every part each
// beat, chords changing every bar.
void stepMusic (velmora::StageReadings& in, int frame)
{
    const auto beat = frame * 124.0 / 60.0 / 30.0;
    if ((int) beat != (int) (beat - 124.0 / 60.0 / 30.0))
        for (auto& counter : in.hits)
            ++counter;
    in.beatPosition = beat;
    in.currentChord = ((int) beat / 4) % 4;
}

double stageFrameMs (float scale)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::StageReadings in;
    in.playing = true;
    in.on = { true, true, true, true };

    velmora::StageView view (in);
    view.setSize (1076, 338);

    // ARGB, as the window image JUCE paints into on Linux; on a scaled screen the window's context
    // carries the scale as a transform, which the view reads as its physical pixel scale.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1076 * scale), juce::roundToInt (338 * scale), true,
                       juce::SoftwareImageType());

    // Half a minute of music first: energy settles at 1 and every cache is warm.
    int frame = 0;
    for (; frame < 900; ++frame)
    {
        stepMusic (in, frame);
        view.advance (in, frame * 1000.0 / 30.0);
    }

    std::vector<double> ms;
    for (int i = 0; i < 600; ++i, ++frame)
    {
        stepMusic (in, frame);
        view.advance (in, frame * 1000.0 / 30.0);
        ms.push_back (1000.0
                      * velmora::bench::threadSecondsFor (
                          [&]
                          {
                              juce::Graphics g (image);
                              g.addTransform (juce::AffineTransform::scale (scale));
                              view.paint (g);
                          }));
    }

    std::nth_element (ms.begin(), ms.begin() + (long) ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

const velmora::bench::Registration reg ("stage.",
                                        [] (const velmora::bench::Reporter& r)
                                        {
                                            r.figure ("stage.frame_ms", stageFrameMs (1.0f), "ms");
                                            r.figure ("stage.frame_ms_150", stageFrameMs (1.5f), "ms");
                                            r.figure ("stage.frame_ms_2x", stageFrameMs (2.0f), "ms");
                                        });
} // namespace
