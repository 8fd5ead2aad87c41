#pragma once

#include <cstdint>

namespace moxmediatypes {

/// The values are those of the kernels' RenderQuality.
enum RenderQuality : int32_t
{
    kRenderQuality_Draft = 1,
    kRenderQuality_Low,
    kRenderQuality_Medium,
    kRenderQuality_High,
    kRenderQuality_Max,
    kRenderQuality_Invalid
};

} // namespace moxmediatypes
