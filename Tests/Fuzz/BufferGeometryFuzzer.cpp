// The buffer operations, with any sizes, positions, pitches, offsets and transforms.

#include "BufferCall.h"

namespace ZV::Fuzzing {
namespace {

constexpr int kFarthestOrigin = 100;

/// One member for each operation, or for those that take the same arguments.
struct Operations
{
    void Fill()
    {
        // `mBuffer` is null until `mCall.Run` sets it in the stored operand, so it has to be read
        // through the reference, inside the lambda.
        const Operand& to = mCall.Add(Moved(mArea));
        const auto fill = mInput.PickValueInArray(
            {FillWithOpaqueBlack, FillWithOpaqueWhite, FillWithTransparentBlack, FillWithTransparentWhite});
        mCall.Run([&] { return fill(mDevice, to.mBuffer, to.mRowBytes, to.mFormat, to.mX, to.mY, Width(), Height()); });
    }

    void CopyWithOffsets()
    {
        mArea.mFormat = mInput.Flag() ? mInput.AnyFormat() : mArea.mFormat;
        // The call gets the raw offsets, while the operands carry them rounded down, which is
        // where the copy is expected to begin.
        const int offsets[] = {AnyOffset(), AnyOffset()};
        const Operand& from = mCall.Add(Offset(mArea, offsets[0]));
        const Operand& to = mCall.Add(Offset(mArea, offsets[1]));
        mCall.AllowAnySize();
        mCall.Run([&] {
            return FastDeviceMemcpy2DWithOffsets(mDevice, from.mBuffer, from.mRowBytes, offsets[0], to.mBuffer,
                                                 to.mRowBytes, offsets[1], to.mFormat, Width(), Height());
        });
    }

    void CopyRect()
    {
        // Two calls of `Moved` give the rectangles origins of their own, and `Add` gives each a
        // pitch. Only the size and the format are common.
        const Operand& from = mCall.Add(Moved(mArea));
        const Operand& to = mCall.Add(Moved(mArea));
        mCall.Run([&] {
            return DeviceCopyRect(mDevice, from.mBuffer, from.mRowBytes, to.mBuffer, to.mRowBytes, to.mFormat, from.mX,
                                  from.mY, to.mX, to.mY, Width(), Height());
        });
    }

    void ChangeEachPixel()
    {
        const Operand& from = mCall.Add(mArea);
        const Operand& to = mCall.Add(mArea);
        // The trailing arguments are drawn before `mCall.Run` starts, even for a call that it then
        // skips. Capturing them by reference works because `Run` calls the operation before it
        // returns, if at all.
        const auto run = [&](auto operation, auto... rest) {
            mCall.Run([&] {
                return operation(mDevice, from.mBuffer, from.mRowBytes, to.mBuffer, to.mRowBytes, to.mFormat, Width(),
                                 Height(), rest...);
            });
        };
        switch (mInput.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return run(AlphaGain, mInput.Float(-1, 2));
        case 1:
            return run(Unpremultiply, float4{mInput.Float(0, 1), 0, 0, 1});
        case 2:
            return run(ReduceBitDepth, mInput.Flag(),
                       mInput.Enum(moxmediatypes::kChannelBitDepth_8, moxmediatypes::kChannelBitDepth_32));
        default:
            return run(FieldReverse);
        }
    }

    void CopyAlpha()
    {
        const Operand& from = mCall.Add(mArea);
        const Operand& to = mCall.Add(Resized({mInput.WorkingFormat()}));
        const auto copy = mInput.Flag() ? CopyPackedAlpha : CopyUnpackedAlpha;
        mCall.Run([&] {
            return copy(mDevice, from.mBuffer, from.mRowBytes, from.mFormat, Width(), Height(), to.mBuffer,
                        to.mRowBytes, to.mFormat, to.mWidth, to.mHeight);
        });
    }

    void Mix()
    {
        const Operand& a = mCall.Add(mArea);
        const Operand& b = mCall.Add(mArea);
        const Operand& to = mCall.Add(mArea);
        // The range runs past both ends of a plain 0 to 1 mix. The flags and the blend mode are
        // drawn inside the operation, so a skipped call leaves them in the input.
        const float amount = mInput.Float(-1, 2);
        mCall.Run([&] {
            if (mInput.Flag()) {
                return CrossDissolve(mDevice, a.mBuffer, b.mBuffer, to.mBuffer, a.mRowBytes, b.mRowBytes, to.mRowBytes,
                                     to.mFormat, Width(), Height(), amount, mInput.Flag());
            }
            return Composite(mDevice, a.mBuffer, a.mRowBytes, b.mBuffer, b.mRowBytes, to.mBuffer, to.mRowBytes,
                             to.mFormat, Width(), Height(), amount, AnyBlendMode(mInput), mInput.Flag(), mInput.Flag());
        });
    }

