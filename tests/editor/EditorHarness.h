#pragma once

#include "editor/Gestures.h"
#include "export/ScratchFolder.h"
#include "theme/GuiSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

#if JUCE_WINDOWS
#include "SystemShell.h"
#endif

namespace velmora::testing
{

// A host transport the test sets field by field.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set (juce::Optional<double> tempo, bool isPlaying)
    {
        info = {};
        info.setBpm (tempo);
        info.setPpqPosition (isPlaying ? juce::Optional<double> (4.0) : juce::Optional<double>());
        info.setIsPlaying (isPlaying);
    }
};

inline void renderBlock (juce::AudioProcessor& processor, int numSamples = 512)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

using ScratchFolder = test::ScratchFolder;

// The question a window asks (before replacing a file), while it is open.
inline juce::AlertWindow* openQuestion()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;
    return nullptr;
}

// A home folder of its own, where the window looks for Documents and keeps its export folder.
// Documents itself is made only where the system finds it some other way than through HOME.
struct ScratchHome
{
#if JUCE_WINDOWS
    ScratchHome() : previous (documentsSetting())
    {
        documents.createDirectory();
        EXPECT_TRUE (setDocumentsSetting (documents.getFullPathName())) << "Documents could not be lent to the test";
    }

    ~ScratchHome() { setDocumentsSetting (previous); }
#else
    ScratchHome() : previous (std::getenv ("HOME")) { ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1); }

    ~ScratchHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }
#endif

    ScratchFolder home;
    const juce::File documents = home.folder.getChildFile ("Documents");
    const juce::String previous; // where Documents was, or HOME
};

} // namespace velmora::testing
