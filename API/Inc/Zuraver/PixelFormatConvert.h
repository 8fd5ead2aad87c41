// Converting a picture to another pixel format on its device. Zuraver.h gives the rules of all buffer operations, and
// Docs/Formats.md the formats and their arithmetic.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

#include <moxcore/RecycledMemory.h>
#include <moxmediatypes/RenderQuality.h>

namespace ZV {

/// Equal formats are copied as by FastDeviceMemcpy2D. Otherwise one side must be a GPU BGRA or BGRX format: there is no
/// way between two of the host's formats. The two pictures must not overlap.
///
/// - The pitch of a 4:2:2 picture is a whole number of pixel pairs, and for v210 of 16-byte groups. That of a 4:2:0,
///   NV12 or RED source follows from its format, and is not read.
/// - `flipVertically` only acts between two different 4:4:4 formats.
/// - `quality` and `rawHeader`, the block of host memory that came with the frame, are only read for a raw source.
///
/// kResult_Failure for a format that is not concrete (but for a raw source), for DV and for an NV12 destination, and
/// kResult_Unsupported for any other pair that has no conversion. The destination is then left alone.
ZV_API Result PixelFormatConvert(const DevicePtr& device, const void* source, int sourceRowBytes,
                                 moxmediatypes::PixelFormat sourceFormat, void* destination, int destinationRowBytes,
                                 moxmediatypes::PixelFormat destinationFormat, int width, int height,
                                 moxmediatypes::RenderQuality quality, bool flipVertically,
                                 const boost::shared_ptr<const moxcore::utility::RecycledMemory>& rawHeader);

} // namespace ZV
