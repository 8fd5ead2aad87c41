/*
 * Turns the text of a PTX module into a Program. Parse reads the header and then the directives at
 * module level, and hands each .entry to a fresh KernelParser, which shares the lexer and sees the
 * variables declared so far. That class reads the body in one pass: names, literals and addresses
 * become slots as they are met, and instructions are appended with their handlers from the
 * InstructionTable. Branches are the exception: their labels are collected and replaced by indices
 * once the body is complete. Errors in the text leave through Lexer::Fail as a ParseError.
 */
#include "PTX/InstructionTable.h"
#include "PTX/Lexer.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace Simulation::PTX {
namespace {

constexpr size_t kMaxVariableBytes = size_t{1} << 26;

std::optional<Space> SpaceOf(std::string_view directive)
{
    return directive.starts_with('.') ? FindSpace(directive.substr(1)) : std::nullopt;
}

size_t TakeSize(Lexer& lexer)
{
    const uint64_t size = lexer.TakeLiteral();
    if (size == 0 || size > kMaxVariableBytes)
        lexer.Fail("the size is out of range");
    return size;
}

// Drops the dot and the letter and compares the rest with a width in bits: .f32 leaves 32, which
// is 4 bytes. A type such as .pred matches no width and fails.
size_t TypeBytes(const Lexer& lexer, std::string_view type)
{
    for (const size_t bytes : {1, 2, 4, 8}) {
        if (type.size() > 2 && type.substr(2) == std::to_string(8 * bytes))
            return bytes;
    }
    lexer.Fail("unknown type " + Quote(type));
}

// What follows the state space: [.align N] .type name[[N]] [= values]
Variable ParseVariable(Lexer& lexer, Space space)
{
    Variable variable;
    variable.mSpace = lexer.Accept(".texref") ? Space::kTexture : space;
    if (variable.mSpace == Space::kTexture) {
        variable.mName = lexer.Take();
        return variable;
    }

    const size_t alignment = lexer.Accept(".align") ? TakeSize(lexer) : 0;
    const std::string_view type = lexer.Take();
    const size_t elementBytes = TypeBytes(lexer, type);
    // Never below the size of an element, and so never 0, which matters because ParseSignature
    // divides by it.
    variable.mAlignment = std::max(alignment, elementBytes);
    variable.mName = lexer.Take();
    variable.mSize = elementBytes;
    if (lexer.Accept("[")) {
        // Empty brackets are accepted only for shared memory and give size 0; elsewhere TakeSize
        // fails on the closing bracket.
        variable.mSize *= space == Space::kShared && lexer.Peek() == "]" ? 0 : TakeSize(lexer);
        lexer.Expect("]");
    }

    if (lexer.Accept("=")) {
        const bool list = lexer.Accept("{");
        do {
            // The type goes in without its dot, so that 1.5 in an .f32 list becomes the bits of a
            // float. The bytes are stored lowest first: 0x1234 as .u16 gives 0x34, 0x12.
            const uint64_t bits = lexer.TakeLiteral(type.substr(1));
            for (size_t i = 0; i < elementBytes; ++i)
                variable.mInitialValue.push_back(static_cast<std::byte>(bits >> 8 * i));
        } while (list && lexer.Accept(","));
        if (list)
            lexer.Expect("}");
        if (variable.mInitialValue.size() > variable.mSize)
            lexer.Fail("too many values for " + Quote(variable.mName));
    }
    return variable;
}

// Hints and debugging information.
bool SkipAnnotation(Lexer& lexer)
{
    if (lexer.Accept(".pragma")) {
        while (lexer.Take() != ";") {
        }
        return true;
    }
    // These two have no closing semicolon, so they end with their line.
    const bool found = lexer.Accept(".file") || lexer.Accept(".loc");
    if (found)
        lexer.SkipLine();
    return found;
}

// A device function may stay in the text after it was inlined.
void SkipFunction(Lexer& lexer)
{
    // A prototype ends at a semicolon outside braces, a definition at the brace that brings the
    // depth back to 0. Semicolons inside the body are met at depth 1 or more.
    for (int depth = 0;;) {
        const std::string_view token = lexer.Take();
        depth += (token == "{") - (token == "}");
        if (depth == 0 && (token == ";" || token == "}"))
            return;
    }
}

std::optional<size_t> IndexOf(const std::vector<Variable>& variables, std::string_view name)
{
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const Variable& variable) { return variable.mName == name; });
    return found == variables.end() ? std::nullopt : std::optional<size_t>(found - variables.begin());
}

