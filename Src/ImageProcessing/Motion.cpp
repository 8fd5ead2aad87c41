/*
 * Draws a moved, scaled and rotated picture into a rectangle of the destination, either replacing
 * what is there or blending over it. Motion checks the arguments, normalises opacity and blend
 * mode and gathers everything in a Request, whose Draw chooses the route from the geometry and the
 * quality. Trivial cases are left to fills, gains and composites; the others sample the source
 * through a texture, in one pass or from a filtered copy in linear light. Scale is Motion with a
 * centred picture and no rotation.
 */
#include "Zuraver/Motion.h"

#include "ImageProcessing/Amounts.h"
#include "ImageProcessing/CachedTexture.h"
#include "ImageProcessing/LowPass.h"
#include "ImageProcessing/MotionGeometry.h"
#include "ImageProcessing/MotionLayout.h"
#include "Zuraver/Alpha.h"
#include "Zuraver/Composite.h"
#include "Zuraver/Fills.h"
#include "Zuraver/Memory.h"

#include <algorithm>
#include <cmath>

namespace ZV {
namespace {

using moxmediatypes::RenderQuality;

const CachedKernel kSinglePass("Motion", "MotionKernel");
const CachedKernel kPrepareSource("Motion", "MotionPrepSourceKernel");
const CachedKernel kScaleRows("Motion", "HorizontalOnlyScaleKernel");
const CachedKernel kRenderQuad("Motion", "MotionRenderQuadKernel", CachePreference::kL1);

const CachedTexture kPointSource("Motion", "inPointSrc", kTextureFilter_Point);
const CachedTexture kBilinearSource("Motion", "inBilinearSrc", kTextureFilter_Linear);

constexpr dim3 kQuadBlock{8, 8};
/// How far in front of the destination the eye is that looks at the quadrilateral.
constexpr float kEyeDistance = 10000.0f;

/// One call of Motion that has passed its checks, and the routes that it can take.
struct Request
{
    // A reference to the caller's pointer, so a Request must not outlive the call to Motion that
    // created it.
    const DevicePtr& mDevice;
    const void* mSource;
    int mSourceRowBytes;
    void* mDestination;
    int mDestinationRowBytes;
    PixelFormat mFormat;
    MotionGeometry mGeometry;
    // Finite and from 0 to 1, as Motion has checked and clamped it.
    float mOpacity;
    QX_BlendMode mBlendMode;
    bool mCompositeOver;
    bool mLinearComposite;
    RenderQuality mQuality;

    Result Draw() const
    {
        // The order of these tests matters: the first two routes need no texture, so they also
        // work for a source that is too large for one.
        if (mGeometry.IsDegenerate())
            return DrawNothing();
        if (mGeometry.IsIdentity())
            return DrawUnmoved();
        // Every other route samples the source through a texture. No purge or retry would make a larger one fit.
        if (!FitsTexture(*mDevice, From().Right(), From().Bottom()))
            return kResult_Unsupported;
        // A move by whole pixels lands each source pixel on a destination pixel and needs no
        // better filter, so it takes the single pass even at high quality.
        if (mQuality >= moxmediatypes::kRenderQuality_High && !mGeometry.IsWholePixelMove())
            return DrawInLinearLight();
        // Only the single pass needs a separate case for drawing in place. The route in linear
        // light samples a copy of its own anyway.
        return mSource == mDestination ? DrawInPlace() : DrawInOnePass(mSource);
    }

private:
    const MotionRect& From() const { return mGeometry.mSource; }
    const MotionRect& To() const { return mGeometry.mDestination; }
    int SourcePitch() const { return PitchInPixels(mSourceRowBytes, mFormat); }
    int DestinationPitch() const { return PitchInPixels(mDestinationRowBytes, mFormat); }

    /// What is sampled of the source, or of a copy of it.
    TextureSource Sampled(const void* buffer) const
    {
        // The texture begins at the start of the buffer and not at the rectangle's corner, so
        // source coordinates need no shift. Its size therefore runs to the rectangle's right and
        // bottom edges.
        return {buffer, mSourceRowBytes, From().Right(), From().Bottom(), mFormat};
    }

