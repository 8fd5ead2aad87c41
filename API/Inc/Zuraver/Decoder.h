// Hardware decoding of H.264, a group of pictures (GOP) at a time. Docs/Codecs.md is the guide.
#pragma once

#include "Zuraver/VideoFrame.h"

#include <RN/SDKTypes.h>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <moxmediatypes/FrameRate.h>

namespace ZV {

class Decoder;
using DecoderPtr = boost::shared_ptr<Decoder>;

/// The plug-in SDK's code for compressed H.264 frames.
inline constexpr VtPixelFormat kDecoderFormat_H264 = 0x34504d40;

/// The start of a GOP record, little-endian. The GOP's elementary stream follows at once.
struct GOPRecordHeader
{
    uint8_t mReserved[16] = {};
    int64_t mFirstFrameNumber = 0; ///< Of the first picture in display order.
    uint32_t mRangeFlag = 0;       ///< Bit 0: video range, and not full range.
    uint32_t mMatrixFlag = 0;      ///< Bit 0: BT.709, and not BT.601.
    /// Names the GOP in the frame cache. Records that differ must differ here.
    moxcore::utility::Guid mIdentifier;
    uint64_t mPayloadLength = 0; ///< In bytes.
};

/// A device's decoder. Every member is safe from any thread, with or without the device's exclusive access, and also
/// after Terminate.
class ZV_API Decoder
{
public:
    /// Whether the device decodes such a stream, and fast enough to play it. False for a duration below 1.
    static bool CanDecode(DevicePtr device, ZUZ::ParamRect<CRect> rect, moxmediatypes::FrameRate frameDuration,
                          VtPixelFormat format);

    /// Whether this is a CUDA device with a context, on a machine with the decoder library. False too once a decoder
    /// could not be set up, until the device's context is replaced.
    static bool HasDecoder(DevicePtr device);

    /// The device's decoder, made on first use and again after it has been terminated. Empty when the device has none,
    /// and while its context is being taken down or replaced. One failed set-up leaves it empty, and HasDecoder false,
    /// until the context is replaced.
    static DecoderPtr GetDecoder(DevicePtr device);

    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    /// Gives the frame for a position, which is a fraction of frames and is rounded to a frame number. `source` holds a
    /// GOP record, which must not change while the decoder holds that frame. The other arguments describe the NV12
    /// frame to make. Its memory holds both sides rounded up to even, and the picture is scaled to fill it; a frame
    /// that is cached or under way comes as it was made. `callerID` is ignored.
    ///
    /// This never waits for decoding. Wait for the frame's completion event before using it, and do so without the
    /// exclusive access, which the decoder needs. When Event::HasFailed, the picture could not be had and the frame is
    /// red. Other callers may get the same frame, so do not write to it.
    ///
    /// A failure leaves `frame` as it was: kResult_Failure for a record that does not fit in `source`, a source of the
    /// library's whose memory the CPU cannot read (a frame in device memory, or an OpenCL frame that is not mapped) or
    /// a size below 1, kResult_OutOfMemory, or kResult_Terminated, which calls for another GetDecoder. A source without
    /// IB::IVideoFrameMemoryAccess throws ZUZ::NullInterfaceException, and a denominator of 0 boost::bad_rational.
    virtual Result GetFrame(VideoFrameRef source, VideoFrameRef& frame, const moxcore::utility::Guid& callerID,
                            int64_t positionNumerator, int64_t positionDenominator, int width, int height,
                            const moxmediatypes::PixelAspectRatio& aspect, moxmediatypes::FieldType fieldType,
                            const ZUZ::ParamPoint<CPoint>& origin) = 0;

    /// Ends the decoder for good: the frames still under way fail, and its threads and hardware are given back. A purge
    /// of everything from the device's memory manager does this, and so does Terminate. While it waits, the calling
    /// thread's exclusive access and exclusive reservation are given up, so other threads may use the device.
    virtual void TerminateAndFlush() = 0;

    /// GetDecoder has called it.
    virtual Result Initialize() = 0;

    virtual ~Decoder();

protected:
    explicit Decoder(const DevicePtr& device);

    const boost::weak_ptr<Device> mDevice;

private:
    static size_t OnMemoryPurge(const boost::weak_ptr<Device>& weakDevice, size_t bytes);
};

} // namespace ZV
