/*
 * Gives blend modes, blur directions and deinterlace fields explicit 32-bit types, so that their
 * size does not depend on the compiler.
 */
#pragma once

#include <cstdint>

/// The values are stored in hosts' projects, and are those of the kernels' BlendMode.
enum QX_BlendMode : int32_t
{
    // Counting starts at 0, which makes Normal 18 and Divide 26. A new mode has to go at the end,
    // since one inserted earlier would renumber those after it.
    QX_BlendMode_Color,
    QX_BlendMode_ColorBurn,
    QX_BlendMode_ColorDodge,
    QX_BlendMode_Darken,
    QX_BlendMode_DarkerColor,
    QX_BlendMode_Difference,
    QX_BlendMode_Dissolve,
    QX_BlendMode_Exclusion,
    QX_BlendMode_HardLight,
    QX_BlendMode_HardMix,
    QX_BlendMode_Hue,
    QX_BlendMode_Lighten,
    QX_BlendMode_LighterColor,
    QX_BlendMode_LinearBurn,
    QX_BlendMode_LinearDodgeAdd,
    QX_BlendMode_LinearLight,
    QX_BlendMode_Luminosity,
    QX_BlendMode_Multiply,
    QX_BlendMode_Normal,
    QX_BlendMode_Overlay,
    QX_BlendMode_PinLight,
    QX_BlendMode_Saturation,
    QX_BlendMode_Screen,
    QX_BlendMode_SoftLight,
    QX_BlendMode_VividLight,
    QX_BlendMode_Subtract,
    QX_BlendMode_Divide
};

// The values are bits, 1 and 2, which together make 3 for Both; test for one direction with `&`.
enum QX_BlurDirection : int32_t
{
    QX_BlurDirection_Horizontal = 1,
    QX_BlurDirection_Vertical = 2,
    QX_BlurDirection_Both = QX_BlurDirection_Horizontal | QX_BlurDirection_Vertical
};

/// The field that a deinterlace keeps.
enum QX_DeinterlaceField : int32_t
{
    QX_DeinterlaceField_Upper, ///< Rows 0, 2, 4, ...
    // Rows 1, 3, 5, ...
    QX_DeinterlaceField_Lower
};
