/*
 * Creates video frames whose pixels lie in host memory, and gives access to that memory as a
 * shared block. CreateHostVideoFrame first has ResolveSizes check the request and fill in the
 * sizes, and only then constructs a HostVideoFrame, which relies on them without checking again. A
 * frame lives on a RecycledMemory block or on pages of its own.
 * GetUnderlyingRecycledMemoryPixelDataFromVideoFrame shares the block if there is one, and
 * otherwise copies the pixels.
 */
#include <IB/HostVideoFrame.h>

#include <IB/VideoFrameTemplate.h>
#include <QX/Render.h>
#include <RN/IVideoFrameClearable.h>
#include <ZUZ/Allocator.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

using moxcore::utility::Guid;
using moxcore::utility::RecycledMemory;
using moxmediatypes::PixelFormat;

namespace IB {
namespace {

/// Drivers pin and share host memory by the page.
constexpr size_t kPageSize = 4096;

// Memory from the aligned operator new must go back through the aligned operator delete with the
// same alignment, which the default deleter of unique_ptr would not do.
struct PageDeleter
{
    void operator()(void* pages) const { ::operator delete(pages, std::align_val_t(kPageSize)); }
};

struct HostVideoFrameBase : RN::IVideoFrame,
                            RN::IVideoFrameClearable,
                            IVideoFrameMemoryAccess,
                            IVideoFrame2DPixelMemoryAccess
{};

class HostVideoFrame final : public VideoFrameTemplate<HostVideoFrameBase>, public ZUZ::Allocated<HostVideoFrame>
{
public:
    static constexpr Guid kInterfaceID = Guid::Parse("0b7c3f5e-41d2-4a96-9e63-c58a17f2d04b");

    /// The options have been checked, and hold the row bytes and the data size. Throws std::bad_alloc.
    HostVideoFrame(PixelFormat format, uint32_t width, uint32_t height, const HostFrameOptions& options)
        : mRowBytes(options.mRowBytes), mBlock(options.mMemory)
    {
        // Comes first because the allocations below read mDataSize.
        InitializeFrameHeader(options.mDataSize, format, width, height, options.mPixelAspectRatio, options.mFieldType,
                              options.mOrigin);
        // Data that is not concrete goes into a block, so that it can later be shared without a
        // copy.
        if (!mBlock && !format.IsConcrete())
            mBlock = boost::make_shared<RecycledMemory>(mDataSize);
        if (!mBlock)
            mPages.reset(::operator new(GetAllocatedSize(), std::align_val_t(kPageSize)));
    }

    void AddRef() override { mRefCount.fetch_add(1, std::memory_order_relaxed); }

