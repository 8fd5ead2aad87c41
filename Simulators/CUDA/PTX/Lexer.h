#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Simulation::PTX {

/// Splits PTX into words (names, mnemonics, directives, numbers), quoted texts and single marks. Every failure throws
/// a ParseError that names the line.
class Lexer
{
public:
    explicit Lexer(std::string_view text);

    /// The next token; empty at the end.
    [[nodiscard]] std::string_view Peek() const { return mToken; }
    [[nodiscard]] bool AtNumber() const;

    /// The line of the token that was taken last.
    [[nodiscard]] uint32_t Line() const { return mTakenLine; }

    std::string_view Take();
    bool Accept(std::string_view token);
    void Expect(std::string_view token);

    /// A number, as the bits of a value of `type` ("f32", "s64", ...).
    uint64_t TakeLiteral(std::string_view type = {});

    void SkipLine();

    [[noreturn]] void Fail(const std::string& what) const;

private:
    void SkipBlanks();
    void Advance();

    std::string_view mRest;
    std::string_view mToken;
    uint32_t mLine = 1;
    uint32_t mTakenLine = 1;
};

std::string Quote(std::string_view token);

} // namespace Simulation::PTX
