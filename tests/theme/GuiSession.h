#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Starts JUCE's message manager once for the whole test program, so components, timers and the
// desktop work as they do in an application.
class GuiSession : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Counting as a stand-alone application makes JUCE install its own X error handlers; without
        // them, a window opened on a bare virtual display (no window manager, so no WM_PROTOCOLS
        // atom) ends the process with a fatal X error.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

inline ::testing::Environment* const guiSession = ::testing::AddGlobalTestEnvironment (new GuiSession);
