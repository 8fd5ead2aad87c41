#pragma once

#include <algorithm>
#include <cstdint>

struct CPoint
{
    friend constexpr bool operator==(const CPoint&, const CPoint&) = default;

    int32_t mX = 0;
    int32_t mY = 0;
};

/// The right and bottom edges lie outside the rectangle.
struct CRect
{
    /// Negative when the edges are the wrong way round. A distance beyond 32 bits saturates.
    constexpr int32_t Width() const { return Distance(mLeft, mRight); }
    constexpr int32_t Height() const { return Distance(mTop, mBottom); }

    constexpr bool IsEmpty() const { return mRight <= mLeft || mBottom <= mTop; }
    constexpr CPoint TopLeft() const { return {mLeft, mTop}; }

    friend constexpr bool operator==(const CRect&, const CRect&) = default;

    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mRight = 0;
    int32_t mBottom = 0;

private:
    static constexpr int32_t Distance(int64_t from, int64_t to)
    {
        return static_cast<int32_t>(std::clamp<int64_t>(to - from, INT32_MIN, INT32_MAX));
    }
};

namespace ZUZ {

// How exported signatures spell these values. Each is the value itself.

template <typename Rect>
using ParamRect = Rect;

template <typename Point>
using ParamPoint = Point;

template <typename Color>
using ParamColor = Color;

} // namespace ZUZ
