#pragma once

#include <QX/Types.h>

#include <utility>

/// In the order in which editors list them.
inline constexpr std::pair<const char*, QX_BlendMode> kBlendModes[] = {
    {"Normal", QX_BlendMode_Normal},
    {"Dissolve", QX_BlendMode_Dissolve},
    {"Darken", QX_BlendMode_Darken},
    {"Multiply", QX_BlendMode_Multiply},
    {"Colour burn", QX_BlendMode_ColorBurn},
    {"Linear burn", QX_BlendMode_LinearBurn},
    {"Darker colour", QX_BlendMode_DarkerColor},
    {"Lighten", QX_BlendMode_Lighten},
    {"Screen", QX_BlendMode_Screen},
    {"Colour dodge", QX_BlendMode_ColorDodge},
    {"Linear dodge", QX_BlendMode_LinearDodgeAdd},
    {"Lighter colour", QX_BlendMode_LighterColor},
    {"Overlay", QX_BlendMode_Overlay},
    {"Soft light", QX_BlendMode_SoftLight},
    {"Hard light", QX_BlendMode_HardLight},
    {"Vivid light", QX_BlendMode_VividLight},
    {"Linear light", QX_BlendMode_LinearLight},
    {"Pin light", QX_BlendMode_PinLight},
    {"Hard mix", QX_BlendMode_HardMix},
    {"Difference", QX_BlendMode_Difference},
    {"Exclusion", QX_BlendMode_Exclusion},
    {"Subtract", QX_BlendMode_Subtract},
    {"Divide", QX_BlendMode_Divide},
    {"Hue", QX_BlendMode_Hue},
    {"Saturation", QX_BlendMode_Saturation},
    {"Colour", QX_BlendMode_Color},
    {"Luminosity", QX_BlendMode_Luminosity},
};
