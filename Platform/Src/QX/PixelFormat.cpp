/*
 * Translates pixel formats to and from a 32-bit code. ForEachSharedField pairs each property with
 * its bits, and both directions walk that list, so an entry added there is encoded and decoded
 * alike. The range flag and the sample size are handled apart.
 */
#include <QX/PixelFormat.h>

using namespace moxmediatypes;

namespace {

/// Calls visit(property, its field in the code) for each property that both hold alike.
template <typename Visitor>
void ForEachSharedField(Visitor visit)
{
    // Fields must not overlap: bit 3 and bits 8 to 15 are taken by FullRange and SampleBits below.
    visit(property::Planar(), BitField<bool, 0>());
    visit(property::Float(), BitField<bool, 1>());
    visit(property::Rec709(), BitField<bool, 2>());
    visit(property::Layout(), BitField<PixelLayout, 4, 2>());
    visit(property::VUYA(), BitField<bool, 6>());
    visit(property::BigEndian(), BitField<bool, 7>());
    visit(property::Depth(), BitField<ChannelBitDepth, 16, 3>());
    visit(property::Alpha(), BitField<AlphaType, 19, 3>());
    visit(property::Linear(), BitField<bool, 22>());
    visit(property::BottomUp(), BitField<bool, 23>());
    visit(property::Packing(), BitField<PixelPacking, 24, 4>());
}

using FullRange = BitField<bool, 3>;
using SampleBits = BitField<int, 8, 8>;

} // namespace

QX_PixelFormat QX_EncodePixelFormat(PixelFormat format)
{
    if (format.BitsPerChannel() == 0)
        return QX_PixelFormat_Unsupported;
    // The code flags full range where the properties flag video range, hence the negation here and
    // in decoding.
    uint32_t code = SampleBits::Bits(format.BitsPerChannel()) | FullRange::Bits(!format.IsVideoRange());
    ForEachSharedField([&](auto own, auto coded) { code |= coded.Bits(own.Get(format.mProperties)); });
    return static_cast<QX_PixelFormat>(code);
}

PixelFormat QX_DecodePixelFormat(QX_PixelFormat code)
{
    // The sample size is merely tested for 0; the depth comes from its own field.
    if (SampleBits::Get(code) == 0)
        return kPixelFormat_Invalid;
    PixelFormatProperties properties =
        property::Kind::Bits(kPixelFormatKind_Concrete) | property::VideoRange::Bits(!FullRange::Get(code));
    ForEachSharedField([&](auto own, auto coded) { properties |= own.Bits(coded.Get(code)); });
    // The code carries no name, so a format that went through it comes back under the general one.
    return {kPixelFormatName_Any, properties};
}