    // The copy keeps the source's row stride, which is why SourcePitch and Sampled describe it as
    // well as the source itself.
    boost::shared_ptr<void> AllocateSourceCopy() const
    {
        return AllocateScratchBuffer(*mDevice, static_cast<size_t>(mSourceRowBytes) * From().Bottom());
    }

    // A picture without any area changes nothing when composited over the destination. When it
    // replaces the destination, the rectangle still has to become transparent.
    Result DrawNothing() const
    {
        return mCompositeOver ? kResult_Success
                              : FillWithTransparentBlack(mDevice, mDestination, mDestinationRowBytes, mFormat, To().mX,
                                                         To().mY, To().mWidth, To().mHeight);
    }

    // Neither call below is told where a rectangle starts; both work from the first pixel of the
    // buffers. This relies on IsIdentity ruling out any other origin.
    Result DrawUnmoved() const
    {
        if (!mCompositeOver) {
            return AlphaGain(mDevice, mSource, mSourceRowBytes, mDestination, mDestinationRowBytes, mFormat,
                             To().mWidth, To().mHeight, mOpacity);
        }
        return Composite(mDevice, mSource, mSourceRowBytes, mDestination, mDestinationRowBytes, mDestination,
                         mDestinationRowBytes, mFormat, To().mWidth, To().mHeight, mOpacity, mBlendMode,
                         mLinearComposite, false);
    }

    /// The single pass would sample pixels that it has already written.
    Result DrawInPlace() const
    {
        const auto copy = AllocateSourceCopy();
        if (!copy)
            return kResult_OutOfMemory;
        const Result result = FastDeviceMemcpy2D(mDevice, mSource, mSourceRowBytes, copy.get(), mSourceRowBytes,
                                                 mFormat, From().Right(), From().Bottom());
        return Failed(result) ? result : DrawInOnePass(copy.get());
    }

    Result DrawInOnePass(const void* source) const
    {
        // Quality Low and above samples with linear interpolation, anything less takes the nearest
        // pixel.
        const CachedTexture& sampler = mQuality >= moxmediatypes::kRenderQuality_Low ? kBilinearSource : kPointSource;
        Texture texture;
        if (const Result failure = sampler.Bind(mDevice, texture, Sampled(source)))
            return failure;
        // The kernel walks over destination pixels and looks up the source position of each, so it
        // is given the inverse of the motion.
        const InverseMotion inverse = mGeometry.Inverse();
        return LaunchKernel(*mDevice, kSinglePass, Cover(*mDevice, To().mWidth, To().mHeight), texture, texture,
                            mDestination, SourcePitch(), From().Right(), From().Bottom(), From().mAspectNumerator,
                            From().mAspectDenominator, DestinationPitch(), To().mX, To().mY, To().Right(),
                            To().Bottom(), mFormat, inverse.mPosition.x, inverse.mPosition.y, inverse.mAnchor.x,
                            inverse.mAnchor.y, inverse.mReciprocalScale.x, inverse.mReciprocalScale.y,
                            inverse.mRotationRadians, inverse.mAspectCorrection, mOpacity, int32_t{mBlendMode},
                            mCompositeOver, mLinearComposite, int32_t{mQuality});
    }

    // Works in three steps that depend on each other: the copy is filled, then bound as a texture,
    // then drawn from. The source is no longer read once the destination is written, so both may
    // be the same buffer.
    Result DrawInLinearLight() const
    {
        const auto linear = AllocateSourceCopy();
        if (!linear)
            return kResult_OutOfMemory;
        if (const Result failure = Linearize(linear.get()))
            return failure;
        Texture texture;
        // Binds the linear copy and not mSource; its pixels are already premultiplied and in
        // linear light.
        if (const Result failure = kPointSource.Bind(mDevice, texture, Sampled(linear.get())))
            return failure;
        return mGeometry.IsHorizontalOnly() ? ScaleRows(texture) : RenderQuad(texture);
    }

