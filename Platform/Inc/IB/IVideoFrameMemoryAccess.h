#pragma once

#include <ZUZ/ZUZUnknown.h>

namespace IB {

/// Offered by frames whose memory the CPU can address.
class IVideoFrameMemoryAccess : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("58d1d4d6-e9fb-4fe0-a8bc-3a3c7634eb3b");

    /// The memory belongs to the frame. May wait for a transfer that is under way.
    virtual void* GetPixelData() = 0;
    virtual uint64_t GetPixelDataSize() const = 0;

    /// The bytes that were reserved, at least the data size.
    virtual uint64_t GetAllocatedSize() const = 0;
};

/// Offered by frames whose picture is one plane of rows: see PixelFormat::HasPacking.
class IVideoFrame2DPixelMemoryAccess : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("282d21cf-d8da-4e4f-82be-6e9c176ca796");

    virtual uint32_t GetBytesPerPixel() const = 0;

    /// At most INT32_MAX; 0 for a format without rows, and for a row that is longer.
    virtual uint32_t GetRowBytes() const = 0;

    /// The first row in memory of each field, and the distance between a field's rows.
    virtual void* GetField0Data() = 0;
    virtual void* GetField1Data() = 0;
    virtual uint32_t GetFieldRowBytes() const = 0;

    /// The row in memory, 0 or 1, at which a field starts. With rows that run bottom-up, field 0 is the upper field
    /// of an upper-first frame and the lower field of any other.
    virtual uint32_t GetFieldStartRow(uint32_t field) const = 0;
};

} // namespace IB