    void Release() override
    {
        // The release half publishes this thread's writes, and the acquire half lets the last
        // owner see those of all others before it deletes the frame.
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int32_t QueryInterface(const Guid& interfaceID, void** outInterface) override
    {
        *outInterface = FindInterface(interfaceID);
        return *outInterface ? ZUZ::kResult_Success : ZUZ::kResult_NoInterface;
    }

    // Goes through one fixed base, so that the pointer is the same whichever interface the caller
    // holds.
    ZUZ::ZUZUnknown* GetIdentity() override { return static_cast<RN::IVideoFrame*>(this); }

    RN::VideoFrameRef CreateCompatibleFrame() override
    {
        // Padding is carried over; for tight rows, 0 lets ResolveSizes work them out. The data
        // size is passed on because a format that is not concrete has no other source for it. The
        // new frame gets memory of its own, and the pixels are not copied.
        const bool isPadded = mRowBytes > VideoFrameTemplate::GetRowBytes();
        RN::VideoFrameRef frame =
            CreateHostVideoFrame(mPixelFormat, mWidth, mHeight,
                                 {mPixelAspectRatio, mFieldType, mOrigin, isPadded ? mRowBytes : 0, mDataSize});
        if (frame)
            CopyAnnotationsTo(*frame);
        return frame;
    }

    int32_t ClearToOpaqueBlack() override { return Clear(QX_FillWithOpaqueBlack); }
    int32_t ClearToOpaqueWhite() override { return Clear(QX_FillWithOpaqueWhite); }
    int32_t ClearToTransparentBlack() override { return Clear(QX_FillWithTransparentBlack); }
    int32_t ClearToTransparentWhite() override { return Clear(QX_FillWithTransparentWhite); }

    void* GetPixelData() override { return mBlock ? mBlock->GetData() : mPages.get(); }
    uint32_t GetRowBytes() const override { return mRowBytes; }

    uint64_t GetAllocatedSize() const override
    {
        // Rounds up to whole pages: 5000 bytes take 8192.
        return mBlock ? mBlock->GetSize() : (mDataSize + kPageSize - 1) / kPageSize * kPageSize;
    }

    /// Empty when the frame has pages of its own.
    const boost::shared_ptr<RecycledMemory>& GetBlock() const { return mBlock; }

private:
    // The result loses its type, so each branch must cast to exactly the interface asked for; with
    // several bases, their addresses differ.
    void* FindInterface(const Guid& interfaceID)
    {
        if (interfaceID == kInterfaceID)
            return this;
        if (interfaceID == RN::IVideoFrame::kInterfaceID)
            return static_cast<RN::IVideoFrame*>(this);
        if (interfaceID == RN::IVideoFrameClearable::kInterfaceID && !IsReadOnly())
            return static_cast<RN::IVideoFrameClearable*>(this);
        if (interfaceID == IVideoFrameMemoryAccess::kInterfaceID)
            return static_cast<IVideoFrameMemoryAccess*>(this);
        // A single row pitch cannot describe planes or DV data, so such frames do not offer this
        // interface.
        if (interfaceID == IVideoFrame2DPixelMemoryAccess::kInterfaceID && !mPixelFormat.HasPacking())
            return static_cast<IVideoFrame2DPixelMemoryAccess*>(this);
        return nullptr;
    }

    int32_t Clear(decltype(QX_FillWithOpaqueBlack) fill)
    {
        const QX_Result result =
            fill(GetPixelData(), mRowBytes, mWidth, mHeight, BEPixelFormatToQXPixelFormat(mPixelFormat));
        return result == QX_Result_Success ? ZUZ::kResult_Success : RN::kResult_ClearFailed;
    }

    std::atomic<uint32_t> mRefCount = 1;
    uint32_t mRowBytes;
    // After construction, exactly one of mBlock and mPages is set.
    boost::shared_ptr<RecycledMemory> mBlock;
    std::unique_ptr<void, PageDeleter> mPages;
};

/// Fills in the row bytes and the data size. False when they cannot hold the picture.
bool ResolveSizes(PixelFormat format, uint32_t width, uint32_t height, HostFrameOptions& options)
{
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return false;

    uint64_t pictureSize = PixelFormatSize(format, width, height);
    const uint64_t tightRowBytes = PixelFormatSize(format, width, 1);
    // For 8-bit BGRA, 100 pixels wide and 10 high, tight rows have 400 bytes. A request for 512 is
    // accepted and makes the picture 5120 bytes; one for 300 is refused.
    if (options.mRowBytes == 0 || options.mRowBytes == tightRowBytes) {
        // The cast may cut off high bits, which does no harm: the last check tests the 64-bit
        // value and refuses it.
        options.mRowBytes = static_cast<uint32_t>(tightRowBytes);
    } else if (options.mRowBytes > tightRowBytes && pictureSize > 0 && !format.HasPacking() &&
               !format.HasPrivateName()) {
        pictureSize = uint64_t{options.mRowBytes} * height;
    } else {
        return false;
    }

    // Where the format gives no size, the whole block counts as data. Without a block the size
    // stays 0, and the request is refused below.
    if (options.mDataSize == 0)
        options.mDataSize = pictureSize == 0 && options.mMemory ? options.mMemory->GetSize() : pictureSize;
    const uint64_t available = options.mMemory ? options.mMemory->GetSize() : INT64_MAX;
    return tightRowBytes <= INT32_MAX && options.mRowBytes <= INT32_MAX && options.mDataSize > 0 &&
           options.mDataSize >= pictureSize && options.mDataSize <= available;
}

} // namespace

RN::VideoFrameRef CreateHostVideoFrame(PixelFormat format, uint32_t width, uint32_t height,
                                       const HostFrameOptions& options)
{
    HostFrameOptions resolved = options;
    if (!ResolveSizes(format, width, height, resolved))
        return nullptr;
    try {
        return RN::VideoFrameRef::Adopt(new HostVideoFrame(format, width, height, resolved));
    } catch (const std::bad_alloc&) {
        // Callers get the same empty result for a refused request and for a lack of memory.
        return nullptr;
    }
}

boost::shared_ptr<const RecycledMemory>
GetUnderlyingRecycledMemoryPixelDataFromVideoFrame(const RN::VideoFrameRef& frame)
{
    const ZUZ::InterfaceRef<HostVideoFrame> hostFrame(frame);
    // The caller shares this memory with the frame, so later writes to the frame show in it, and
    // the block may be larger than the frame's data. The copy made below has neither trait.
    if (hostFrame && hostFrame->GetBlock())
        return hostFrame->GetBlock();
    const ZUZ::InterfaceRef<IVideoFrameMemoryAccess> memory(frame);
    if (!memory)
        return nullptr;
    const auto copy = boost::make_shared<RecycledMemory>(memory->GetPixelDataSize());
    std::memcpy(copy->GetData(), memory->GetPixelData(), copy->GetSize());
    return copy;
}

} // namespace IB
