// The library's own pixel formats. Initialize registers them with moxmediatypes. Docs/Formats.md gives their layout.
#pragma once

#include "Zuraver/Export.h"

#include <moxmediatypes/PixelFormat.h>

/// As in <CL/cl.h>, which a caller of GetCLImageFormat includes.
typedef struct _cl_image_format cl_image_format;

namespace ZV {

// The GPU formats, in which the operations work. BGRX only tells the host that alpha does not matter: the
// operations and conversions treat it as BGRA.
inline constexpr moxmediatypes::PixelFormat kPixelFormat_GPU_BGRA_4444_16f{moxmediatypes::MakePixelFormatName("@CDa"),
                                                                           0x00040096};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_GPU_BGRX_4444_16f{moxmediatypes::MakePixelFormatName("@CDx"),
                                                                           0x00040196};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_GPU_BGRA_4444_32f{moxmediatypes::MakePixelFormatName("@CDA"),
                                                                           0x0004009a};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_GPU_BGRX_4444_32f{moxmediatypes::MakePixelFormatName("@CDX"),
                                                                           0x0004019a};

/// A plane of two floats for each pixel.
inline constexpr moxmediatypes::PixelFormat kPixelFormat_GPU_UV_32f{moxmediatypes::MakePixelFormatName("@UVX"),
                                                                    0x0004299a};

// High-dynamic-range output. The 12-bit formats hold each value in a 16-bit word.
inline constexpr moxmediatypes::PixelFormat kPixelFormat_RGB_444_12u_PQ_709{moxmediatypes::MakePixelFormatName("@PQ7"),
                                                                            0x00040006};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_RGB_444_12u_PQ_P3{moxmediatypes::MakePixelFormatName("@PQP"),
                                                                           0x00040006};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_RGB_444_12u_PQ_2020{moxmediatypes::MakePixelFormatName("@PQ2"),
                                                                             0x00040006};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_RGB_444_10u_HLG{moxmediatypes::MakePixelFormatName("@HL1"),
                                                                         0x00040002};
inline constexpr moxmediatypes::PixelFormat kPixelFormat_RGB_444_12u_HLG{moxmediatypes::MakePixelFormatName("@HL2"),
                                                                         0x00040006};

/// The format of an OpenCL image that holds such pixels, or one plane of them. Four channels are always CL_RGBA,
/// whatever their order in memory. It is chosen by depth and layout alone, so it describes the memory only where every
/// channel fills 8, 16 or 32 bits and 4:4:4 pixels have four: not for 10-, 12- and 15-bit codes, nor for the three
/// 16-bit words of PQ and HLG. CopyBufferToImage refuses those.
ZV_API cl_image_format GetCLImageFormat(moxmediatypes::PixelFormat format);

} // namespace ZV
