// The frame operations and transfers, on frames of any format, bounds and amount of data.

#include "Frames.h"

#include <ZUZ/Exception.h>
#include <moxmediatypes/PixelFormatSize.h>

namespace ZV::Fuzzing {
namespace {

using moxmediatypes::PixelFormat;

/// Makes the arguments of one operation. Its frames mostly share a format and a size, as most operations need.
class Arguments
{
public:
    Arguments(const DevicePtr& device, Input& input)
        : mDevice(device), mInput(input), mFormat(input.WorkingFormat()), mWidth(input.Length()),
          mHeight(input.Length())
    {}

    PixelFormat SharedFormat() { return mInput.Rarely() ? mInput.AnyFormat() : mFormat; }
    PixelFormat AnyFormat() { return mInput.Flag() ? mInput.AnyFormat() : mFormat; }
    CRect SharedBounds() { return mInput.Rarely() ? AnyBounds() : CRect{0, 0, mWidth, mHeight}; }
    CRect AnyBounds() { return {mInput.Int(0, 0), mInput.Int(0, 0), mInput.Length(), mInput.Length()}; }
    // The four numbers are drawn without regard to the frames, so the rectangle may reach beyond
    // one, or be empty.
    CRect AnyRect() { return {mInput.Int(0, 3), mInput.Int(0, 3), mInput.Int(0, 15), mInput.Int(0, 15)}; }

    moxmediatypes::PixelAspectRatio Aspect()
    {
        // Zero is among the values for either term.
        return {static_cast<uint32_t>(mInput.Int(0, 3)), static_cast<uint32_t>(mInput.Int(0, 3))};
    }

    moxmediatypes::FieldType Fields()
    {
        return mInput.Enum(moxmediatypes::kFieldType_Unspecified, moxmediatypes::kFieldType_LowerFirst);
    }

    /// Empty when it cannot be made, which the operations have to cope with too.
    VideoFrameRef Frame(PixelFormat format, const CRect& bounds, decltype(CreateGPUVideoFrame) create)
    {
        VideoFrameRef frame;
        // The result is dropped, since an empty `frame` tells of the failure. `create` has to
        // share the signature of `CreateGPUVideoFrame`.
        create(frame, mDevice, format, bounds.Width(), bounds.Height(), Aspect(), Fields(), RN::kOrigin_Unset,
               mInput.Near(0), DataSize(format, bounds), {}, {});
        return frame;
    }

    VideoFrameRef DeviceFrame(PixelFormat format, const CRect& bounds)
    {
        return Frame(format, bounds, CreateGPUVideoFrame);
    }

    VideoFrameRef DeviceFrame() { return DeviceFrame(SharedFormat(), SharedBounds()); }
    // Rarely hands back the destination itself, so that an operation reads and writes one frame.
    VideoFrameRef DeviceFrameOr(const VideoFrameRef& other) { return mInput.Rarely() ? other : DeviceFrame(); }

    /// In pinned memory, or of the host's own.
    VideoFrameRef HostFrame()
    {
        const PixelFormat format = mInput.AnyFormat();
        const CRect bounds = SharedBounds();
        if (mInput.Rarely())
            return Frame(format, bounds, CreateHostMemoryVideoFrame);
        // The pitch is either a full row plus some padding, or 0 when none is stated. A stated
        // pitch fixes the size with no slack: 16 rows of 100 bytes make 1,600.
        const auto rowBytes =
            static_cast<uint32_t>(mInput.Flag() ? PixelFormatSize(format, bounds.Width(), 1) + mInput.Int(0, 32) : 0);
        const uint64_t size = rowBytes ? uint64_t{rowBytes} * bounds.Height() : DataSize(format, bounds);
        // With no start bytes the whole frame is filler. It comes back empty if the size is 0 or
        // beyond the budget.
        return MakeHostFrame(format, bounds.Width(), bounds.Height(), {}, size,
                             {Aspect(), Fields(), {mInput.Int(-1, 0), mInput.Int(-1, 0)}, rowBytes});
    }

