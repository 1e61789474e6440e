#include "editor/Editor.h"
#include "plugin/Processor.h"

// The entry point every plug-in wrapper calls to create an instance; the host owns the result. Only
// here do the processor and its window meet: the processor is handed the means to make one.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velmora::Processor ([] (velmora::Processor& processor) -> juce::AudioProcessorEditor*
                                   { return new velmora::Editor (processor); });
}
