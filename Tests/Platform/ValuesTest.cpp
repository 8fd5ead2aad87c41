/*
 * Tests the small value and ownership types that other code builds on: counted interface
 * references, GUIDs, hashes, string conversion and sizes. A test object keeps its reference count
 * in a variable of the test, so the effect of each query, copy, move and reset can be read, even
 * after the object is gone. The remaining tests compare fixed inputs with exact results, above all
 * at the edges where text is malformed or a number would wrap.
 */
#include <ZUZ/Allocator.h>
#include <ZUZ/Geometry.h>
#include <ZUZ/InterfaceRef.h>
#include <moxcore/Hash.h>
#include <moxcore/RecycledMemory.h>
#include <moxcore/Strings.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using namespace moxcore::utility;
using ZUZ::InterfaceRef;

struct IFirst : ZUZ::ZUZUnknown
{
    // Parsed at compile time, so malformed text here would stop the build.
    static constexpr Guid kInterfaceID = Guid::Parse("00000000-0000-0000-0000-000000000001");
};

struct ISecond : ZUZ::ZUZUnknown
{
    static constexpr Guid kInterfaceID = Guid::Parse("00000000-0000-0000-0000-000000000002");
};

/// Derives from IFirst without answering for it.
class Object final : public IFirst, public ISecond, public ZUZ::Allocated<Object>
{
public:
    // The count starts at 1 for the creator, and Adopt takes over that reference without adding
    // another.
    explicit Object(int& referenceCount) : mReferenceCount(referenceCount) { mReferenceCount = 1; }

    void AddRef() override { ++mReferenceCount; }
    void Release() override
    {
        if (--mReferenceCount == 0) {
            delete this;
        }
    }
    // Takes no reference for the caller; InterfaceRef adds its own. The cast to ISecond matters
    // because the void pointer must hold the address of that base.
    int32_t QueryInterface(const Guid& interfaceID, void** outInterface) override
    {
        *outInterface = interfaceID == ISecond::kInterfaceID ? static_cast<ISecond*>(this) : nullptr;
        return *outInterface ? ZUZ::kResult_Success : ZUZ::kResult_NoInterface;
    }
    // Each base brings its own ZUZUnknown, at a different address. Always answering with the one
    // in IFirst lets two references be compared as objects.
    ZUZUnknown* GetIdentity() override { return static_cast<IFirst*>(this); }

private:
    int& mReferenceCount;
};

TEST(InterfaceRef, CountsThroughQueriesCopiesAndMoves)
{
    int count = 0;
    auto first = InterfaceRef<IFirst>::Adopt(new Object(count));
    InterfaceRef<ISecond, ZUZ::ZUZUnknown> second(first);
    EXPECT_EQ(second.Get(), dynamic_cast<ISecond*>(first.Get()));
    EXPECT_FALSE(InterfaceRef<IFirst>(second));
    EXPECT_EQ(InterfaceRef<ZUZ::ZUZUnknown>(second).Get(), first.Get());
    EXPECT_TRUE(IsSameObject(first, second));
    EXPECT_FALSE(IsSameObject(first, InterfaceRef<ISecond>()));
    EXPECT_EQ(count, 2);

    // The copy raises the count to 3, the move into first drops its old reference, and the reset
    // leaves 1. Self-assignment must not release that last reference first, or the object would be
    // deleted.
    auto copy = first;
    first = std::move(copy);
    second.Reset();
    first = *&first;
    EXPECT_EQ(count, 1);
    first = nullptr;
    EXPECT_EQ(count, 0);
}

TEST(InterfaceRef, ThrowsWhenUsedEmpty)
{
    const InterfaceRef<ISecond> empty{InterfaceRef<IFirst>()};
    EXPECT_THROW(*empty, ZUZ::NullInterfaceException);
    try {
        empty->GetIdentity();
        ADD_FAILURE();
    } catch (const ZUZ::Exception& exception) {
        EXPECT_STREQ(exception.what(), "A NULL interface pointer has been dereferenced.");
    }
}

