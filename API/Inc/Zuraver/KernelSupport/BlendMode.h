// Shared by kernels and host code.
#pragma once

/// Applies X to every blend mode, in the order of their values.
#define ZV_FOR_EACH_BLEND_MODE(X)                                                                                      \
    X(kBlendMode_Color)                                                                                                \
    X(kBlendMode_ColorBurn)                                                                                            \
    X(kBlendMode_ColorDodge)                                                                                           \
    X(kBlendMode_Darken)                                                                                               \
    X(kBlendMode_DarkerColor)                                                                                          \
    X(kBlendMode_Difference)                                                                                           \
    X(kBlendMode_Dissolve)                                                                                             \
    X(kBlendMode_Exclusion)                                                                                            \
    X(kBlendMode_HardLight)                                                                                            \
    X(kBlendMode_HardMix)                                                                                              \
    X(kBlendMode_Hue)                                                                                                  \
    X(kBlendMode_Lighten)                                                                                              \
    X(kBlendMode_LighterColor)                                                                                         \
    X(kBlendMode_LinearBurn)                                                                                           \
    X(kBlendMode_LinearDodgeAdd)                                                                                       \
    X(kBlendMode_LinearLight)                                                                                          \
    X(kBlendMode_Luminosity)                                                                                           \
    X(kBlendMode_Multiply)                                                                                             \
    X(kBlendMode_Normal)                                                                                               \
    X(kBlendMode_Overlay)                                                                                              \
    X(kBlendMode_PinLight)                                                                                             \
    X(kBlendMode_Saturation)                                                                                           \
    X(kBlendMode_Screen)                                                                                               \
    X(kBlendMode_SoftLight)                                                                                            \
    X(kBlendMode_VividLight)                                                                                           \
    X(kBlendMode_Subtract)                                                                                             \
    X(kBlendMode_Divide)

#ifdef __cplusplus
namespace ZV {
#endif

// Turns one name of the list into an enumerator with its comma. The macro is a helper for the enum
// below and is undefined right after it, so the name stays free for whoever includes this header.
#define ZV_ENUMERATOR(name) name,
// The values follow from the place in the list and start at 0: kBlendMode_Color is 0,
// kBlendMode_ColorBurn is 1 and kBlendMode_Divide, the last, is 26. A mode inserted in the middle
// shifts the values of all modes after it, so a number kept outside this code would then mean
// another mode. Appending to the end leaves the existing values alone. The enum is unscoped, so
// that the same unqualified enumerators work in C and, inside namespace ZV, in C++.
enum BlendMode
{
    // The list is expanded here instead of being written out again, so the enum cannot fall out of
    // step with other uses of ZV_FOR_EACH_BLEND_MODE. The comma after the last name is allowed in
    // C99 and in C++11.
    ZV_FOR_EACH_BLEND_MODE(ZV_ENUMERATOR)
};
#undef ZV_ENUMERATOR

#ifdef __cplusplus
} // namespace ZV
#else
// In C the tag of an enum is not a type name by itself. The typedef lets kernels written in C say
// BlendMode without the keyword, as C++ code does.
typedef enum BlendMode BlendMode;
#endif
