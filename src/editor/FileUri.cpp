/*
 * Builds the URI by walking the path's UTF-8 bytes, copying some and escaping the rest.
 */
#include "editor/FileUri.h"

namespace velmora
{

namespace
{
    bool isUnreserved (unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
               || c == '_' || c == '~';
    }
} // namespace

juce::String fileUri (const juce::File& file)
{
    const char* const hex = "0123456789ABCDEF";
    juce::MemoryOutputStream uri;
    uri << "file://";

    for (auto* p = file.getFullPathName().toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, because a negative char would index outside the hex table. "#" is 0x23, so it
        // takes hex[2] and hex[3] and becomes "%23".
        const auto c = static_cast<unsigned char> (*p);

        if (isUnreserved (c) || c == '/')
            uri.writeByte (static_cast<char> (c));
        else
            uri << '%' << hex[c >> 4] << hex[c & 15];
    }

    return uri.toString();
}

} // namespace velmora
