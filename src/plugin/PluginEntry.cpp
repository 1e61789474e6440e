#include "plugin/Processor.h"

// The entry point every plug-in wrapper calls to create an instance; the host owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new velmora::Processor(); }