    void Sum()
    {
        const int offset = AnyOffset();
        const Operand& from = mCall.Add(Offset(mArea, offset));
        // `Accumulate` takes one pitch and one offset for the sources and the destination, so both
        // operands must be alike.
        const Operand& to = mCall.AddLike(from);
        mCall.Run([&] {
            const int count = mInput.ConsumeIntegralInRange(1, 22);
            std::vector<const void*> sources(count);
            // Each source is either the one buffer or null, so the list may have gaps or no
            // picture at all.
            std::ranges::generate(sources, [&] { return mInput.Flag() ? from.mBuffer : nullptr; });
            const std::vector<float> weights(count, mInput.Float(0, 1));
            return Accumulate(mDevice, sources.data(), weights.data(), count, to.mBuffer, to.mRowBytes, offset,
                              to.mFormat, Width(), Height());
        });
    }

    void RebuildField()
    {
        // With one row there is nothing to rebuild, which succeeds before any check.
        if (Height() == 1)
            return;
        // The field is rebuilt in place, so the only operand is also the destination that `Run`
        // checks.
        const Operand& to = mCall.Add(mArea);
        const auto field = mInput.Enum(QX_DeinterlaceField_Upper, QX_DeinterlaceField_Lower);
        mCall.Run([&] { return Deinterlace(mDevice, to.mBuffer, to.mRowBytes, to.mFormat, Width(), Height(), field); });
    }

    void Blur()
    {
        const Operand& from = mCall.Add(mArea);
        const Operand& to = mCall.Add(Resized(mArea));
        mCall.Run([&] {
            return GaussianBlur(mDevice, from.mBuffer, from.mRowBytes, Width(), Height(), to.mBuffer, to.mRowBytes,
                                to.mWidth, to.mHeight, to.mFormat, Sigma(), Sigma(), mInput.Flag(),
                                mInput.Enum(QX_BlurDirection_Horizontal, QX_BlurDirection_Both), mInput.Flag());
        });
    }

    void BlurMatte()
    {
        // One channel per pixel makes the rows shorter: ten pixels of a four-channel 16-bit format
        // need 20 bytes here, not 80. The call has a single pitch, which is why the destination is
        // a copy of the source operand.
        mArea.mChannels = 1;
        const Operand& from = mCall.Add(mArea);
        const Operand& to = mCall.AddLike(from);
        mCall.Run([&] {
            return SingleChannelBlur(mDevice, from.mBuffer, from.mRowBytes, from.mFormat, Width(), Height(), Sigma(),
                                     Sigma(), mInput.Flag(), to.mBuffer);
        });
    }

    void Move()
    {
        const Operand& from = mCall.Add(mInput.Flag() ? Moved(mArea) : mArea);
        const Operand& to = mCall.Add(mInput.Flag() ? Moved(Resized(mArea)) : mArea);
        // What lies above the source's rectangle and to its left is drawn too.
        if (from.mX > kFarthestOrigin || from.mY > kFarthestOrigin)
            mCall.MarkAsSlow();
        // Each of these falls back to a plain value when its flag is not set: a term of 1, a point
        // of 0.5, or 0 degrees. One run can thus vary some settings and leave the others alone.
        const auto term = [&] { return mInput.Flag() ? mInput.Int(1, 4) : 1; };
        const auto point = [&] { return mInput.Flag() ? mInput.Float(-1, 2) : 0.5f; };
        const auto degrees = [&] { return mInput.Flag() ? mInput.Float(-360, 360) : 0.0f; };
        mCall.Run([&] {
            return Motion(mDevice, from.mBuffer, from.mRowBytes, from.mX, from.mY, Width(), Height(), term(), term(),
                          to.mBuffer, to.mRowBytes, to.mX, to.mY, to.mWidth, to.mHeight, term(), term(), to.mFormat,
                          point(), point(), point(), point(), Factor(), Factor(), degrees(), mInput.Float(0, 1),
                          AnyBlendMode(mInput), mInput.Flag(), mInput.Flag(), AnyQuality(mInput));
        });
    }

