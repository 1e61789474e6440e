#include "editor/Editor.h"
#include "plugin/Processor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// What the stand-alone application lends its window: it alone knows its audio device and how to quit.
velmora::StandaloneServices standaloneServices()
{
    velmora::StandaloneServices services;

    services.audioOutputOpen = []
    {
        const auto* holder = juce::StandalonePluginHolder::getInstance();
        auto* device = holder != nullptr ? holder->deviceManager.getCurrentAudioDevice() : nullptr;
        return device != nullptr && device->isOpen() && ! device->getActiveOutputChannels().isZero();
    };

    // The application's own way out, as closing its window: the state is saved and open dialogs
    // are closed first. Closing the window deletes this one, which cancels running exports.
    services.quit = []
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    };

    services.openAudioSettings = []
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    };

    return services;
}
} // namespace

// The entry point every plug-in wrapper calls to create an instance; the host owns the result. Only
// here do the processor and its window meet: the processor is handed the means to make one, and in
// the stand-alone application the window is handed what it may ask of the application.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velmora::Processor (
        [] (velmora::Processor& processor) -> juce::AudioProcessorEditor*
        {
            if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
                return new velmora::Editor (processor, standaloneServices());

            return new velmora::Editor (processor);
        });
}
