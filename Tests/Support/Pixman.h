// pixman's float operators, as a reference for the blend modes and for their speed.
#pragma once

#include "Picture.h"

#include <QX/Types.h>
#include <pixman.h>

#include <memory>

namespace ZV::Testing {

struct PixmanMode
{
    const char* mName;
    QX_BlendMode mMode;
    pixman_op_t mOperator;
};

/// The modes that pixman defines as we do. Its SoftLight and its luma are others.
inline constexpr PixmanMode kPixmanModes[] = {
    {"Normal", QX_BlendMode_Normal, PIXMAN_OP_OVER},
    {"Multiply", QX_BlendMode_Multiply, PIXMAN_OP_MULTIPLY},
    {"Screen", QX_BlendMode_Screen, PIXMAN_OP_SCREEN},
    {"Overlay", QX_BlendMode_Overlay, PIXMAN_OP_OVERLAY},
    {"Darken", QX_BlendMode_Darken, PIXMAN_OP_DARKEN},
    {"Lighten", QX_BlendMode_Lighten, PIXMAN_OP_LIGHTEN},
    {"HardLight", QX_BlendMode_HardLight, PIXMAN_OP_HARD_LIGHT},
    {"Difference", QX_BlendMode_Difference, PIXMAN_OP_DIFFERENCE},
    {"Exclusion", QX_BlendMode_Exclusion, PIXMAN_OP_EXCLUSION},
    {"ColorDodge", QX_BlendMode_ColorDodge, PIXMAN_OP_COLOR_DODGE},
    {"ColorBurn", QX_BlendMode_ColorBurn, PIXMAN_OP_COLOR_BURN},
};

/// Works in place, on premultiplied pictures. The order of the colours does not matter in these modes.
inline void PixmanComposite(pixman_op_t op, const Picture& upper, Picture& lower)
{
    const auto wrap = [](const Picture& picture) {
        auto* bits = reinterpret_cast<uint32_t*>(const_cast<Pixel*>(picture.mPixels.data()));
        return std::shared_ptr<pixman_image_t>(
            pixman_image_create_bits(PIXMAN_rgba_float, picture.mWidth, picture.mHeight, bits,
                                     picture.mWidth * static_cast<int>(sizeof(Pixel))),
            pixman_image_unref);
    };
    pixman_image_composite32(op, wrap(upper).get(), nullptr, wrap(lower).get(), 0, 0, 0, 0, 0, 0, lower.mWidth,
                             lower.mHeight);
}

} // namespace ZV::Testing
