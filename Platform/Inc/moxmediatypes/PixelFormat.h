#pragma once

#include <moxcore/Export.h>

#include <cstdint>

namespace moxmediatypes {

enum ChannelBitDepth : uint32_t
{
    kChannelBitDepth_8,
    kChannelBitDepth_10,
    kChannelBitDepth_15, ///< 0 to 32768, in 16-bit words.
    kChannelBitDepth_16,
    kChannelBitDepth_24,
    kChannelBitDepth_32
};

enum AlphaType : uint32_t
{
    kAlphaType_None, ///< There is no fourth channel.
    kAlphaType_Straight,
    kAlphaType_Premultiplied,
    kAlphaType_Ignored ///< There is a fourth channel, and it means nothing.
};

enum PixelLayout : uint32_t
{
    kPixelLayout_444,
    kPixelLayout_422,
    kPixelLayout_TwoChannel,
    kPixelLayout_420
};

/// How a picture that is not simply rows of pixels is stored.
enum PixelPacking : uint32_t
{
    kPixelPacking_None = 0,
    kPixelPacking_FirstDV = 1,
    kPixelPacking_LastDV = 8,
    kPixelPacking_MPEG2Field = 9,
    kPixelPacking_MPEG2Frame = 10,
    kPixelPacking_MPEG4Field = 11,
    kPixelPacking_MPEG4Frame = 12,
    kPixelPacking_NV12 = 15
};

enum PixelFormatKind : uint32_t
{
    kPixelFormatKind_Invalid,
    kPixelFormatKind_Concrete, ///< The properties describe the pixels.
    kPixelFormatKind_Any,      ///< No preference.
    kPixelFormatKind_Opaque    ///< Raw or compressed data that only its name identifies.
};

using PixelFormatName = uint32_t;
using PixelFormatProperties = uint32_t;

/// A run of bits in a word, holding a value of type T.
template <typename T, unsigned kShift, unsigned kBits = 1>
struct BitField
{
    using Value = T;
    static constexpr uint32_t kMask = ((1U << kBits) - 1) << kShift;

    static constexpr T Get(uint32_t word) { return static_cast<T>((word & kMask) >> kShift); }
    static constexpr uint32_t Bits(T value) { return (static_cast<uint32_t>(value) << kShift) & kMask; }
};

/// The fields of PixelFormatProperties.
namespace property {
using Planar = BitField<bool, 0>; ///< Also set for v210, whose pixels do not start at byte boundaries.
using Depth = BitField<ChannelBitDepth, 1, 3>;
using Float = BitField<bool, 4>;
using Rec709 = BitField<bool, 5>;     ///< The matrix of Y'CbCr; otherwise BT.601.
using VideoRange = BitField<bool, 6>; ///< The range of integer Y'CbCr; otherwise full.
using Alpha = BitField<AlphaType, 7, 3>;
using Layout = BitField<PixelLayout, 10, 2>;
using Packing = BitField<PixelPacking, 14, 4>;
using Kind = BitField<PixelFormatKind, 18, 2>;
using VUYA = BitField<bool, 20>;      ///< 4:4:4 pixels are Y'CbCr, as the subsampled layouts always are.
using BigEndian = BitField<bool, 21>; ///< ARGB rather than BGRA, YUYV rather than UYVY.
using Linear = BitField<bool, 22>;
using BottomUp = BitField<bool, 23>; ///< The first row in memory is the picture's last.
} // namespace property

/// The name whose bytes, in memory order, are the four characters.
constexpr PixelFormatName MakePixelFormatName(const char (&text)[5])
{
    PixelFormatName name = 0;
    for (int i = 3; i >= 0; --i)
        name = name << 8 | static_cast<unsigned char>(text[i]);
    return name;
}

inline constexpr PixelFormatName kPixelFormatName_Invalid = MakePixelFormatName("badf");
inline constexpr PixelFormatName kPixelFormatName_Any = 0;
inline constexpr PixelFormatProperties kPixelFormatProperties_Invalid = property::Kind::Bits(kPixelFormatKind_Invalid);
inline constexpr PixelFormatProperties kPixelFormatProperties_Any = property::Kind::Bits(kPixelFormatKind_Any);

/// Two formats are the same only when both name and properties are.
struct PixelFormat
{
    PixelFormatName mName = kPixelFormatName_Invalid;
    PixelFormatProperties mProperties = kPixelFormatProperties_Invalid;

    constexpr bool operator==(const PixelFormat&) const = default;

    template <typename Field>
    constexpr typename Field::Value Get() const
    {
        return Field::Get(mProperties);
    }

    /// A copy with one property changed, under the same name: `format.With<property::Float>(false)`.
    template <typename Field>
    constexpr PixelFormat With(typename Field::Value value) const
    {
        return {mName, (mProperties & ~Field::kMask) | Field::Bits(value)};
    }