class KernelParser
{
public:
    // Good for one kernel, since Parse moves the result out at the end. The references must stay
    // valid until then.
    KernelParser(Lexer& lexer, const Program& program, const std::vector<Variable>& moduleShared)
        : mLexer(lexer), mProgram(program), mModuleShared(moduleShared)
    {}

    Kernel Parse()
    {
        ParseSignature();
        mLexer.Expect("{");
        // The outermost scope maps the special registers to slots 0 to 11. mSlotCount starts at
        // 12, so slots handed out later do not collide with them.
        mScopes.emplace_back();
        for (Slot slot = 0; slot < kSpecialRegisters.size(); ++slot)
            mScopes.back().mSlots[kSpecialRegisters[slot]] = slot;
        while (!mScopes.empty())
            ParseStatement();
        // Code that runs off the end stops here, and a label just before the closing brace has an
        // instruction to point to.
        mKernel.mCode.emplace_back().mFlow = Flow::kExit;

        // Only now are all labels known, since a branch may jump forward.
        for (const auto& [index, label] : mBranches) {
            const auto found = mLabels.find(label);
            if (found == mLabels.end())
                mLexer.Fail("unknown label " + Quote(label));
            mKernel.mCode[index].mOffset = static_cast<int64_t>(found->second);
        }
        return std::move(mKernel);
    }

private:
    struct Scope
    {
        std::unordered_map<std::string_view, Slot> mSlots;
        std::unordered_map<std::string_view, size_t> mFamilies; ///< %r<9>: each gets its slot when it is first used.
    };

    void ParseSignature()
    {
        mKernel.mName = mLexer.Take();
        if (mLexer.Accept("(") && !mLexer.Accept(")")) {
            do {
                mLexer.Expect(".param");
                Variable& parameter = mKernel.mVariables.emplace_back(ParseVariable(mLexer, Space::kParameter));
                const size_t alignment = parameter.mAlignment;
                // Rounds up to the alignment: after a 4-byte parameter, an 8-byte one goes to (4 +
                // 7) / 8 * 8 = 8, and the block is then 16 bytes long.
                parameter.mOffset = (mKernel.mParameterBytes + alignment - 1) / alignment * alignment;
                mKernel.mParameterBytes = parameter.mOffset + parameter.mSize;
            } while (mLexer.Accept(","));
            mLexer.Expect(")");
        }
        // Counted before the body adds shared and local variables to the same list.
        mKernel.mParameterCount = mKernel.mVariables.size();

        if (mLexer.Accept(".maxntid")) {
            mKernel.mMaxThreads = TakeSize(mLexer);
            while (mLexer.Accept(","))
                mKernel.mMaxThreads *= TakeSize(mLexer);
        }
        while (mLexer.Accept(".minnctapersm") || mLexer.Accept(".maxnreg"))
            mLexer.TakeLiteral();
    }

    void ParseStatement()
    {
        if (SkipAnnotation(mLexer))
            return;
        const std::string_view token = mLexer.Take();
        const auto space = SpaceOf(token);
        if (token == "{") {
            mScopes.emplace_back();
        } else if (token == "}") {
            mScopes.pop_back();
        } else if (token == ".reg") {
            ParseRegisters();
        } else if (space == Space::kShared || space == Space::kLocal) {
            mKernel.mVariables.push_back(ParseVariable(mLexer, *space));
            mLexer.Expect(";");
        } else if (space == Space::kParameter) {
            mLexer.Fail("calls are not supported: a function was not inlined");
        } else if (mLexer.Accept(":")) {
            // A label stands for the index of the next instruction to be added. One map serves the
            // whole kernel, whatever the nesting of blocks.
            if (!mLabels.emplace(token, mKernel.mCode.size()).second)
                mLexer.Fail("the label " + Quote(token) + " is defined twice");
        } else if (token != ";") {
            ParseInstruction(token);
        }
    }

