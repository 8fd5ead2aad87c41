/*
 * Keeps a frame's description in plain members and answers three interfaces from them, so that a
 * concrete frame adds little more than its memory. InitializeFrameHeader comes first; until then
 * the picture is 0 by 0. The layout is worked out on demand: a field's address combines
 * GetPixelData, GetFieldStartRow and GetRowBytes, which are virtual, so a frame that overrides one
 * of them changes the field addresses too.
 */
#pragma once

#include <IB/IVideoFrameMemoryAccess.h>
#include <IB/VideoFrameSupport.h>
#include <RN/IVideoFrame.h>
#include <moxmediatypes/PixelFormatSize.h>

#include <cstddef>

namespace IB {

/// The description that every kind of frame carries, and all that follows from it.
///
/// Base derives from RN::IVideoFrame, IVideoFrameMemoryAccess and IVideoFrame2DPixelMemoryAccess. A frame adds the
/// operations of ZUZ::ZUZUnknown, GetPixelData, CreateCompatibleFrame and those of any further interface of Base.
template <typename Base>
class VideoFrameTemplate : public Base
{
public:
    // The casts rely on the limit of INT32_MAX that InitializeFrameHeader sets for both sides.
    CRect GetBounds() const override { return {0, 0, static_cast<int32_t>(mWidth), static_cast<int32_t>(mHeight)}; }
    // The bounds start at 0, 0 whatever mOrigin holds, so `rect` has to start there too.
    bool IsRectNative(const CRect& rect) const override { return IsRectNativeToFrame(rect, GetBounds(), mPixelFormat); }
    moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return mPixelAspectRatio; }
    void SetPixelAspectRatio(moxmediatypes::PixelAspectRatio aspect) override { mPixelAspectRatio = aspect; }
    moxmediatypes::PixelFormat GetPixelFormat() const override { return mPixelFormat; }
    bool IsReadOnly() const override { return mReadOnly; }
    void SetReadOnly() override { mReadOnly = true; }
    moxmediatypes::FieldType GetFieldType() const override { return mFieldType; }
    void SetFieldType(moxmediatypes::FieldType fieldType) override { mFieldType = fieldType; }
    moxmediatypes::AlphaType GetAlphaType() const override { return mPixelFormat.Alpha(); }
    // Alpha has no member of its own but is part of mPixelFormat, so GetPixelFormat reports
    // another format after this.
    void SetAlphaType(moxmediatypes::AlphaType alpha) override { mPixelFormat = ChangeAlphaType(mPixelFormat, alpha); }
    bool HasAlpha() const override { return mPixelFormat.HasAlpha(); }
    CPoint GetOrigin() const override { return mOrigin; }
    void SetOrigin(CPoint origin) override { mOrigin = origin; }
    CRect GetRegionRect() const override { return mRegionRect; }
    void SetRegionRect(const CRect& rect) override { mRegionRect = rect; }
    RN::HeaderTriple GetHeaderTriple() const override { return mHeaderTriple; }
    void SetHeaderTriple(const RN::HeaderTriple& triple) override { mHeaderTriple = triple; }
    uint32_t GetHeaderValue() const override { return mHeaderValue; }
    void SetHeaderValue(uint32_t value) override { mHeaderValue = value; }

    bool GetSecondaryRect(CRect& outRect) const override
    {
        // There is a rectangle to report from the start, since InitializeFrameHeader sets it to
        // the bounds and a reset puts them back.
        outRect = mSecondaryRect;
        return true;
    }

    void SetSecondaryRect(const CRect& rect) override { mSecondaryRect = rect; }
    void ResetSecondaryRect() override { SetSecondaryRect(GetBounds()); }
    void SetLabel(const std::string& label) override { mLabel = label; }
    const std::string& GetLabel() const override { return mLabel; }

    uint64_t GetPixelDataSize() const override { return mDataSize; }
    // A frame that reserves more than its data needs has to override this.
    uint64_t GetAllocatedSize() const override { return mDataSize; }

    uint32_t GetBytesPerPixel() const override { return mPixelFormat.BytesPerPixel(); }

    uint32_t GetRowBytes() const override
    {
        // One tightly packed row, measured in 64 bits so that a row too long is noticed:
        // 600,000,000 pixels of 4 bytes make 2,400,000,000, above INT32_MAX, and give 0. A frame
        // with padded rows has to override this.
        const uint64_t rowBytes = PixelFormatSize(mPixelFormat, mWidth, 1);
        return rowBytes <= INT32_MAX ? static_cast<uint32_t>(rowBytes) : 0;
    }

    void* GetField0Data() override { return GetFieldData(0); }
    void* GetField1Data() override { return GetFieldData(1); }
    // Steps over the other field's row. Twice INT32_MAX is 4294967294, which still fits 32 bits.
    uint32_t GetFieldRowBytes() const override { return 2 * GetRowBytes(); }

    uint32_t GetFieldStartRow(uint32_t field) const override
    {
        const bool upperFirst = GetFieldType() == moxmediatypes::kFieldType_UpperFirst;
        const bool evenHeight = mHeight % 2 == 0;
        // With bottom-up rows, memory row r shows picture row height - 1 - r. Upper-first at
        // height 480 starts field 0 at row 1, which is picture row 478, an even one; at height 481
        // it starts at row 0, picture row 480. `field == 0` swaps the two rows.
        return upperFirst == evenHeight ? field == 0 : field;
    }

protected:
    /// The width and height must not exceed INT32_MAX.
    void InitializeFrameHeader(uint64_t dataSize, moxmediatypes::PixelFormat format, uint32_t width, uint32_t height,
                               moxmediatypes::PixelAspectRatio aspect, moxmediatypes::FieldType fieldType,
                               CPoint origin)
    {
        mDataSize = dataSize;
        mPixelFormat = format;
        mOrigin = origin;
        mWidth = width;
        mHeight = height;
        // Has to follow the width and height, from which the bounds are made. The qualified name
        // calls this class's version without virtual dispatch.
        mRegionRect = mSecondaryRect = VideoFrameTemplate::GetBounds();
        mPixelAspectRatio = aspect;
        mFieldType = fieldType;
        mReadOnly = false;
        mHeaderValue = 0;
    }

    /// Hands on what a compatible frame inherits beyond the values that it is created with.
    void CopyAnnotationsTo(RN::IVideoFrame& frame) const
    {
        // `frame` must have its header already, because InitializeFrameHeader would set both
        // rectangles back to the bounds.
        frame.SetRegionRect(mRegionRect);
        frame.SetHeaderTriple(mHeaderTriple);
        frame.SetHeaderValue(mHeaderValue);
        frame.SetSecondaryRect(mSecondaryRect);
    }

    uint64_t mDataSize = 0;
    moxmediatypes::PixelFormat mPixelFormat;
    CPoint mOrigin;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    CRect mRegionRect;
    CRect mSecondaryRect;
    moxmediatypes::PixelAspectRatio mPixelAspectRatio;
    bool mReadOnly = false;
    moxmediatypes::FieldType mFieldType = moxmediatypes::kFieldType_Progressive;
    RN::HeaderTriple mHeaderTriple{};
    uint32_t mHeaderValue = 0;
    std::string mLabel;

private:
    void* GetFieldData(uint32_t field)
    {
        // `this->` defers the lookup to the dependent Base. Where GetRowBytes gives 0, both fields
        // start at the first byte.
        return static_cast<std::byte*>(this->GetPixelData()) + uint64_t{GetFieldStartRow(field)} * GetRowBytes();
    }
};

} // namespace IB
