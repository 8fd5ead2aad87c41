/*
 * Draws ordinary arguments most of the time and extreme ones now and then, with Rarely as the
 * switch between the two. Int, Float, Near and WorkingFormat each ask it first, and the other
 * draws build on them.
 */
#include "Input.h"

#include "Support/PixelFormats.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace ZV::Fuzzing {

// True for 16 of the 256 byte values: 5, 21, 37 and so on up to 245. Once the bytes run out the
// draw is 0, so this is false and callers stay on their ordinary path.
bool Input::Rarely()
{
    // Neither all zeros nor all ones, which mutations favour.
    return ConsumeIntegral<uint8_t>() % 16 == 5;
}

int Input::Int(int low, int high)
{
    if (!Rarely())
        return ConsumeIntegralInRange(low, high);
    if (Flag())
        return ConsumeIntegral<int>();
    // Limits lie beside powers of two.
    const uint32_t power = 1u << ConsumeIntegralInRange(0, 31);
    // Unsigned arithmetic wraps: 1 - 2 becomes 0xFFFFFFFF, which is -1 as an int, and 2^31 - 1 is
    // the largest int.
    const uint32_t beside = power + ConsumeIntegralInRange(-2, 2);
    return static_cast<int>(Rarely() ? 0 - beside : beside);
}

float Input::Float(float low, float high)
{
    if (!Rarely()) {
        // In coarse steps, which meet the values that have shortcuts.
        constexpr int kSteps = 240;
        // Both ends and the middle are met exactly: from -1 to 1, step 120 of 240 gives 0.
        return low + (high - low) * static_cast<float>(ConsumeIntegralInRange(0, kSteps)) / kSteps;
    }
    const float magnitude =
        Flag() ? std::bit_cast<float>(ConsumeIntegral<uint32_t>())
               : PickValueInArray({0.0f, FLT_TRUE_MIN, FLT_MIN, 1e-9f, 1e-3f, 1e3f, 1e9f, FLT_MAX, INFINITY, NAN});
    return Flag() ? -magnitude : magnitude;
}

int Input::Length()
{
    // More than the side of any work-group's tile.
    return Int(1, 40);
}

uint64_t Input::Near(uint64_t exact)
{
    if (!Rarely())
        return exact;
    // A third kind lies around zero, where a negative offset wraps: 0 - 1 is the largest 64-bit
    // value.
    return Flag() ? ConsumeIntegral<uint64_t>() : (Flag() ? exact : 0) + Int(-32, 32);
}

PixelFormat Input::WorkingFormat()
{
    return Rarely() ? AnyFormat()
                    : PickValueInArray({kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_BGRA_4444_16f,
                                        kPixelFormat_GPU_BGRX_4444_32f, kPixelFormat_GPU_BGRX_4444_16f});
}

PixelFormat Input::AnyFormat()
{
    static const std::vector<PixelFormat> formats = [] {
#define ZV_LIST_FORMAT(constant, name, properties) kPixelFormat_##constant,
        std::vector<PixelFormat> all = {ZV_NV12_FORMATS(ZV_LIST_FORMAT)};
#undef ZV_LIST_FORMAT
        all.insert(all.end(), kLibraryPixelFormats.begin(), kLibraryPixelFormats.end());
        all.insert(all.end(), std::begin(moxmediatypes::kHostPixelFormats), std::end(moxmediatypes::kHostPixelFormats));
        all.insert(all.end(), {moxmediatypes::kPixelFormat_Any, moxmediatypes::kPixelFormat_Invalid});
        return all;
    }();
    return formats[ConsumeIntegralInRange<size_t>(0, formats.size() - 1)];
}

} // namespace ZV::Fuzzing
