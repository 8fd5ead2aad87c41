// The low-pass filter on CUDA: one module for each FORMAT, with its kernels once for every radius. The compiler
// unrolls the short filters. Unrolling the long ones too would quadruple what every host's driver has to compile.
#include "LowPassConvolution.h"

#include <boost/preprocessor/repetition/repeat.hpp>

ZV_MODULE_CONSTANT(float, LPFCoefficients, kLowPassTableSize);

ZV_KERNEL(InterleavedToPlanar, (float*, dest), (const float4*, src), (int, pitch_in_pixels), (int, width),
          (int, height))
{
    SplitIntoPlanes(dest, src, pitch_in_pixels, width, height, FORMAT);
}

// Not ZV_KERNEL, whose expansion takes too long for this many. The last parameter is the radius, which goes unused.
#define FILTER_KERNEL(name, Destination, Source)                                                                       \
    ZV_ENTRY_POINT void name(Destination* dest, const Source* src, int pitch_in_pixels, int width, int height,         \
                             float multiplier, int)
#define FILTER_ARGUMENTS(Element, radius)                                                                              \
    src, reinterpret_cast<Element*>(gDynamicSharedMemory), Module::LPFCoefficients, pitch_in_pixels, width, height,    \
        multiplier, radius, FORMAT

#define KERNELS_OF_RADIUS(level, radius, data)                                                                         \
    FILTER_KERNEL(HorizConvKernel_planar_out_R##radius, float, float4)                                                 \
    {                                                                                                                  \
        ConvolveRun(dest, true, FILTER_ARGUMENTS(float4, radius));                                                     \
    }                                                                                                                  \
    FILTER_KERNEL(HorizConvKernel_R##radius, float4, float4)                                                           \
    {                                                                                                                  \
        ConvolveRun(dest, false, FILTER_ARGUMENTS(float4, radius));                                                    \
    }                                                                                                                  \
    FILTER_KERNEL(VertConvKernel_planar_in_R##radius, float4, float)                                                   \
    {                                                                                                                  \
        ConvolveTile(dest, FILTER_ARGUMENTS(float, radius));                                                           \
    }

#define RADIUS_COUNT 64
static_assert(RADIUS_COUNT == kLowPassMaxRadius + 1);
BOOST_PP_REPEAT(RADIUS_COUNT, KERNELS_OF_RADIUS, )
