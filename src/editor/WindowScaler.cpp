#include "editor/WindowScaler.h"

#include "editor/WindowSize.h"

namespace velmora
{

namespace
{
    constexpr int gripSide = 16;
}

WindowScaler::WindowScaler (juce::AudioProcessorEditor& w, Processor& p, bool isStandalone)
    : window (w),
      processor (p),
      standalone (isStandalone),
      grip (
          w, *w.getConstrainer(), [this] { return getPercent(); }, [this] (int percent) { setPercent (percent); })
{
}

void WindowScaler::open()
{
    // Hosts that can may resize the window too; the limits keep it in proportion.
    window.setResizable (true, false);
    const auto smallest = window::sizeAt (window::smallestPercent);
    const auto largest = window::sizeAt (window::largestPercent);
    window.setResizeLimits (smallest.getWidth(), smallest.getHeight(), largest.getWidth(), largest.getHeight());
    window.getConstrainer()->setFixedAspectRatio (static_cast<double> (window::designWidth) / window::designHeight);
    window.addAndMakeVisible (grip);

    unchosenWidth = openingWidth();
    window.setSize (unchosenWidth, window::sizeAt (window::percentAt (unchosenWidth)).getHeight());
}

int WindowScaler::openingWidth() const
{
    const auto saved = processor.windowPercent();
    const auto* display = standalone ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() : nullptr;

    // A stand-alone window opens at the song's size where the screen holds it, or else as large as
    // the screen allows, and never larger. In a host the host's window is the host's business.
    if (display != nullptr)
        return window::sizeAt (saved > 0.0 ? window::fittedPercent (saved, display->userArea)
                                           : window::firstPercentFor (display->userArea))
            .getWidth();

    return window::sizeAt (saved > 0.0 ? saved : 100.0).getWidth();
}

void WindowScaler::setPercent (double percent)
{
    const auto size = window::sizeAt (percent);
    window.setSize (size.getWidth(), size.getHeight());
}

double WindowScaler::getPercent() const { return window::percentAt (window.getWidth()); }

void WindowScaler::step (int direction) { setPercent (window::nextListedPercent (getPercent(), direction)); }

void WindowScaler::windowResized (std::initializer_list<juce::Component*> layers)
{
    const auto toWindow = juce::AffineTransform::scale (static_cast<float> (window.getWidth()) / window::designWidth);
    for (auto* layer : layers)
        layer->setTransform (toWindow);

    grip.setBounds (window.getLocalBounds().removeFromBottom (gripSide).removeFromRight (gripSide));

    if (unchosenWidth >= 0 && window.getWidth() != unchosenWidth)
    {
        processor.setWindowPercent (getPercent());
        unchosenWidth = 0;
    }
}

} // namespace velmora
