#pragma once

#include <ZUZ/Geometry.h>
#include <ZUZ/InterfaceRef.h>
#include <moxmediatypes/FieldType.h>
#include <moxmediatypes/PixelAspectRatio.h>
#include <moxmediatypes/PixelFormat.h>

#include <array>
#include <string>

namespace RN {

class IVideoFrame;
using VideoFrameRef = ZUZ::InterfaceRef<IVideoFrame>;

using HeaderTriple = std::array<uint32_t, 3>;

inline constexpr CPoint kOrigin_Unset{-1, -1};

/// A picture's description. Its pixels are reached through other interfaces of the same object. Only the reference
/// count is thread-safe: those who share a frame take turns to change it. No setter touches a pixel.
class IVideoFrame : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("5a2a4fe9-ee01-4438-8f14-aa8946104d5f");

    virtual CRect GetBounds() const = 0;

    /// Whether the whole picture can be had at the rectangle's size: see IB::IsRectNativeToFrame.
    virtual bool IsRectNative(const CRect& rect) const = 0;

    virtual moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
    virtual void SetPixelAspectRatio(moxmediatypes::PixelAspectRatio aspect) = 0;

    virtual moxmediatypes::PixelFormat GetPixelFormat() const = 0;

    /// A read-only frame refuses IVideoFrameClearable, and never becomes writable again.
    virtual bool IsReadOnly() const = 0;
    virtual void SetReadOnly() = 0;

    virtual moxmediatypes::FieldType GetFieldType() const = 0;
    virtual void SetFieldType(moxmediatypes::FieldType fieldType) = 0;

    /// Setting relabels the pixels as moxmediatypes::ChangeAlphaType does, which may leave the format invalid.
    virtual moxmediatypes::AlphaType GetAlphaType() const = 0;
    virtual void SetAlphaType(moxmediatypes::AlphaType alpha) = 0;
    virtual bool HasAlpha() const = 0;

    virtual CPoint GetOrigin() const = 0;
    virtual void SetOrigin(CPoint origin) = 0;

    /// Starts as the bounds.
    virtual CRect GetRegionRect() const = 0;
    virtual void SetRegionRect(const CRect& rect) = 0;

    /// Values that the frame keeps for its users. They start as zero.
    virtual HeaderTriple GetHeaderTriple() const = 0;
    virtual void SetHeaderTriple(const HeaderTriple& triple) = 0;
    virtual uint32_t GetHeaderValue() const = 0;
    virtual void SetHeaderValue(uint32_t value) = 0;

    /// A writable frame with the same kind of memory and the same description, but for the label. Pixels are not
    /// copied. Empty when there is no memory.
    virtual VideoFrameRef CreateCompatibleFrame() = 0;

    /// Starts as, and is reset to, the bounds. False when the frame has none.
    virtual bool GetSecondaryRect(CRect& outRect) const = 0;
    virtual void SetSecondaryRect(const CRect& rect) = 0;
    virtual void ResetSecondaryRect() = 0;

    virtual void SetLabel(const std::string& label) = 0;
    virtual const std::string& GetLabel() const = 0;
};

} // namespace RN
