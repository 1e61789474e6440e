// Writes the seed corpus of the state fuzzer: states the plug-in itself saves, default and edited,
// as raw blobs (first byte 0), as bare XML (first byte 1), and as velmora-render reads them from a
// file (first byte 2): the blob, or the XML as a person would keep it, one element a line.

#include "plugin/Processor.h"

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    velmora::Processor processor;
    juce::Random random (7);

    for (int seed = 0; seed < 4; ++seed)
    {
        if (seed > 0)
            for (auto* parameter : processor.getParameters())
                if (random.nextInt (3) == 0)
                    parameter->setValueNotifyingHost (random.nextFloat());

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        juce::MemoryBlock raw;
        raw.append ("\0", 1);
        raw.append (state.getData(), state.getSize());
        folder.getChildFile ("blob-" + juce::String (seed)).replaceWithData (raw.getData(), raw.getSize());

        const auto xml = processor.parameters().copyState().createXml();
        folder.getChildFile ("xml-" + juce::String (seed))
            .replaceWithText ("\x01" + xml->toString (juce::XmlElement::TextFormat().singleLine()));

        raw[0] = 2;
        folder.getChildFile ("file-blob-" + juce::String (seed)).replaceWithData (raw.getData(), raw.getSize());
        folder.getChildFile ("file-xml-" + juce::String (seed)).replaceWithText ("\x02" + xml->toString());
    }

    return 0;
}
