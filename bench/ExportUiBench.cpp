// What an export costs the window. export.ui_stall_ms: the longest the message thread is busy at
// once while a whole-loop WAV export of 4 bars at 80 BPM and 192 kHz is started and renders: the
// start itself, then every 30 Hz frame of the open window (tick plus repainting what it dirtied)
// until the file is written. export.drag_start_ms: from the press and the 8-pixel move on the WAV
// button to the drag starting, with the settings unchanged for a second before (median of drags).

#include "Bench.h"

#include "Names.h"
#include "editor/Editor.h"
#include "editor/Gestures.h"

#include <algorithm>
#include <vector>

namespace
{
using velmora::testing::mouseAt;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + static_cast<long> (values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The open window as a host shows it: 30 frames a second, each a tick and a repaint of the stage,
// the meter and the export buttons. Returns how long the frame kept the message thread.
struct Window
{
    explicit Window (double sampleRate, float bpm)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
        auto* tempo = processor.parameters().getParameter (velmora::param::bpm.id);
        tempo->setValueNotifyingHost (tempo->convertTo0to1 (bpm));
        editor = std::make_unique<velmora::Editor> (processor);
        image =
            juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        wav = dynamic_cast<velmora::ExportButton*> (velmora::testing::findButton (*editor, "WAV"));

        markDirty (*editor);
    }

    // The stage, the meter and the export buttons, wherever they sit inside `parent`.
    void markDirty (juce::Component& parent)
    {
        for (auto* control : parent.getChildren())
            if (dynamic_cast<velmora::StageView*> (control) != nullptr
                || dynamic_cast<velmora::ui::LedMeter*> (control) != nullptr
                || dynamic_cast<velmora::ExportButton*> (control) != nullptr)
                dirty.add (editor->getLocalArea (control, control->getLocalBounds()));
            else
                markDirty (*control);
    }

    double frame()
    {
        const auto start = nowMs();
        editor->timerCallback();
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        editor->paintEntireComponent (g, false);
        const auto busy = nowMs() - start;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (std::max (1, (int) (1000.0 / 30.0 - busy)));
        return busy;
    }

    void framesFor (double ms)
    {
        for (const auto end = nowMs() + ms; nowMs() < end;)
            frame();
    }

    velmora::Processor processor;
    std::unique_ptr<velmora::Editor> editor;
    juce::Image image;
    juce::RectangleList<int> dirty;
    velmora::ExportButton* wav = nullptr;
};

double uiStallMs()
{
    Window window (192000.0, 80.0f);
    window.framesFor (200.0);

    const juce::TemporaryFile file (".wav");
    const auto start = nowMs();
    auto& exports = window.editor->getExportStrip();
    exports.startSave (window.editor->exportSnapshot (velmora::ExportTarget::wholeLoop()), velmora::ExportFormat::wav,
                       file.getFile());
    auto longest = nowMs() - start;

    while (exports.isExporting())
        longest = std::max (longest, window.frame());

    return longest;
}

double dragStartMs()
{
    Window window (48000.0, 124.0f);
    auto& button = *window.wav;
    double dragStartedAt = 0.0;
    juce::Array<juce::File> dragged;
    button.startDrag = [&] (const juce::File& file)
    {
        dragStartedAt = nowMs();
        dragged.add (file);
    };

    std::vector<double> times;
    for (int drag = 0; drag < 5; ++drag)
    {
        window.framesFor (1000.0);

        const juce::Point<float> from { 10.0f, 10.0f };
        dragStartedAt = 0.0;
        const auto pressed = nowMs();
        button.mouseDown (mouseAt (button, from, from));
        button.mouseDrag (mouseAt (button, from.translated (0.0f, -8.0f), from));

        while (dragStartedAt == 0.0)
            window.frame();

        times.push_back (dragStartedAt - pressed);
        static_cast<juce::Component&> (button).mouseUp (mouseAt (button, from.translated (0.0f, -40.0f), from));
    }

    // No host took these files.
    for (const auto& file : dragged)
        file.getParentDirectory().deleteRecursively();

    return median (times);
}

void exportUiFigures (const velmora::bench::Reporter& r)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    if (r.wants ("export.ui_stall_ms"))
        r.figure ("export.ui_stall_ms", uiStallMs(), "ms");

    if (r.wants ("export.drag_start_ms"))
        r.figure ("export.drag_start_ms", dragStartMs(), "ms");
}

const velmora::bench::Registration reg ("export.", exportUiFigures);
} // namespace
