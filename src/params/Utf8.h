#pragma once

#include <cstddef>

namespace velmora
{

// True when the bytes are well-formed UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no cut-off sequence. JUCE's own check lets overlong forms
// through, and its strings then copy them into buffers sized for the short form, so any text from
// outside (a saved state, a command line) passes this first.
bool isWellFormedUtf8 (const char* bytes, std::size_t size);

} // namespace velmora