    constexpr ChannelBitDepth Depth() const { return Get<property::Depth>(); }
    constexpr AlphaType Alpha() const { return Get<property::Alpha>(); }
    constexpr PixelLayout Layout() const { return Get<property::Layout>(); }
    constexpr PixelPacking Packing() const { return Get<property::Packing>(); }
    constexpr PixelFormatKind Kind() const { return Get<property::Kind>(); }
    constexpr bool IsPlanar() const { return Get<property::Planar>(); }
    constexpr bool IsFloat() const { return Get<property::Float>(); }
    constexpr bool IsRec709() const { return Get<property::Rec709>(); }
    constexpr bool IsVideoRange() const { return Get<property::VideoRange>(); }
    constexpr bool IsBigEndian() const { return Get<property::BigEndian>(); }
    constexpr bool IsLinear() const { return Get<property::Linear>(); }
    constexpr bool IsBottomUp() const { return Get<property::BottomUp>(); }

    constexpr bool IsConcrete() const { return Kind() == kPixelFormatKind_Concrete; }
    constexpr bool IsYCbCr() const { return Get<property::VUYA>() || Layout() != kPixelLayout_444; }
    constexpr bool IsDV() const { return Packing() >= kPixelPacking_FirstDV && Packing() <= kPixelPacking_LastDV; }

    /// Whether the picture is stored as something other than one plane of rows.
    constexpr bool HasPacking() const { return IsConcrete() && Packing() != kPixelPacking_None; }

    constexpr bool HasFourthChannel() const
    {
        return IsConcrete() && Layout() == kPixelLayout_444 && Alpha() != kAlphaType_None;
    }

    constexpr bool HasAlpha() const { return HasFourthChannel() && Alpha() != kAlphaType_Ignored; }

    constexpr bool IsV210() const
    {
        return IsConcrete() && Layout() == kPixelLayout_422 && Packing() == kPixelPacking_None && IsPlanar() &&
               Depth() == kChannelBitDepth_10 && !IsFloat();
    }

    /// Three planes, which NV12 has not.
    constexpr bool IsPlanar420() const
    {
        return IsPlanar() && Layout() == kPixelLayout_420 && Packing() >= kPixelPacking_MPEG2Field &&
               Packing() <= kPixelPacking_MPEG4Frame;
    }

    /// Whether the chroma rows of a planar 4:2:0 picture belong to the two fields in turn.
    constexpr bool IsFieldCoded() const
    {
        return Packing() == kPixelPacking_MPEG2Field || Packing() == kPixelPacking_MPEG4Field;
    }

    /// Whether the name starts with '@' or '_', which marks a format that is not the host's own: the host moves such
    /// data without interpreting it.
    constexpr bool HasPrivateName() const
    {
        const char first = static_cast<char>(mName);
        return first == '@' || first == '_';
    }

    /// The bits that a sample takes up; 0 unless the format is concrete.
    constexpr int BitsPerChannel() const
    {
        constexpr int kBits[] = {8, 10, 16, 16, 24, 32, 0, 0};
        return IsConcrete() ? kBits[Depth()] : 0;
    }

    /// 0 when single pixels have no size: v210, 4:2:0, two-channel planes, formats that are not concrete.
    constexpr int BytesPerPixel() const
    {
        const int bits = BitsPerChannel();
        if (HasFourthChannel())
            return 4 * bits / 8;
        if (Layout() == kPixelLayout_422)
            return bits == 10 ? 0 : 2 * bits / 8;
        if (bits == 10)
            return sizeof(uint32_t);
        return Layout() == kPixelLayout_444 ? 3 * bits / 8 : 0;
    }
};

inline constexpr PixelFormat kPixelFormat_Invalid{};
inline constexpr PixelFormat kPixelFormat_Any{kPixelFormatName_Any, kPixelFormatProperties_Any};

/// Makes a format known to GuessNameForProperties. A name that is registered again takes the new properties.
/// Thread-safe.
ZV_PLATFORM_API void RegisterCustomPixelFormatProperties(PixelFormatName name, PixelFormatProperties properties);

/// The host's format of that name, else the registered one, else kPixelFormat_Invalid. Thread-safe.
ZV_PLATFORM_API PixelFormat FindPixelFormat(PixelFormatName name);

/// The name of the first concrete format with these properties, the host's own before the registered ones;
/// kPixelFormatName_Any for properties of that kind; otherwise kPixelFormatName_Invalid. Thread-safe.
ZV_PLATFORM_API PixelFormatName GuessNameForProperties(PixelFormatProperties properties);

/// The format that differs from this one only in the meaning of its fourth channel, or kPixelFormat_Invalid when
/// there is none. kPixelFormat_Any stays what it is.
ZV_PLATFORM_API PixelFormat ChangeAlphaType(PixelFormat format, AlphaType alpha);

} // namespace moxmediatypes
