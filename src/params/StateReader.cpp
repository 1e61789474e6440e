#include "params/StateReader.h"

#include "params/Utf8.h"

#include <limits>
#include <string_view>

namespace velmora
{
namespace
{
    constexpr uint32_t blobMagic = 0x21324356; // JUCE's copyXmlToBinary()
    constexpr int headerSize = 8;

    bool startsWithMagic (const void* data, std::size_t size)
    {
        return size >= headerSize && juce::ByteOrder::littleEndianInt (data) == blobMagic;
    }

    std::unique_ptr<juce::XmlElement> parseCheckedText (const char* text, std::size_t size)
    {
        // Our own states are always well-formed UTF-8. JUCE's XML reader steps over the end of a text
        // whose last character is a cut-off multi-byte sequence and reads past its buffer, so such a
        // text is refused before it gets there.
        if (! isWellFormedUtf8 (text, size))
            return {};

        // Nor do they hold anything but the declaration and plain elements. JUCE's reader loops forever
        // on a comment or processing instruction followed by text inside an element, which would hang
        // the host loading the song, so any of those past the declaration is refused.
        const std::string_view xml (text, size);
        const auto body = xml.rfind ("<?xml", 0) == 0 ? xml.find ("?>") : std::string_view::size_type (0);
        if (body == std::string_view::npos || xml.find ("<?", body) != std::string_view::npos
            || xml.find ("<!", body) != std::string_view::npos)
            return {};

        return juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (size)));
    }
} // namespace

// A header that promises more text than the blob holds means the blob is damaged: refuse it whole
// rather than trust whatever part of it still parses.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize
        || ! startsWithMagic (data, static_cast<std::size_t> (sizeInBytes)))
        return {};

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength > static_cast<uint32_t> (sizeInBytes - headerSize))
        return {};

    return parseCheckedText (static_cast<const char*> (data) + headerSize, declaredLength);
}

std::unique_ptr<juce::XmlElement> readStateFile (const juce::MemoryBlock& contents)
{
    // Far beyond any state, and beyond the sizes JUCE's strings take.
    if (contents.getSize() > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return {};

    if (startsWithMagic (contents.getData(), contents.getSize()))
        return readStateBlob (contents.getData(), static_cast<int> (contents.getSize()));

    return parseCheckedText (static_cast<const char*> (contents.getData()), contents.getSize());
}

} // namespace velmora