    void ParseRegisters()
    {
        mLexer.Take(); // The type: every slot can hold any.
        do {
            const std::string_view name = mLexer.Take();
            if (mLexer.Accept("<")) {
                // The number is a count: %r<9> declares %r0 to %r8.
                mScopes.back().mFamilies[name] = mLexer.TakeLiteral();
                mLexer.Expect(">");
            } else {
                mScopes.back().mSlots[name] = mKernel.mSlotCount++;
            }
        } while (mLexer.Accept(","));
        mLexer.Expect(";");
    }

    void ParseInstruction(std::string_view mnemonic)
    {
        Instruction instruction;
        instruction.mLine = mLexer.Line();
        if (mnemonic == "@") {
            instruction.mGuardNegated = mLexer.Accept("!");
            instruction.mGuard = Resolve(mLexer.Take());
            mnemonic = mLexer.Take();
        }

        mOperands.clear();
        // The part after the last dot, u32 in ld.global.u32, decides how literal operands are
        // read, so it must be set before they are. Without a dot, npos + 1 is 0 and the whole
        // mnemonic is taken.
        mType = mnemonic.substr(mnemonic.rfind('.') + 1);
        const Operation* operation = &FindOperation(mnemonic, instruction);
        if (operation->mFlow == Flow::kBranch) {
            mBranches.emplace_back(mKernel.mCode.size(), mLexer.Take());
        } else if (mLexer.Peek() != ";") {
            // Looked at beforehand, because ParseOperands drops the braces. The text mov.b64 {%r1,
            // %r2}, %rd1 has 3 operands and becomes mov.unpack2.b64; braces on the source side
            // give mov.pack2.b64.
            const bool unpacks = mLexer.Peek() == "{";
            ParseOperands(instruction);
            if (mnemonic.starts_with("mov.") && mOperands.size() > 2) {
                const std::string shape = std::to_string(mOperands.size() - 1) + '.' + std::string(mType);
                operation = &FindOperation((unpacks ? "mov.unpack" : "mov.pack") + shape, instruction);
            }
        }
        mLexer.Expect(";");
        if (mOperands.size() != operation->mOperandCount)
            mLexer.Fail(Quote(mnemonic) + " takes " + std::to_string(operation->mOperandCount) + " operands");

        std::copy(mOperands.begin(), mOperands.end(), instruction.mOperands.begin());
        instruction.mHandler = operation->mHandler;
        instruction.mFlow = operation->mFlow;
        mKernel.mHasBarrier |= instruction.mFlow == Flow::kBarrier;
        mKernel.mCode.push_back(instruction);
    }

    const Operation& FindOperation(std::string_view mnemonic, Instruction& instruction) const
    {
        const Operation* operation = InstructionTable::Get().Find(mnemonic, instruction.mModifiers);
        if (!operation)
            mLexer.Fail("unknown instruction " + Quote(mnemonic));
        return *operation;
    }

    // Brackets hold an address, or a texture and its coordinates.
    void ParseOperands(Instruction& instruction)
    {
        do {
            if (!mLexer.Accept("[")) {
                ParseVector();
                // In a do loop, continue goes to the condition, so the comma is still read.
                continue;
            }
            mOperands.push_back(ParseValue());
            if (mLexer.Accept("+"))
                instruction.mOffset = static_cast<int64_t>(mLexer.TakeLiteral());
            else if (mLexer.Accept(","))
                ParseVector();
            mLexer.Expect("]");
        } while (mLexer.Accept(","));
    }

    // One value, or several in braces.
    void ParseVector()
    {
        const bool braced = mLexer.Accept("{");
        do
            mOperands.push_back(ParseValue());
        while (braced && mLexer.Accept(","));
        if (braced)
            mLexer.Expect("}");
    }

