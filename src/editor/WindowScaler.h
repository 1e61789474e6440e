#pragma once

#include "editor/SizeGrip.h"
#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace velmora
{

// Sizes a window that is laid out once at the design size (WindowSize.h) and shown scaled as a
// whole: its limits and proportions for the host and the corner grip, the size it opens at, and
// the size the user chose, which the processor keeps with the song.
class WindowScaler final
{
public:
    // `standalone`: the window opens as large as its screen allows rather than at 100 %.
    WindowScaler (juce::AudioProcessorEditor& window, Processor& processor, bool standalone);

    // Sets the limits, adds the grip and gives the window its opening size: the song's, if it has one.
    void open();

    // Shows the window at `percent` of the design size (clamped to the listed range).
    void setPercent (double percent);
    double getPercent() const;

    // To the next listed size up (`direction` 1) or down (-1).
    void step (int direction);

    void showMenu (juce::Component& target) { grip.showMenu (target); }

    // From the window's resized(): shows each of `layers`, laid out at the design size, at the
    // window's size, and keeps a size someone chose.
    void windowResized (std::initializer_list<juce::Component*> layers);

private:
    int openingWidth() const;

    juce::AudioProcessorEditor& window;
    Processor& processor;
    const bool standalone;
    SizeGrip grip;
    // The width the window opened at, the song's or the window's own pick and no choice to keep,
    // until another is chosen (then 0); -1 until the window has opened.
    int unchosenWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowScaler)
};

} // namespace velmora
