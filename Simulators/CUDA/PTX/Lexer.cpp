/*
 * Turns PTX text into tokens on demand, always holding the next one ready for the caller. The
 * constructor reads the first token; Take and SkipLine then move on through Advance, which drops
 * blanks and comments and cuts the next token out of the remaining text. Tokens are views into the
 * caller's text, so that text must outlive them. One counter follows the line of the waiting
 * token, another that of the token taken last, which is the line that Fail reports.
 */
#include "PTX/Lexer.h"

#include "PTX/Program.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <optional>

namespace Simulation::PTX {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordCharacter(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '%' ||
           c == '.';
}

// from_chars stops at the first character it cannot use, so the end is compared too: 12ab in base
// 10 gives nothing rather than 12.
template <class T, class... Base>
std::optional<T> ReadWhole(std::string_view text, Base... base)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base...);
    return error == std::errc{} && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

// The prefix decides the notation: 0f holds the bits of a float in hexadecimal, 0d those of a
// double, which is narrowed when the type is f32. Text with a point is decimal. The rest is
// hexadecimal after 0x, octal after a plain 0 and decimal otherwise, so 017 gives 15.
std::optional<uint64_t> ReadBits(std::string_view text, std::string_view type, bool negative)
{
    const auto fromDouble = [&](double value) -> uint64_t {
        value = negative ? -value : value;
        return type == "f32" ? std::bit_cast<uint32_t>(static_cast<float>(value)) : std::bit_cast<uint64_t>(value);
    };
    const char prefix = text.size() > 2 && text[0] == '0' ? static_cast<char>(text[1] | ('a' - 'A')) : '\0';
    if (prefix == 'f')
        return negative ? std::nullopt : ReadWhole<uint64_t>(text.substr(2), 16);
    if (prefix == 'd') {
        const auto bits = ReadWhole<uint64_t>(text.substr(2), 16);
        return bits ? std::optional(fromDouble(std::bit_cast<double>(*bits))) : std::nullopt;
    }
    if (text.find('.') != std::string_view::npos) {
        const auto value = ReadWhole<double>(text);
        return value ? std::optional(fromDouble(*value)) : std::nullopt;
    }

    text.remove_suffix(text.ends_with('U'));
    const auto value =
        prefix == 'x' ? ReadWhole<uint64_t>(text.substr(2), 16) : ReadWhole<uint64_t>(text, text[0] == '0' ? 8 : 10);
    // Negation wraps modulo 2^64, so -1 becomes 64 set bits.
    return value && negative ? 0 - *value : value;
}

} // namespace

Lexer::Lexer(std::string_view text) : mRest(text)
{
    Advance();
}

bool Lexer::AtNumber() const
{
    return mToken == "-" || (!mToken.empty() && IsDigit(mToken[0]));
}

std::string_view Lexer::Take()
{
    const std::string_view token = mToken;
    mTakenLine = mLine;
    if (token.empty())
        Fail("the text ends too early");
    Advance();
    return token;
}

bool Lexer::Accept(std::string_view token)
{
    const bool found = mToken == token;
    if (found)
        Take();
    return found;
}

void Lexer::Expect(std::string_view token)
{
    if (const std::string_view found = Take(); found != token)
        Fail("expected " + Quote(token) + ", found " + Quote(found));
}

uint64_t Lexer::TakeLiteral(std::string_view type)
{
    const bool negative = Accept("-");
    const std::string_view token = Take();
    const auto bits = IsDigit(token[0]) ? ReadBits(token, type, negative) : std::nullopt;
    if (!bits)
        Fail("expected a number, found " + Quote(token));
    return *bits;
}

void Lexer::SkipLine()
{
    while (!mToken.empty() && mLine == mTakenLine)
        Advance();
}

void Lexer::Fail(const std::string& what) const
{
    throw ParseError("line " + std::to_string(mTakenLine) + ": " + what);
}

void Lexer::SkipBlanks()
{
    while (!mRest.empty()) {
        size_t length = 1;
        if (mRest.starts_with("//"))
            length = mRest.find('\n');
        else if (mRest.starts_with("/*"))
            length = std::min(mRest.find("*/", 2), mRest.size()) + 2;
        else if (mRest[0] != ' ' && mRest[0] != '\t' && mRest[0] != '\r' && mRest[0] != '\n')
            return;
        const std::string_view blank = mRest.substr(0, length);
        mLine += std::count(blank.begin(), blank.end(), '\n');
        mRest.remove_prefix(blank.size());
    }
}

void Lexer::Advance()
{
    SkipBlanks();
    size_t length = std::find_if_not(mRest.begin(), mRest.end(), IsWordCharacter) - mRest.begin();
    // A mark is a token by itself, but a quote takes everything up to its closing quote. At the
    // end of the text the token comes out empty, since substr clips the length.
    if (length == 0)
        length = mRest.starts_with('"') ? std::min(mRest.find('"', 1), mRest.size()) + 1 : 1;
    mToken = mRest.substr(0, length);
    mRest.remove_prefix(mToken.size());
}

std::string Quote(std::string_view token)
{
    return '\'' + std::string(token) + '\'';
}

} // namespace Simulation::PTX
