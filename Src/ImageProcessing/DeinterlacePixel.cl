// What the two deinterlacing kernels share. Work item (x, j) rebuilds the pixel (x, 2j + upperField). Rows that are
// read and rows that are written never have the same parity, which is why one launch can work in place.
#pragma once

#include "Zuraver/KernelSupport/PixelUtils.h"

/// Three adjacent premultiplied pixels of a kept row.
typedef struct
{
    float4 left, centre, right;
} Neighbours;

ZV_INLINE bool IsBetween(int position, int size)
{
    return position > 0 && position < size - 1;
}

/// For the first or the last row, the kept row that it becomes a copy of. Negative for a row that stays as it is.
ZV_INLINE int RowToCopy(int y, int upperField)
{
    if (upperField)
        return y - 1;
    return y == 0 ? 1 : -1;
}

ZV_INLINE float SquaredColorDistance(float4 p, float4 q)
{
    const float3 difference = (p - q).xyz;
    return dot(difference, difference);
}

ZV_INLINE float4 Median(float4 a, float4 b, float4 c)
{
    return clamp(c, min(a, b), max(a, b));
}

/// Averages the two opposite neighbours that are most alike. The median keeps a chance likeness along a diagonal from
/// bringing in a colour that lies neither above nor below.
ZV_INLINE float4 Interpolate(Neighbours above, Neighbours below, bool hasDiagonals)
{
    float4 sum = above.centre + below.centre;
    if (hasDiagonals) {
        const float falling = SquaredColorDistance(above.left, below.right);
        const float upright = SquaredColorDistance(above.centre, below.centre);
        const float rising = SquaredColorDistance(above.right, below.left);
        if (falling < upright && falling < rising)
            sum = above.left + below.right;
        else if (rising <= upright)
            sum = above.right + below.left;
    }
    return Unpremultiply4(Median(above.centre, below.centre, 0.5f * sum));
}
