#include <bit>
#include <cmath>
#include <cstdint>

/// Takes the place of mingw-w64's, which rounds more than once.
extern "C" float fmaf(float a, float b, float c)
{
    // The product is exact. An inexact sum is rounded to odd, after which narrowing it rounds as if for the first time.
    const double product = static_cast<double>(a) * b;
    const double sum = product + c;
    const double addend = sum - product;
    const double error = (product - (sum - addend)) + (c - addend);
    const bool mustStep = std::isfinite(sum) && error != 0 && std::bit_cast<uint64_t>(sum) % 2 == 0;
    return static_cast<float>(mustStep ? std::nextafter(sum, error * HUGE_VAL) : sum);
}
