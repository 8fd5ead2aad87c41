/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. Malformed input does not fail:
 * the unit where decoding broke becomes U+FFFD, and decoding resumes at the unit after it.
 */
#include <moxcore/Strings.h>

#include <boost/locale/utf.hpp>

#include <iterator>

namespace moxcore::utility {

namespace {

namespace utf = boost::locale::utf;

constexpr utf::code_point kReplacementCharacter = 0xfffd;

template <typename To, typename From>
std::basic_string<To> Transcode(std::basic_string_view<From> text)
{
    std::basic_string<To> result;
    // Only a first guess, as one UTF-16 unit can need three bytes of UTF-8. The string then grows.
    result.reserve(text.size());
    for (auto next = text.begin(); next != text.end();) {
        const auto start = next;
        utf::code_point character = utf::utf_traits<From>::decode(next, text.end());
        if (character == utf::illegal || character == utf::incomplete) {
            character = kReplacementCharacter;
            // The decoder may have consumed the good character that follows a broken sequence.
            next = start + 1;
        }
        utf::utf_traits<To>::encode(character, std::back_inserter(result));
    }
    return result;
}

} // namespace

U8String UTF16to8(std::u16string_view text)
{
    return Transcode<char>(text);
}

U16String UTF8to16(std::string_view text)
{
    return Transcode<char16_t>(text);
}

} // namespace moxcore::utility