    /// Makes a premultiplied copy of the source in linear light, without the detail that shrinking would alias.
    Result Linearize(void* linear) const
    {
        const int width = From().Right();
        const int height = From().Bottom();
        const float2 scale = mGeometry.PixelScale();
        // Shrinking in one direction is enough to need the filter. A scale of 0.5 by 1 makes
        // LowPassFilter run over the rows only, 0.5 by 0.5 over rows and columns, while 2 by 1.5
        // goes to the kernel below, which converts without removing detail.
        if (scale.x < 1.0f || scale.y < 1.0f)
            return LowPassFilter(mDevice, mSource, linear, mSourceRowBytes, mFormat, width, height, scale.x, scale.y);
        // Source and copy share one stride, so the same pitch is passed for both.
        return LaunchKernel(*mDevice, kPrepareSource, Cover(*mDevice, width, height), mSource, linear, mFormat, width,
                            height, SourcePitch(), SourcePitch());
    }

    Result ScaleRows(const Texture& texture) const
    {
        // The kernel gets the inverse already combined: the horizontal reciprocal scale times the
        // aspect correction, and one vertical offset made of anchor and position. A reciprocal
        // scale of 2 with a correction of 1 arrives as 2.
        const InverseMotion inverse = mGeometry.Inverse();
        const LaunchShape shape = Cover(To().mWidth, To().mHeight, {kMotionRowGroupSize, kMotionRowGroupSize});
        // Passes the sizes of both rectangles but not their origins, so this route depends on
        // IsHorizontalOnly accepting no geometry in which an origin matters.
        return LaunchKernel(*mDevice, kScaleRows, shape, texture, mDestination, From().mWidth, From().mHeight,
                            DestinationPitch(), To().mWidth, To().mHeight, mFormat, inverse.mPosition.x,
                            inverse.mAnchor.x, inverse.mAspectCorrection * inverse.mReciprocalScale.x,
                            inverse.mAnchor.y + inverse.mPosition.y, mOpacity, int32_t{mBlendMode}, mCompositeOver,
                            mLinearComposite);
    }

