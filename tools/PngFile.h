#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace velmora::tools
{

// The folder a screenshot tool writes into: its first argument, taken relative to the working folder
// as a shell user expects, or the working folder itself. Created when missing.
inline juce::File outputFolder (int argc, char** argv)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = argc > 1 ? cwd.getChildFile (argv[1]) : cwd;
    folder.createDirectory();
    return folder;
}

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
