#include "ProgressLine.h"

#include <cstdio>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velmora::render
{

namespace
{
    bool stderrIsTerminal()
    {
#if JUCE_WINDOWS
        // A console, that is: a pipe, a file, or the pipes of a terminal emulator take no rewrites either.
        DWORD mode = 0;
        return GetConsoleMode (GetStdHandle (STD_ERROR_HANDLE), &mode) != 0;
#else
        return isatty (STDERR_FILENO) == 1;
#endif
    }
} // namespace

ProgressLine::ProgressLine() : onTerminal (stderrIsTerminal()) {}

void ProgressLine::show (const juce::String& text) { write (text, ""); }

void ProgressLine::finish (const juce::String& text)
{
    write (text, "\n");
    shownLength = 0;
}

void ProgressLine::clear()
{
    if (shownLength > 0)
        write ({}, "\r");
}

void ProgressLine::write (const juce::String& text, const char* end)
{
    if (! onTerminal)
        return;

    // Spaces cover whatever a longer text before left at the end.
    const auto padded = text.paddedRight (' ', shownLength);
    std::fprintf (stderr, "\r%s%s", padded.toRawUTF8(), end);
    std::fflush (stderr);
    shownLength = text.length();
}

} // namespace velmora::render
