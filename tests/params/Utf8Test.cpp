#include "params/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velmora
{

TEST (Utf8, AcceptsWellFormedTextAndRefusesEveryIllFormedKind)
{
    struct Case
    {
        std::string_view bytes;
        bool wellFormed;
    };

    using namespace std::string_view_literals;
    const Case cases[] = {
        { ""sv, true },
        { "vm_bpm=124"sv, true },
        { "a\0b"sv, true },
        { "\xc2\xb7 \xe2\x82\xac \xf0\x9f\x8e\xb9"sv, true }, // two-, three- and four-byte forms
        { "\xc2\x80\xdf\xbf"sv, true }, // the two-byte range's ends
        { "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80"sv, true }, // just past overlong, just below surrogates
        { "\xf4\x8f\xbf\xbf"sv, true }, // U+10FFFF
        { "\xff"sv, false },
        { "\x80"sv, false }, // a continuation byte on its own
        { "\xc0\xaf"sv, false }, // overlong '/'
        { "\xc1\xbf"sv, false }, // overlong
        { "\xe0\x9f\xbf"sv, false }, // overlong three-byte form
        { "\xf0\x89\x92\xa0"sv, false }, // overlong four-byte form
        { "\xed\xa0\x80"sv, false }, // a surrogate
        { "\xf4\x90\x80\x80"sv, false }, // past U+10FFFF
        { "\xf5\x80\x80\x80"sv, false }, // a lead byte that never occurs
        { "\xe2\x82"sv, false }, // cut off at the end
        { "\xe2\x28\xa1"sv, false }, // a third byte that does not continue
        { "\xf0\x9f\x8e\x28"sv, false }, // a fourth byte that does not continue
        { "ok\xf0\x9f\x8e"sv, false }, // cut off after good text
    };

    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed)
            << testing::PrintToString (std::string (c.bytes));
}

} // namespace velmora
