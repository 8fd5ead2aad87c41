// Reading through the texture unit. A kernel, and each function that samples for it, takes the texture as a parameter
// of type Texture2D under the texture's own name. The host passes the bound image on OpenCL, and null on CUDA, where
// the module's texture reference of that name is sampled.
#pragma once

#include "KernelCore.h"

/// Declares a texture at file scope, with the filter `Point` or `Linear`. It is clamped to its edge. On CUDA the host
/// sets these two modes when it binds the texture, and must agree.
#define ZV_TEXTURE(name, filter) ZV_DEFINE_TEXTURE(name, filter)

/// The float4 at (x, y), where texel i spans [i, i + 1). Components come in memory order, 8-bit ones as 0 to 1; those
/// that the texel lacks are unspecified.
#define ReadTexture(name, x, y) ZV_READ_TEXTURE(name, x, y)

/// The same for the texel in the `int` column x and row y of a `Point` texture. A sampler in software has less to do.
#define ReadTexel(name, x, y) ZV_READ_TEXEL(name, x, y)
