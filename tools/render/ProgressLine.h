#pragma once

#include <juce_core/juce_core.h>

namespace velmora::render
{

// One line on stderr that tells how far a long run has got, rewritten in place. It shows only while
// stderr is a terminal: in a log file or a pipe the rewrites would pile up into one long line, and a
// script reading stderr wants only the problems there.
class ProgressLine
{
public:
    ProgressLine();

    void show (const juce::String& text); // over what the line showed before
    void finish (const juce::String& text); // the line's last text; it stays on the screen
    void clear(); // takes the line away, for a message that follows in its place

private:
    void write (const juce::String& text, const char* end);

    bool onTerminal;
    int shownLength = 0;
};

} // namespace velmora::render
