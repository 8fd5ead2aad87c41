// Making a progressive picture from one field. Zuraver.h gives the rules of all buffer operations.
#pragma once

#include "Zuraver/PixelFormats.h"
#include "Zuraver/Types.h"

#include <QX/Types.h>

namespace ZV {

/// Works in place. QX_DeinterlaceField_Upper keeps rows 0, 2, 4, ... and any other value rows 1, 3, 5, ... Each row
/// between two kept ones is interpolated from them along the edges of the picture. A first or last row of the other
/// field becomes a copy of its neighbour, except that the last row of an odd height always stays as it is.
///
/// NVIDIA devices read the picture through a texture: one wider or taller than DeviceInfo::mMaxImageWidth or
/// mMaxImageHeight gives kResult_Unsupported, and nothing is enqueued.
ZV_API Result Deinterlace(const DevicePtr& device, void* buffer, int rowBytes, moxmediatypes::PixelFormat format,
                          int width, int height, QX_DeinterlaceField fieldToKeep);

} // namespace ZV
