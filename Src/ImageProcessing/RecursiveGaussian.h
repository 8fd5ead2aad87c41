// Deriche's second-order recursive approximation of a Gaussian: the sum of a causal filter, run forward along a line,
// and an anti-causal one, run backward. At small sigma the same recursion takes the Gaussian's own weights instead.
// RecursiveGaussian.cl is the kernels' side.
#pragma once

#include <array>
#include <optional>

namespace ZV {

/// In the order of the kernels' parameters: the weights of x[n], x[n-1], y[n-1] and y[n-2] in the causal y[n], then
/// those of x[n+1], x[n+2], y[n+1] and y[n+2] in the anti-causal one.
using GaussianCoefficients = std::array<float, 8>;

/// A filter of unit gain, which changes nothing when `sigma` is not above 0. Empty when `sigma` is so large that single
/// precision gives no stable filter.
std::optional<GaussianCoefficients> MakeGaussianCoefficients(float sigma);

} // namespace ZV
