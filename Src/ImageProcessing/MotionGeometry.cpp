/*
 * Lays a source picture on a destination, pivot on pivot, with scale, rotation and pixel aspect.
 * MapStep carries a step forward from source to destination, MapOutline builds a corner and four
 * edges from such steps, and both IsValid and Quad work on that outline. Inverse goes the other
 * way, from a destination pixel to a source point, and treats moves by whole pixels apart.
 * Positions are summed in doubles and narrowed to floats only for the results.
 */
#include "ImageProcessing/MotionGeometry.h"

#include "ImageProcessing/Amounts.h"

#include <cmath>
#include <numbers>

namespace ZV {
namespace {

/// The kernels multiply two coordinates and a little more, in floats.
constexpr double kMaxCoordinate = 1e15;

struct Vector
{
    double mX;
    double mY;

    Vector operator+(Vector other) const { return {mX + other.mX, mY + other.mY}; }
    Vector operator-(Vector other) const { return *this + -other; }
    Vector operator-() const { return {-mX, -mY}; }
    Vector operator*(double factor) const { return {mX * factor, mY * factor}; }
};

// Pixel 3 covers 3 to 4, so its centre is at 3.5. Adding this turns an index into a position, and
// subtracting it turns a position into an index.
constexpr Vector kIndexToCentre{0.5, 0.5};

Vector Widen(float2 v)
{
    return {static_cast<double>(v.x), static_cast<double>(v.y)};
}

float2 Narrow(Vector v)
{
    return {static_cast<float>(v.mX), static_cast<float>(v.mY)};
}

float4 InPicturePlane(Vector v)
{
    return {static_cast<float>(v.mX), static_cast<float>(v.mY), 0.0f, 0.0f};
}

/// False for a NaN too.
bool IsInRange(Vector v)
{
    return std::abs(v.mX) < kMaxCoordinate && std::abs(v.mY) < kMaxCoordinate;
}

// The tolerance is absolute, and a NaN equals nothing, itself included.
bool IsEqual(float a, float b)
{
    return std::abs(a - b) < kAmountEpsilon;
}

bool IsWhole(float value)
{
    return IsEqual(value, std::round(value));
}

double Aspect(const MotionRect& rect)
{
    // Without the cast, 4 / 3 would be cut to 1. IsValid checks that both numbers are positive, as
    // callers also divide by the result.
    return static_cast<double>(rect.mAspectNumerator) / rect.mAspectDenominator;
}

/// The width of a destination pixel over that of a source pixel.
float AspectCorrection(const MotionGeometry& geometry)
{
    return static_cast<float>(Aspect(geometry.mDestination) / Aspect(geometry.mSource));
}

/// Within half a turn of 0, where a device's fast sine is accurate.
double RotationRadians(const MotionGeometry& geometry)
{
    constexpr double kHalfTurn = 180.0;
    // The remainder is signed: 270 degrees becomes -90, and so -pi / 2.
    return std::remainder(static_cast<double>(geometry.mRotationDegrees), 2 * kHalfTurn) * std::numbers::pi / kHalfTurn;
}

float2 PivotInRect(const MotionRect& rect)
{
    return {static_cast<float>(rect.mWidth) * rect.mPivot.x, static_cast<float>(rect.mHeight) * rect.mPivot.y};
}

Vector Origin(const MotionRect& rect)
{
    return {static_cast<double>(rect.mX), static_cast<double>(rect.mY)};
}

Vector PivotInBuffer(const MotionRect& rect)
{
    return Origin(rect) + Widen(PivotInRect(rect));
}

/// What a step in the source is in the destination.
Vector MapStep(const MotionGeometry& geometry, Vector step)
{
    const Vector scale = Widen(geometry.mScale);
    // The source aspect brings x to the unit of y before the turn, or a rotation would shear the
    // picture. With aspects of 2 in the source and 1 in the destination, unit scale and 90
    // degrees, the step (10, 0) becomes (20, 0) and then (0, 20). With y downward, a positive
    // angle turns clockwise.
    const Vector square{step.mX * scale.mX * Aspect(geometry.mSource), step.mY * scale.mY};
    const double cosine = std::cos(RotationRadians(geometry));
    const double sine = std::sin(RotationRadians(geometry));
    return {(square.mX * cosine - square.mY * sine) / Aspect(geometry.mDestination),
            square.mX * sine + square.mY * cosine};
}

struct Outline
{
    Vector mCorner;
    /// Kept as steps, since the difference of a tiny picture's corners is lost to rounding.
    std::array<Vector, 4> mEdges;
};

Outline MapOutline(const MotionGeometry& geometry)
{
    const MotionRect& source = geometry.mSource;
    // The sum is made in doubles, where two large ints cannot overflow. MapStep is linear, so the
    // other two edges are just these two negated.
    const Vector top = MapStep(geometry, {static_cast<double>(source.mX) + source.mWidth, 0.0});
    const Vector right = MapStep(geometry, {0.0, static_cast<double>(source.mY) + source.mHeight});
    return {PivotInBuffer(geometry.mDestination) + MapStep(geometry, -PivotInBuffer(source)),
            {top, right, -top, -right}};
}

/// From the source rectangle to the destination rectangle, for a picture that is only moved.
float2 Move(const MotionGeometry& geometry)
{
    const float2 from = PivotInRect(geometry.mSource);
    const float2 to = PivotInRect(geometry.mDestination);
    return {to.x - from.x, to.y - from.y};
}

bool IsScaled(const MotionGeometry& geometry)
{
    // Scale and aspect are tested apart: a scale of 2 that an aspect correction of 2 cancels still
    // counts as scaled.
    return !IsEqual(geometry.mScale.x, 1.0f) || !IsEqual(geometry.mScale.y, 1.0f) ||
           !IsEqual(AspectCorrection(geometry), 1.0f);
}

bool IsRotated(const MotionGeometry& geometry)
{
    // The raw angle is compared, so a full turn of 360 degrees counts as rotated.
    return !IsEqual(geometry.mRotationDegrees, 0.0f);
}

bool IsOffset(const MotionGeometry& geometry)
{
    return geometry.mSource.mX != 0 || geometry.mSource.mY != 0 || geometry.mDestination.mX != 0 ||
           geometry.mDestination.mY != 0;
}

} // namespace

bool MotionGeometry::IsValid() const
{
    for (const MotionRect& rect : {mSource, mDestination}) {
        if (rect.mX < 0 || rect.mY < 0 || rect.mAspectNumerator < 1 || rect.mAspectDenominator < 1 ||
            !IsInRange(PivotInBuffer(rect)))
            return false;
    }
    // Only after the loop, since mapping divides by the destination's aspect. A NaN in the scale
    // or the rotation reaches the outline and fails the range test.
    const Outline outline = MapOutline(*this);
    return IsInRange(outline.mCorner) && std::all_of(outline.mEdges.begin(), outline.mEdges.end(), IsInRange);
}

bool MotionGeometry::IsDegenerate() const
{
    // Negative scales count as none too. Inverse divides by the scale, and Quad by the length of
    // each edge, so neither may be used on a degenerate geometry.
    return mScale.x <= kAmountEpsilon || mScale.y <= kAmountEpsilon || IsEmpty(mSource.mWidth, mSource.mHeight);
}

bool MotionGeometry::IsIdentity() const
{
    // Pivots are fractions, so equal pivots mark the same point only when the sizes match as well.
    const bool isMoved = !IsEqual(mSource.mPivot.x, mDestination.mPivot.x) ||
                         !IsEqual(mSource.mPivot.y, mDestination.mPivot.y) || mSource.mWidth != mDestination.mWidth ||
                         mSource.mHeight != mDestination.mHeight;
    return !isMoved && !IsScaled(*this) && !IsRotated(*this) && !IsOffset(*this);
}

bool MotionGeometry::IsWholePixelMove() const
{
    // Pivots at 50 and 100.5 pixels give a move of 50.5, which is not whole. The rectangles'
    // origins are integers and cannot spoil the result.
    const float2 move = Move(*this);
    return !IsScaled(*this) && !IsRotated(*this) && IsWhole(move.x) && IsWhole(move.y);
}

bool MotionGeometry::IsHorizontalOnly() const
{
    // Horizontal scale and aspect are left free, because without rotation they change x alone.
    return IsEqual(mScale.y, 1.0f) && !IsRotated(*this) && !IsOffset(*this) && IsWhole(Move(*this).y);
}

float2 MotionGeometry::PixelScale() const
{
    // Wider destination pixels mean fewer of them: a correction of 2 at unit scale gives 0.5
    // across.
    return {mScale.x / AspectCorrection(*this), mScale.y};
}

InverseMotion MotionGeometry::Inverse() const
{
    if (IsWholePixelMove()) {
        // Stated exactly: the least rounding error would blend pixels, and wipe out a line of them beside the picture.
        const float2 move = Move(*this);
        // Where the source rectangle's top left corner lands. With a destination origin of 0 and a
        // move of 10, index 10 gives 10 + 0.5 - 10 = 0.5, the centre of the first source pixel.
        const Vector position = Origin(mDestination) + Widen({std::round(move.x), std::round(move.y)});
        return {Narrow(kIndexToCentre - position), 1.0f, 0.0f, {1.0f, 1.0f}, Narrow(Origin(mSource))};
    }
    return {Narrow(kIndexToCentre - PivotInBuffer(mDestination)),
            AspectCorrection(*this),
            static_cast<float>(RotationRadians(*this)),
            {1.0f / mScale.x, 1.0f / mScale.y},
            Narrow(PivotInBuffer(mSource))};
}

MotionQuad MotionGeometry::Quad() const
{
    const Outline outline = MapOutline(*this);
    // The second edge runs down the right side, and the same step taken from the corner runs down
    // the left.
    MotionQuad quad{
        InPicturePlane(outline.mCorner), InPicturePlane(outline.mEdges[0]), InPicturePlane(outline.mEdges[1]), {}, {}};
    Vector corner = outline.mCorner;
    for (size_t i = 0; i < outline.mEdges.size(); ++i) {
        const Vector edge = outline.mEdges[i];
        // Of a unit vector's components the larger is at least 0.7, so the division below never
        // meets one near 0.
        const Vector direction = edge * (1.0 / std::hypot(edge.mX, edge.mY));
        // Half a pixel outward, along the axis that crosses the edge more squarely.
        const Vector outward = std::abs(direction.mY) >= std::abs(direction.mX) ? Vector{0.5 / direction.mY, 0.0}
                                                                                : Vector{0.0, -0.5 / direction.mX};
        // For the direction (0.6, 0.8) the outward step is (0.625, 0), which lies 0.625 * 0.8 =
        // 0.5 from the edge. The signs point outward only because the edges run clockwise.
        quad.mEdgePoints[i] = Narrow(corner - kIndexToCentre + outward);
        quad.mEdgeDirections[i] = Narrow(direction);
        corner = corner + edge;
    }
    return quad;
}

} // namespace ZV
