/* The types in which a host talks to its plug-ins. Plain C. */
#pragma once

#include <stdint.h>

/** The four characters of a format's name, the first in the lowest byte. */
typedef uint32_t VtPixelFormat;

#define VT_PIXEL_FORMAT(a, b, c, d)                                                                                    \
    ((VtPixelFormat)(a) | (VtPixelFormat)(b) << 8 | (VtPixelFormat)(c) << 16 | (VtPixelFormat)(d) << 24)

typedef int32_t VtFieldType;

enum
{
    kVtFieldType_Progressive = 0,
    kVtFieldType_UpperFirst = 1,
    kVtFieldType_LowerFirst = 2
};

typedef int32_t VtRenderQuality;

enum
{
    kVtRenderQuality_Unspecified = -1,
    kVtRenderQuality_Draft = 0,
    kVtRenderQuality_Low = 1,
    kVtRenderQuality_Medium = 2,
    kVtRenderQuality_High = 3,
    kVtRenderQuality_Max = 4
};

/** A pixel buffer. It is the host's to dispose of. */
typedef struct Ziro* ZiroHand;
