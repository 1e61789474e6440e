// editor.frame_ms: the median time of one frame of the open window while the preview plays, in
// JUCE's software renderer: the 30 Hz tick (stage step, transport, meter) plus repainting what that
// tick marked for repainting, as the window would (the meter, say, only when its reading moved). editor.idle_frame_ms: the same with the host stopped, the
// preview off and the scene at rest, as a window left open mostly is. editor.full_paint_ms: the
// median time to paint the whole window, as when it opens or is uncovered. All are CPU time of
// the bench's thread.

#include "Bench.h"

#include "editor/Editor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// Collects what the window's components mark for repainting, where a window on screen would hand
// it to its peer.
class DirtyArea final : public juce::CachedComponentImage
{
public:
    explicit DirtyArea (juce::Component& window) : owner (window) {}

    juce::RectangleList<int> take() { return std::exchange (area, {}); }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        area = owner.getLocalBounds();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& dirty) override
    {
        area.add (dirty);
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& owner;
    juce::RectangleList<int> area;
};

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + static_cast<long> (values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double frameMs, fullPaintMs;
};

Figures measure (bool preview)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::Processor processor;
    processor.prepareToPlay (48000.0, 1600);
    processor.setPreview (preview);

    velmora::Editor editor (processor);
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    juce::AudioBuffer<float> buffer (2, 1600);
    juce::MidiBuffer midi;

    // Shown, so that repaints reach the window; the editor is never put on screen here.
    editor.setVisible (true);
    auto* dirty = new DirtyArea (editor);
    editor.setCachedComponentImage (dirty);

    const auto paint = [&] (const juce::RectangleList<int>& area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, false);
    };

    // Ten seconds first: the stage's energy settles (at rest it stays at none) and every cache is warm.
    for (int frame = 0; frame < 300; ++frame)
    {
        processor.processBlock (buffer, midi);
        editor.timerCallback();
        paint (dirty->take());
    }

    std::vector<double> frames, fullPaints;
    for (int frame = 0; frame < 300; ++frame)
    {
        processor.processBlock (buffer, midi);
        frames.push_back (1000.0
                          * velmora::bench::threadSecondsFor (
                              [&]
                              {
                                  editor.timerCallback();
                                  paint (dirty->take());
                              }));
    }

    for (int i = 0; i < 60; ++i)
        fullPaints.push_back (
            1000.0
            * velmora::bench::threadSecondsFor ([&] { paint (juce::RectangleList<int> (editor.getLocalBounds())); }));

    return { median (frames), median (fullPaints) };
}

const velmora::bench::Registration reg ("editor.",
                                        [] (const velmora::bench::Reporter& r)
                                        {
                                            const auto playing = measure (true);
                                            r.figure ("editor.frame_ms", playing.frameMs, "ms");
                                            r.figure ("editor.full_paint_ms", playing.fullPaintMs, "ms");
                                            r.figure ("editor.idle_frame_ms", measure (false).frameMs, "ms");
                                        });
} // namespace