    /// None, a size at which frames can be had, or any.
    CRect UploadRect()
    {
        // The divisions below round down: a width of 7 over 2 gives 3, and 3 over 4 gives 0.
        const int across = mInput.PickValueInArray({1, 2, 4});
        const int down = mInput.PickValueInArray({1, 2, 4});
        return mInput.Flag() ? CRect{} : mInput.Rarely() ? AnyRect() : CRect{0, 0, mWidth / across, mHeight / down};
    }

private:
    uint64_t DataSize(PixelFormat format, const CRect& bounds)
    {
        // The size goes through `Near`, so a frame need not have as much data as its picture
        // takes.
        return mInput.Near(PixelFormatSize(format, bounds.Width(), bounds.Height()));
    }

    const DevicePtr& mDevice;
    Input& mInput;
    PixelFormat mFormat;
    int mWidth;
    int mHeight;
};

void Transfer(const DevicePtr& device, Input& input, Arguments& make)
{
    const moxmediatypes::RenderQuality quality = AnyQuality(input);
    // The results are not looked at here, and the exception that an empty frame causes is caught
    // in `Fuzz`. Draws 4 and 5 both read a frame back.
    switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
        UploadFrameImmediate(device, make.HostFrame(), make.SharedFormat(), quality, make.UploadRect());
        break;
    case 1:
        CopyToDevice(device, make.HostFrame(), input.Flag());
        break;
    case 2:
        CopyToHostFrame(make.Frame(input.AnyFormat(), make.AnyBounds(), CreateHostMemoryVideoFrame), make.HostFrame(),
                        quality);
        break;
    case 3:
        ZUZ::InterfaceRef<RN::IVideoFrameClearable>(make.HostFrame())->ClearToOpaqueWhite();
        break;
    default:
        ReadBackFrame(make.DeviceFrame(), make.AnyFormat(), input.Flag() ? make.AnyBounds() : make.SharedBounds(),
                      make.Aspect(), make.Fields(), quality, input.Flag());
    }
}

// Each case writes to `to` and returns the operation's own result, by which
// `ExpectNoWriteOnRefusal` decides whether to compare the contents.
Result Operate(const VideoFrameRef& to, Input& input, Arguments& make)
{
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return ConvertFrame(make.DeviceFrame(make.AnyFormat(), make.SharedBounds()), to, AnyQuality(input));
    case 1:
        // Unlike the conversion above, the copy gets a source with bounds of its own.
        return CopyFrame(make.DeviceFrame(make.AnyFormat(), make.AnyBounds()), to, AnyQuality(input));
    case 2:
        return CopyFrameRect(make.DeviceFrameOr(to), make.AnyRect(), to, make.AnyRect(), AnyQuality(input));
    case 3:
        return Composite(make.DeviceFrameOr(to), make.DeviceFrameOr(to), to, input.Float(0, 1), AnyBlendMode(input));
    case 4:
        return UnpremultiplyFrame(to, input.ConsumeIntegral<uint32_t>());
    case 5:
        return DeinterlaceFrame(to, input.Enum(QX_DeinterlaceField_Upper, QX_DeinterlaceField_Lower));
    case 6:
        return InterlaceFrames(make.DeviceFrameOr(to), make.DeviceFrameOr(to), to, make.Fields());
    default:
        return ZUZ::InterfaceRef<RN::IVideoFrameClearable>(to)->ClearToOpaqueBlack();
    }
}

} // namespace

// Bounds the host's own frames: 262,144 bytes are 16,384 pixels of four floats, or 128 by 128.
const int64_t kMemoryBudget = 1 << 18;

void Fuzz(const DevicePtr& device, Input& input)
{
    // Comes first because both branches make device frames, and `ExpectNoWriteOnRefusal` relies on
    // its caller to hold it.
    const ExclusiveAccess access(*device);
    Arguments make(device, input);
    if (input.Flag()) {
        try {
            Transfer(device, input, make);
        } catch (const ZUZ::NullInterfaceException&) {
            // The answer to an empty frame, or one of the wrong kind.
        }
    } else if (const VideoFrameRef destination = make.DeviceFrame(make.AnyFormat(), make.SharedBounds())) {
        // The sources are made inside the check, after the destination has been filled. A
        // `NullInterfaceException` on the way thus counts as a refusal as well.
        ExpectNoWriteOnRefusal(destination, [&] { return Operate(destination, input, make); });
    }
}

} // namespace ZV::Fuzzing
