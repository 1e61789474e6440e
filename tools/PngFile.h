#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace velmora::tools
{

// Replaces file with the image as a PNG and says so on stdout (or says that it could not).
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    const auto ok = out.openedOk() && png.writeImageToStream (image, out);
    std::printf ("%s %s\n", ok ? "wrote" : "could not write", file.getFullPathName().toRawUTF8());
    return ok;
}

} // namespace velmora::tools
