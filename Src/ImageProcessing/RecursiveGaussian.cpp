#include "ImageProcessing/RecursiveGaussian.h"

#include <cmath>
#include <limits>

namespace ZV {
namespace {

// The impulse response at t = |n| / sigma is (kCosineWeight cos(kFrequency t) + kSineWeight sin(kFrequency t)) times
// exp(-kDecay t).
constexpr float kCosineWeight = 0.9629f;
constexpr float kSineWeight = 1.942f;
constexpr float kFrequency = 0.8448f;
constexpr float kDecay = 1.26f;

constexpr GaussianCoefficients kUnfiltered = {1};

// Below this sigma a Gaussian's weights fall off faster than the response above can follow: beside a step it would
// overshoot by up to 0.0095.
constexpr float kSampledBelow = 1;

/// Of the same recursion, fitted to the Gaussian's own weights a^(n^2), a = exp(-1 / (2 sigma^2)): those at |n| up to
/// 3 are exact before normalising, and each of the rest is smaller than a^10.
GaussianCoefficients SampledCoefficients(float sigma)
{
    const float a = std::exp(-0.5f / (sigma * sigma));
    const float a2 = a * a;
    const float a3 = a2 * a;
    const float feedback1 = a3 * (1 + a2);
    const float feedback2 = -a3 * a3;
    const float next = a * (1 - a2 - a2 * a2);
    // The causal gain (1 + next) / (1 - feedback1 - feedback2) counts the centre, which the anti-causal one lacks.
    const float gain = 2 * (1 + next) / (1 - feedback1 - feedback2) - 1;
    const float causal0 = 1 / gain;
    const float causal1 = next / gain;
    return {causal0,   causal1,  feedback1, feedback2, causal1 + feedback1 * causal0, feedback2 * causal0,
            feedback1, feedback2};
}

} // namespace

std::optional<GaussianCoefficients> MakeGaussianCoefficients(float sigma)
{
    // Below this the angle could overflow. A NaN fails the test too.
    if (!(sigma >= std::numeric_limits<float>::min()))
        return kUnfiltered;
    if (sigma < kSampledBelow)
        return SampledCoefficients(sigma);

    const float decay = std::exp(-kDecay / sigma);
    const float decaySquared = std::exp(-2 * kDecay / sigma);
    const float cosine = std::cos(kFrequency / sigma);
    const float sine = std::sin(kFrequency / sigma);
    const float feedback1 = 2 * decay * cosine;
    const float feedback2 = -decaySquared;

    // This falls as 2.3 / sigma^2, until only rounding is left. At 0 the gain is infinite; below 0 the filter diverges.
    const float denominator = 1 - feedback1 - feedback2;
    if (denominator <= 0)
        return std::nullopt;

    const float oneSide = kCosineWeight * (1 - decay * cosine) / denominator + kSineWeight * decay * sine / denominator;
    const float gain = 2 * oneSide - kCosineWeight;
    const float causal0 = kCosineWeight / gain;
    const float causal1 = decay * (sine * (kSineWeight / gain) - cosine * causal0);
    const float antiCausal1 = causal1 + feedback1 * causal0;
    const float antiCausal2 = feedback2 * causal0;
    return {{causal0, causal1, feedback1, feedback2, antiCausal1, antiCausal2, feedback1, feedback2}};
}

} // namespace ZV
