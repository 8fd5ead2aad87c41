/*
 * Keeps a process-wide count of initializations, tells whether a rectangle is the full or an
 * exactly reduced size of a frame, and turns the pixel formats that pass its test into QX codes.
 */
#include <IB/VideoFrameSupport.h>

#include <moxmediatypes/PixelFormats.h>

#include <atomic>

namespace IB {
namespace {

std::atomic<uint32_t> gInitializeCount;

} // namespace

void Initialize()
{
    ++gInitializeCount;
}

void Shutdown()
{
    uint32_t count = gInitializeCount;
    // A failed exchange reloads count, so the loop retries with the current value. It stops at 0,
    // so a surplus call cannot wrap the unsigned count.
    while (count > 0 && !gInitializeCount.compare_exchange_weak(count, count - 1)) {
    }
}

bool IsInitialized()
{
    return gInitializeCount > 0;
}

bool IsRectNativeToFrame(const CRect& rect, const CRect& bounds, moxmediatypes::PixelFormat format)
{
    if (rect == bounds)
        return true;
    if (rect.TopLeft() != bounds.TopLeft() || rect.IsEmpty() || !format.IsConcrete() || !IsHostPixelFormat(format))
        return false;
    const auto isReducedBy = [&](int64_t across, int64_t down) {
        // Multiplying avoids a rounded quotient: 960 x 540 is half of 1920 x 1080, but not of 1921
        // x 1080.
        return rect.Width() * across == bounds.Width() && rect.Height() * down == bounds.Height();
    };
    return isReducedBy(2, 2) || isReducedBy(4, 4) || isReducedBy(8, 8) || (format.IsPlanar420() && isReducedBy(1, 2));
}

QX_PixelFormat BEPixelFormatToQXPixelFormat(moxmediatypes::PixelFormat format)
{
    const bool isDescribed = IsHostPixelFormat(format) || format.Packing() == moxmediatypes::kPixelPacking_NV12 ||
                             (format.HasFourthChannel() && format.IsFloat());
    return isDescribed ? QX_EncodePixelFormat(format) : QX_PixelFormat_Unsupported;
}

} // namespace IB
