// From the host's pictures to NV12, on the CPU.
#pragma once

#include "Zuraver/Result.h"

#include <cstdint>

namespace ZV {

/// The matrix only labels a picture: the two formats of a pair convert alike.
enum InputFormat : int32_t
{
    kInputFormat_Planar420_601 = 0, ///< The planes Y, Cb and Cr.
    kInputFormat_Planar420_709 = 1,
    kInputFormat_Packed444_601 = 2, ///< One plane of Cr, Cb, Y and a byte that is ignored.
    kInputFormat_Packed444_709 = 3,
};

inline constexpr int kPackedPixelBytes = 4;

/// Writes the picture's own samples and no others. A source pitch may be negative. At an odd width or height a packed
/// picture gets a chroma sample for its last column or row, and a planar one does not. Needs SSSE3.
Result Convert(InputFormat format, uint32_t width, uint32_t height, const uint8_t* const* planes,
               const int32_t* pitches, uint8_t* luma, uint8_t* chroma, uint32_t pitch);

} // namespace ZV