    void Stretch()
    {
        const Operand& from = mCall.Add(mArea);
        const Operand& to = mCall.Add(Resized(mArea));
        mCall.Run([&] {
            return Scale(mDevice, from.mBuffer, from.mRowBytes, Width(), Height(), to.mBuffer, to.mRowBytes, to.mWidth,
                         to.mHeight, to.mFormat, Factor(), Factor(), AnyQuality(mInput), mInput.Flag());
        });
    }

    void Convert()
    {
        Area areas[] = {mArea, mArea};
        // The flag serves as an index and picks the side that gets any format, while the other
        // keeps the working format.
        areas[mInput.Flag()].mFormat = mInput.AnyFormat();
        const Operand& from = mCall.Add(areas[0]);
        const Operand& to = mCall.Add(areas[1]);
        if (from.mFormat == to.mFormat)
            mCall.AllowAnySize();
        mCall.Run([&] {
            return PixelFormatConvert(mDevice, from.mBuffer, from.mRowBytes, from.mFormat, to.mBuffer, to.mRowBytes,
                                      to.mFormat, Width(), Height(), AnyQuality(mInput), mInput.Flag(), {});
        });
    }

    void Bind()
    {
        // `BindTexture` gets the number as drawn, but the buffer is sized for a count held to 0 to
        // 4. Zero makes `BytesUpTo` count whole pixels, and two channels of 16 bits need 40 bytes
        // for ten pixels.
        const int channels = mInput.Int(0, 4);
        mArea.mFormat = mInput.Flag() ? kPixelFormat_GPU_BGRA_4444_32f : kPixelFormat_GPU_BGRA_4444_16f;
        mArea.mChannels = std::clamp(channels, 0, 4);
        // Not rounded as in `Offset`, so the buffer's size and the call use the same value.
        mArea.mOffset = AnyOffset();
        const Operand& from = mCall.Add(mArea);
        mCall.AllowAnySize();
        mCall.Run([&] {
            Texture texture = LoadTexture(mDevice, "Motion", "inPointSrc", kTextureAddress_Clamp, kTextureFilter_Point);
            return BindTexture(mDevice, texture, from.mBuffer, from.mOffset, from.mRowBytes, Width(), Height(),
                               from.mFormat, channels);
        });
    }

    int Width() const { return mArea.mWidth; }
    int Height() const { return mArea.mHeight; }
    int AnyOffset() { return mInput.Int(0, 600); }
    float Sigma() { return mInput.Float(-1, 11); }
    float Factor() { return mInput.Flag() ? mInput.Float(0, 3) : 1.0f; }
    // Keeps the format alone: the origin, the offset and the channel count go back to 0.
    Area Resized(const Area& area) { return {area.mFormat, mInput.Length(), mInput.Length()}; }
    Area Moved(const Area& area)
    {
        // The offset and the channel count are dropped, so they have to be set after this if they
        // are wanted.
        return {area.mFormat, area.mWidth, area.mHeight, mInput.Int(0, 7), mInput.Int(0, 7)};
    }

    /// For the operations that round their offset down to a float pixel.
    static Area Offset(Area area, int offset)
    {
        // Clears the low four bits, as a `float4` has 16 bytes: 600 becomes 592, and 15 becomes 0.
        area.mOffset = offset & -int{sizeof(float4)};
        return area;
    }

    const DevicePtr& mDevice;
    Input& mInput;
    // These initializers run in the order of declaration, and both use `mInput`, so `mCall` and
    // `mArea` have to stay below it.
    BufferCall mCall{mDevice, mInput};
    Area mArea = Resized({mInput.WorkingFormat()});
};

} // namespace

// A sound call runs with at most 5 GiB for each operand. `Mix` has the most operands, three, which
// makes 15 GiB.
const int64_t kMemoryBudget = int64_t{24} << 30;

void Fuzz(const DevicePtr& device, Input& input)
{
    // An operation runs only if it is listed here, and has to take no arguments and return nothing
    // to fit in.
    const auto operation = input.PickValueInArray(
        {&Operations::Fill, &Operations::CopyWithOffsets, &Operations::CopyRect, &Operations::ChangeEachPixel,
         &Operations::CopyAlpha, &Operations::Mix, &Operations::Sum, &Operations::RebuildField, &Operations::Blur,
         &Operations::BlurMatte, &Operations::Move, &Operations::Stretch, &Operations::Convert, &Operations::Bind});
    // Taken before `Operations` is built and held until it is gone, so the allocations, the call
    // and the check afterwards all fall under it.
    const ExclusiveAccess access(*device);
    (Operations{device, input}.*operation)();
}

} // namespace ZV::Fuzzing
