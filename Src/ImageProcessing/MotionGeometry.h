// Where Motion puts a picture. Pixel (i, j) covers [i, i + 1) by [j, j + 1), and y grows downward.
#pragma once

#include "ImageProcessing/Dispatch.h"

namespace ZV {

/// A rectangle of a buffer, and the point in it that is laid on the other one's.
struct MotionRect
{
    int mX;
    int mY;
    int mWidth;
    int mHeight;
    int mAspectNumerator;
    int mAspectDenominator;
    float2 mPivot; ///< In fractions of the size.

    // These two need a rectangle that has passed IsAddressable.
    int Right() const { return mX + mWidth; }
    int Bottom() const { return mY + mHeight; }
};

/// The steps, in order, from the index of a destination pixel to the point of the source that its centre shows.
struct InverseMotion
{
    float2 mPosition;        ///< Added.
    float mAspectCorrection; ///< Multiplies x.
    float mRotationRadians;  ///< Undone, in square pixels.
    float2 mReciprocalScale;
    float2 mAnchor; ///< Added.
};

/// The outline of the source on the destination, clockwise from the source's top left corner.
struct MotionQuad
{
    float4 mCorner;
    float4 mTopEdge;
    float4 mLeftEdge;
    /// For each edge, the point at whose pixel index the coverage has fallen to 0, and a unit vector along the edge.
    std::array<float2, 4> mEdgePoints;
    std::array<float2, 4> mEdgeDirections;
};

struct MotionGeometry
{
    MotionRect mSource;
    MotionRect mDestination;
    float2 mScale;
    float mRotationDegrees;

    /// No origin is negative, the aspect ratios are positive, and the kernels' arithmetic on the transform stays
    /// finite. The other members rely on this.
    bool IsValid() const;

    /// The source has no pixels, or is scaled to none.
    bool IsDegenerate() const;
    bool IsIdentity() const;
    bool IsWholePixelMove() const;
    /// Every row of the destination comes from one row of the source.
    bool IsHorizontalOnly() const;

    /// Destination pixels for each source pixel, along the source's axes and without the rotation.
    float2 PixelScale() const;

    InverseMotion Inverse() const;
    MotionQuad Quad() const;
};

} // namespace ZV