    Slot ParseValue()
    {
        if (mLexer.AtNumber())
            return ConstantSlot(Constant::Kind::kLiteral, mLexer.TakeLiteral(mType));
        // An underscore stands for an unused operand. Each one gets a slot of its own that no name
        // leads to.
        return mLexer.Accept("_") ? mKernel.mSlotCount++ : Resolve(mLexer.Take());
    }

    Slot Resolve(std::string_view name)
    {
        // %r12 splits into %r and 12. Without trailing digits, or with too many to fit, from_chars
        // leaves the maximum in place, which is below no family's count.
        const std::string_view family = name.substr(0, name.find_last_not_of("0123456789") + 1);
        size_t number = std::numeric_limits<size_t>::max();
        std::from_chars(name.data() + family.size(), name.data() + name.size(), number);
        for (auto scope = mScopes.rbegin(); scope != mScopes.rend(); ++scope) {
            if (const auto found = scope->mSlots.find(name); found != scope->mSlots.end())
                return found->second;
            // The slot is recorded in the scope that declared the family, not in the innermost
            // one, so that later uses outside this block find the same register.
            if (const auto found = scope->mFamilies.find(family);
                found != scope->mFamilies.end() && number < found->second)
                return scope->mSlots[name] = mKernel.mSlotCount++;
        }
        return AddressSlot(name);
    }

    // The kernel's own variables hide those of the module. A shared variable of the module is
    // copied into the kernel when it is first used; later lookups find the copy, and kernels that
    // do not use it do not list it.
    Slot AddressSlot(std::string_view name)
    {
        if (const auto index = IndexOf(mKernel.mVariables, name))
            return ConstantSlot(Constant::Kind::kKernelVariable, *index);
        if (const auto index = IndexOf(mProgram.mVariables, name))
            return ConstantSlot(Constant::Kind::kModuleVariable, *index);
        const auto index = IndexOf(mModuleShared, name);
        if (!index)
            mLexer.Fail("unknown name " + Quote(name));
        mKernel.mVariables.push_back(mModuleShared[*index]);
        return ConstantSlot(Constant::Kind::kKernelVariable, mKernel.mVariables.size() - 1);
    }

    Slot ConstantSlot(Constant::Kind kind, uint64_t value)
    {
        // Equal bits share one slot whatever their type: 0 as u32 and 0.0 as f32 are the same
        // literal here. The slot count rises only when the entry is new.
        const auto [entry, added] = mConstantSlots.try_emplace({kind, value}, mKernel.mSlotCount);
        if (added)
            mKernel.mConstants.push_back({mKernel.mSlotCount++, kind, value});
        return entry->second;
    }

    Lexer& mLexer;
    const Program& mProgram;
    const std::vector<Variable>& mModuleShared;
    Kernel mKernel;
    std::vector<Scope> mScopes;
    std::map<std::pair<Constant::Kind, uint64_t>, Slot> mConstantSlots;
    std::unordered_map<std::string_view, size_t> mLabels;
    std::vector<std::pair<size_t, std::string_view>> mBranches;

    // Of the instruction that is being read.
    std::vector<Slot> mOperands;
    std::string_view mType;
};

} // namespace

Program Parse(std::string_view text)
{
    Lexer lexer(text);
    lexer.Expect(".version");
    lexer.Take();
    lexer.Expect(".target");
    lexer.SkipLine();
    lexer.Expect(".address_size");
    lexer.Expect("64");

    Program program;
    std::vector<Variable> shared;
    while (!lexer.Peek().empty()) {
        if (SkipAnnotation(lexer) || lexer.Accept(".visible") || lexer.Accept(".weak") || lexer.Accept(".extern"))
            continue;
        const std::string_view token = lexer.Take();
        const auto space = SpaceOf(token);
        if (token == ".entry") {
            program.mKernels.push_back(KernelParser(lexer, program, shared).Parse());
        } else if (token == ".func") {
            SkipFunction(lexer);
        } else if (space == Space::kGlobal || space == Space::kConstant || space == Space::kShared) {
            (space == Space::kShared ? shared : program.mVariables).push_back(ParseVariable(lexer, *space));
            lexer.Expect(";");
        } else {
            lexer.Fail("unknown directive " + Quote(token));
        }
    }
    return program;
}

} // namespace Simulation::PTX