    Result RenderQuad(const Texture& texture) const
    {
        const MotionQuad quad = mGeometry.Quad();
        // The eye is centred on the area from the buffer's origin to the rectangle's far corner.
        // With a right edge of 1920 and a bottom edge of 1080 it sits at 960, 540, -10000.
        const float4 eye{0.5f * static_cast<float>(To().Right()), 0.5f * static_cast<float>(To().Bottom()),
                         -kEyeDistance, 0.0f};
        // The four edges travel as separate arguments, first all points and then all directions.
        // Each direction has to keep the index of its point.
        const auto& points = quad.mEdgePoints;
        const auto& directions = quad.mEdgeDirections;
        return LaunchKernel(*mDevice, kRenderQuad, Cover(To().mWidth, To().mHeight, kQuadBlock), texture, mDestination,
                            From().Right(), From().Bottom(), DestinationPitch(), To().mX, To().mY, To().Right(),
                            To().Bottom(), mFormat, mOpacity, int32_t{mBlendMode}, mCompositeOver, mLinearComposite,
                            quad.mCorner, quad.mTopEdge, quad.mLeftEdge, eye, points[0], points[1], points[2],
                            points[3], directions[0], directions[1], directions[2], directions[3]);
    }
};

Result CheckSource(const DevicePtr& device, const void* source, int rowBytes, PixelFormat format,
                   const MotionRect& rect)
{
    // An empty source passes without a look at its buffer, so a null pointer is accepted together
    // with it.
    if (IsEmpty(rect.mWidth, rect.mHeight))
        return kResult_Success;
    if (const Result refusal =
            CheckOperands(device, format, rect.mWidth, rect.mHeight, {{source, rowBytes, rect.mX, rect.mY}}))
        return refusal;
    // Limits the bytes from the start of the buffer to the bottom of the rectangle, not just those
    // of the rectangle. At 524,288 bytes a row, 4095 rows pass; 4096 rows make 2,147,483,648
    // bytes, one more than INT32_MAX, and fail.
    return int64_t{rowBytes} * rect.Bottom() <= INT32_MAX ? kResult_Success : kResult_Failure;
}

} // namespace

Result Motion(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceX, int sourceY,
              int sourceWidth, int sourceHeight, int sourceAspectNumerator, int sourceAspectDenominator,
              void* destination, int destinationRowBytes, int destinationX, int destinationY, int destinationWidth,
              int destinationHeight, int destinationAspectNumerator, int destinationAspectDenominator,
              PixelFormat format, float positionX, float positionY, float anchorX, float anchorY, float scaleX,
              float scaleY, float rotationDegrees, float opacity, QX_BlendMode blendMode, bool compositeOver,
              bool linearComposite, RenderQuality quality)
{
    // An empty destination succeeds before anything else is checked, even when other arguments are
    // invalid.
    if (IsEmpty(destinationWidth, destinationHeight))
        return kResult_Success;
    // The anchor is a point of the source and the position one of the destination, so each is
    // stored with its own rectangle.
    const MotionRect from{
        sourceX,           sourceY, sourceWidth, sourceHeight, sourceAspectNumerator, sourceAspectDenominator,
        {anchorX, anchorY}};
    const MotionRect to{destinationX,
                        destinationY,
                        destinationWidth,
                        destinationHeight,
                        destinationAspectNumerator,
                        destinationAspectDenominator,
                        {positionX, positionY}};
    const MotionGeometry geometry{from, to, {scaleX, scaleY}, rotationDegrees};

    if (const Result refusal = CheckOperands(device, format, destinationWidth, destinationHeight,
                                             {{destination, destinationRowBytes, destinationX, destinationY}}))
        return refusal;
    if (const Result refusal = CheckSource(device, source, sourceRowBytes, format, from))
        return refusal;
    // Opacity has to be tested before it is clamped, since a NaN would come through std::clamp
    // unchanged.
    if (!geometry.IsValid() || !std::isfinite(opacity))
        return kResult_Failure;

    opacity = std::clamp(opacity, 0.0f, 1.0f);
    // Without compositing there is nothing to blend with, so another mode falls back to Normal at
    // full opacity: Multiply at 0.5 is drawn at 1, while Normal at 0.5 keeps its 0.5. As this
    // precedes the range check, an unknown mode is refused only when compositing over.
    if (!compositeOver && blendMode != QX_BlendMode_Normal) {
        blendMode = QX_BlendMode_Normal;
        opacity = 1.0f;
    }
    // Compares against the two ends of the enumeration, so a mode added outside them would be
    // refused until this line includes it.
    if (blendMode < QX_BlendMode_Color || blendMode > QX_BlendMode_Divide)
        return kResult_Unsupported;
    // As Composite does: the kernels would round what shows through, and clear it where it is transparent.
    if (compositeOver && blendMode == QX_BlendMode_Normal && IsNone(opacity))
        return kResult_Success;

    // The values are matched to the fields by position, so their order has to follow the
    // declaration of Request.
    const Request request{device,   source,  sourceRowBytes, destination,   destinationRowBytes, format,
                          geometry, opacity, blendMode,      compositeOver, linearComposite,     quality};
    return request.Draw();
}

Result Scale(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceWidth, int sourceHeight,
             void* destination, int destinationRowBytes, int destinationWidth, int destinationHeight,
             PixelFormat format, float scaleX, float scaleY, RenderQuality quality, bool compositeOver)
{
    // Used for both anchor and position, which puts the middle of the source on the middle of the
    // destination. The picture thus grows or shrinks evenly on all sides.
    constexpr float kCentre = 0.5f;
    return Motion(device, source, sourceRowBytes, 0, 0, sourceWidth, sourceHeight, 1, 1, destination,
                  destinationRowBytes, 0, 0, destinationWidth, destinationHeight, 1, 1, format, kCentre, kCentre,
                  kCentre, kCentre, scaleX, scaleY, 0.0f, 1.0f, QX_BlendMode_Normal, compositeOver, false, quality);
}

} // namespace ZV
