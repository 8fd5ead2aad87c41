// Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

namespace ZV {

/// Swaps the order of the two fields by moving the picture down one row. The first row is repeated, and the last is
/// lost. kResult_Failure in place.
ZV_API Result FieldReverse(const DevicePtr& device, const void* source, int sourceRowBytes, void* destination,
                           int destinationRowBytes, moxmediatypes::PixelFormat format, int width, int height);

} // namespace ZV
