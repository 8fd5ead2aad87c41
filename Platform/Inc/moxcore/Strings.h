#pragma once

#include <moxcore/Export.h>

#include <string>
#include <string_view>

namespace moxcore {

using U8String = std::string;
using U16String = std::u16string;

namespace utility {

/// Whatever is not valid in the source's encoding becomes U+FFFD.
ZV_PLATFORM_API U8String UTF16to8(std::u16string_view text);
ZV_PLATFORM_API U16String UTF8to16(std::string_view text);

inline U16String AsciiToUTF16(std::string_view text)
{
    return UTF8to16(text);
}

} // namespace utility

/// Collects UTF-16 text. The standard streams cannot format char16_t, so numbers come here as text.
class UTF16StringStream
{
public:
    UTF16StringStream& operator<<(std::string_view utf8) { return *this << utility::UTF8to16(utf8); }
    UTF16StringStream& operator<<(std::u16string_view text)
    {
        mText += text;
        return *this;
    }

    const U16String& GetText() const { return mText; }

private:
    U16String mText;
};

} // namespace moxcore
