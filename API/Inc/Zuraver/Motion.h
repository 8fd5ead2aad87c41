// Moving, scaling and rotating a picture. Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

#include <QX/Types.h>
#include <moxmediatypes/RenderQuality.h>

namespace ZV {

/// Draws the source into a rectangle of another buffer. The anchor, given in fractions of the source rectangle, lands
/// on the position, given in fractions of the destination rectangle. The picture is scaled about that point, then
/// turned clockwise, and keeps its shape between the two pixel aspect ratios. The source rectangle's origin only moves
/// the anchor: what lies above it and to its left is drawn too.
///
/// Draft quality takes the nearest pixel, and Low and Medium interpolate bilinearly; these, and a move by whole pixels
/// at any quality, leave the pixels that the picture does not cover as they were. High and Max resample in linear light
/// and, unless they composite, make those pixels transparent.
///
/// Without `compositeOver`, a blend mode other than Normal means Normal at full opacity. An opacity below 0 counts as
/// 0, and one above 1 as 1; compositing in the Normal mode at 0 leaves the destination as it was, as Composite does. An
/// empty source, or a scale that is not above 0, draws nothing: without `compositeOver` the rectangle becomes
/// transparent.
///
/// kResult_Failure, with nothing written, also answers an aspect ratio with a term below 1, a transform or opacity that
/// is not finite, and a source of 2 GiB or more. An unknown blend mode to composite with gives kResult_Unsupported.
///
/// Unless nothing moves or nothing is drawn, the source is read through a texture. When the source rectangle reaches
/// further right or down than the device's textures hold, DeviceInfo::mMaxImageWidth and mMaxImageHeight, the result
/// is kResult_Unsupported, and nothing is enqueued. OpenCL devices often stop at 16384 pixels, and CUDA devices at
/// 65000.
ZV_API Result Motion(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, int sourceAspectNumerator, int sourceAspectDenominator,
                     void* destination, int destinationRowBytes, int destinationX, int destinationY,
                     int destinationWidth, int destinationHeight, int destinationAspectNumerator,
                     int destinationAspectDenominator, moxmediatypes::PixelFormat format, float positionX,
                     float positionY, float anchorX, float anchorY, float scaleX, float scaleY, float rotationDegrees,
                     float opacity, QX_BlendMode blendMode, bool compositeOver, bool linearComposite,
                     moxmediatypes::RenderQuality quality);

/// Motion that scales the whole source about its centre, and puts that on the centre of the destination.
ZV_API Result Scale(const DevicePtr& device, const void* source, int sourceRowBytes, int sourceWidth, int sourceHeight,
                    void* destination, int destinationRowBytes, int destinationWidth, int destinationHeight,
                    moxmediatypes::PixelFormat format, float scaleX, float scaleY, moxmediatypes::RenderQuality quality,
                    bool compositeOver);

} // namespace ZV