TEST(Guid, HasTheUsualTextAndByteForms)
{
    // The first three groups are stored with their lowest byte first, the last eight bytes as
    // written. Parsing accepts either case and the text comes out in lower case.
    const Guid guid = Guid::Parse("00112233-4455-6677-8899-AABBccddeeff");
    const std::array<uint8_t, 16> expected{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    std::array<uint8_t, 16> bytes{};
    guid.GuidToBytes(bytes.data());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Guid::GuidFromBytes(expected.data()).AsString(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_NE(Guid::CreateUnique(), Guid::CreateUnique());

    // Empty, a digit that is not hexadecimal, and a 0 where the last dash belongs, with the length
    // still right.
    for (const char* bad : {"", "0011223g-4455-6677-8899-aabbccddeeff", "00112233-4455-6677-88990aabbccddeeff"}) {
        EXPECT_THROW(Guid::Parse(bad), std::invalid_argument) << bad;
    }
}

TEST(Guid, OrdersBySignedLittleEndianHalves)
{
    // Each half is a signed 64-bit number, and the first decides. An 80 in its last byte makes a
    // half the lowest value. ff00 puts 255 in the second half and 0001 puts 256 there; the last
    // two entries put 2^32 - 1 and 2^32 in the first.
    const char* const ascending[] = {
        "00000000-0000-8000-0000-000000000000", "00000000-0000-0000-0000-000000000080",
        "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-ff00-000000000000",
        "00000000-0000-0000-0001-000000000000", "ffffffff-0000-0000-0000-000000000000",
        "00000000-0001-0000-0000-000000000000",
    };
    for (size_t i = 1; i < std::size(ascending); ++i) {
        EXPECT_LT(Guid::Parse(ascending[i - 1]), Guid::Parse(ascending[i])) << ascending[i];
    }
}

TEST(MixHash, DependsOnEveryRangeItsOrderAndItsBoundaries)
{
    const auto hash = [](const std::vector<std::string>& ranges) {
        MixHash result;
        for (const auto& range : ranges) {
            result.MixInText(range);
        }
        return result.ToGuid();
    };
    // Several of these join to the same "abc", so the boundaries must enter the hash; an empty
    // range must count as well.
    const std::vector<std::vector<std::string>> inputs = {
        {}, {""}, {"abc"}, {"ab", "c"}, {"a", "bc"}, {"c", "ab"}, {"ax", "c"}, {"ab", "x"}, {"ab", "c", ""}};
    std::set<Guid> distinct;
    for (const auto& input : inputs) {
        EXPECT_EQ(hash(input), hash(input));
        distinct.insert(hash(input));
    }
    EXPECT_EQ(distinct.size(), inputs.size());
}

TEST(Strings, ConvertAndReplaceOnlyWhatIsBroken)
{
    const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xac";
    const std::u16string utf16 = u"a\u00e9\u20ac\U0001f3ac";
    EXPECT_EQ(UTF16to8(utf16), utf8);
    EXPECT_EQ(UTF8to16(utf8), utf16);
    // A cut-off sequence gives one replacement and the slash after it survives. The overlong pair
    // c0 af gives two, and the unfinished e2 at the end one.
    EXPECT_EQ(UTF8to16("\xc3/\xc0\xaf\xe2"), u"\ufffd/\ufffd\ufffd\ufffd");
    EXPECT_EQ(UTF16to8(std::u16string{0xd83c, u'/', 0xdfac}), "\xef\xbf\xbd/\xef\xbf\xbd");
}

TEST(Sizes, DoNotWrap)
{
    // The true width is 2^32 - 1, which does not fit, so it is held at the maximum.
    EXPECT_EQ((CRect{INT32_MIN, 0, INT32_MAX, 0}.Width()), INT32_MAX);
    EXPECT_THROW(RecycledMemory{SIZE_MAX}, std::bad_alloc);
}

} // namespace
