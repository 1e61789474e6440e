#include "params/Utf8.h"

namespace velmora
{

namespace
{
    // The well-formed byte sequences of the Unicode standard, one row per range of lead bytes. The
    // narrowed ranges of the second byte are what exclude overlong forms, surrogates and values
    // past U+10FFFF; every further byte is a plain continuation byte.
    struct Form
    {
        unsigned char leadFrom, leadTo;
        std::size_t length;
        unsigned char secondFrom, secondTo;
    };

    constexpr Form forms[] = {
        { 0xc2, 0xdf, 2, 0x80, 0xbf }, { 0xe0, 0xe0, 3, 0xa0, 0xbf }, { 0xe1, 0xec, 3, 0x80, 0xbf },
        { 0xed, 0xed, 3, 0x80, 0x9f }, { 0xee, 0xef, 3, 0x80, 0xbf }, { 0xf0, 0xf0, 4, 0x90, 0xbf },
        { 0xf1, 0xf3, 4, 0x80, 0xbf }, { 0xf4, 0xf4, 4, 0x80, 0x8f },
    };

    const Form* formOf (unsigned char lead)
    {
        for (const auto& form : forms)
            if (lead >= form.leadFrom && lead <= form.leadTo)
                return &form;
        return nullptr;
    }
} // namespace

bool isWellFormedUtf8 (const char* bytes, std::size_t size)
{
    const auto* text = reinterpret_cast<const unsigned char*> (bytes);
    std::size_t i = 0;

    while (i < size)
    {
        if (text[i] < 0x80)
        {
            ++i;
            continue;
        }

        const auto* form = formOf (text[i]);
        if (form == nullptr || size - i < form->length || text[i + 1] < form->secondFrom
            || text[i + 1] > form->secondTo)
            return false;

        for (std::size_t k = 2; k < form->length; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += form->length;
    }

    return true;
}

} // namespace velmora
