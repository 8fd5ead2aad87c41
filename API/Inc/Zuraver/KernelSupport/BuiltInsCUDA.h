// The types and built-in functions of OpenCL C that kernels may use, on CUDA. Part of DialectCUDA.h.
#pragma once

using uchar = unsigned char;
using ushort = unsigned short;
using uint = unsigned int;

/// Only for storage, as in OpenCL.
struct half
{
    // The bit pattern of a 16-bit float, not an integer value. Arithmetic is done on float, after
    // vload_half or vload_half4 has converted it.
    ushort mBits;
};

// Clang's extended vectors behave much like those of OpenCL C: operators work by component,
// swizzles such as v.yzx are allowed, and a scalar assigned to a vector fills all its components.
// The functions below rely on all three.
template <typename T, int N>
using VectorOf = T __attribute__((ext_vector_type(N)));

// The conversion deduces the source's element type, while the number of components has to match.
// It converts as a C cast does, so a float loses its fraction: 1.9 becomes 1. A float outside the
// range of an integer type has no defined result, which is what the _sat versions below prevent.
#define ZV_VECTOR_TYPE(type, count)                                                                                    \
    using type##count = VectorOf<type, count>;                                                                         \
    template <typename T>                                                                                              \
    ZV_INLINE type##count convert_##type##count(VectorOf<T, count> v)                                                  \
    {                                                                                                                  \
        return __builtin_convertvector(v, type##count);                                                                \
    }
#define ZV_VECTOR_TYPES(type) ZV_VECTOR_TYPE(type, 2) ZV_VECTOR_TYPE(type, 3) ZV_VECTOR_TYPE(type, 4)
// The name is pasted together with the count, so it must be a single word. That is why the short
// aliases above are used: `unsigned char` would not paste into a valid type name.
ZV_VECTOR_TYPES(uchar)
ZV_VECTOR_TYPES(ushort)
ZV_VECTOR_TYPES(int)
ZV_VECTOR_TYPES(uint)
ZV_VECTOR_TYPES(float)

#define as_int(x) __builtin_bit_cast(int, x)
#define as_uint(x) __builtin_bit_cast(uint, x)
#define as_float(x) __builtin_bit_cast(float, x)
#define as_int4(x) __builtin_bit_cast(int4, x)
#define as_uint4(x) __builtin_bit_cast(uint4, x)
#define as_float4(x) __builtin_bit_cast(float4, x)

#define FLT_MIN __FLT_MIN__
#define FLT_MAX __FLT_MAX__
#define M_PI_F 3.14159265358979f
#define M_LN2_F 0.693147180559945f
#define M_LOG2E_F 1.44269504088896f

#define ZV_REGISTER_XY(name, dimension)                                                                                \
    static_cast<uint>((dimension) == 0 ? __nvvm_read_ptx_sreg_##name##_x() : __nvvm_read_ptx_sreg_##name##_y())
#define get_local_id(dimension) ZV_REGISTER_XY(tid, dimension)
#define get_local_size(dimension) ZV_REGISTER_XY(ntid, dimension)
#define get_group_id(dimension) ZV_REGISTER_XY(ctaid, dimension)
#define get_global_id(dimension) (get_group_id(dimension) * get_local_size(dimension) + get_local_id(dimension))
#define barrier(fence) __syncthreads()

#define ZV_UNARY(name, result)                                                                                         \
    ZV_INLINE float name(float x)                                                                                      \
    {                                                                                                                  \
        return result;                                                                                                 \
    }                                                                                                                  \
    template <int N>                                                                                                   \
    ZV_INLINE VectorOf<float, N> name(VectorOf<float, N> x)                                                            \
    {                                                                                                                  \
        _Pragma("unroll") for (int i = 0; i < N; ++i) x[i] = name(x[i]);                                               \
        return x;                                                                                                      \
    }
ZV_UNARY(fabs, __builtin_fabsf(x))
ZV_UNARY(floor, __builtin_floorf(x))
ZV_UNARY(ceil, __builtin_ceilf(x))
ZV_UNARY(trunc, __builtin_truncf(x))
ZV_UNARY(rint, __builtin_rintf(x))
ZV_UNARY(sqrt, __builtin_sqrtf(x))
ZV_UNARY(native_sqrt, __nvvm_sqrt_approx_f(x))
ZV_UNARY(native_rsqrt, __nvvm_rsqrt_approx_f(x))
ZV_UNARY(native_sin, __nvvm_sin_approx_f(x))
ZV_UNARY(native_cos, __nvvm_cos_approx_f(x))
ZV_UNARY(native_exp2, __nvvm_ex2_approx_f(x))
ZV_UNARY(native_log2, __nvvm_lg2_approx_f(x))
ZV_UNARY(native_exp, native_exp2((x) * (M_LOG2E_F)))
ZV_UNARY(native_log, native_log2(x) * M_LN2_F)

// The second operand of the vector form is a vector or a scalar.
#define ZV_BINARY(type, name, result)                                                                                  \
    ZV_INLINE type name(type x, type y)                                                                                \
    {                                                                                                                  \
        return result;                                                                                                 \
    }                                                                                                                  \
    template <int N, typename Operand>                                                                                 \
    ZV_INLINE VectorOf<type, N> name(VectorOf<type, N> x, Operand operand)                                             \
    {                                                                                                                  \
        const VectorOf<type, N> y = operand;                                                                           \
        _Pragma("unroll") for (int i = 0; i < N; ++i) x[i] = name(x[i], y[i]);                                         \
        return x;                                                                                                      \
    }
ZV_BINARY(float, native_divide, __nvvm_div_approx_f(x, y))
ZV_BINARY(float, fmin, __builtin_fminf(x, y))
ZV_BINARY(float, fmax, __builtin_fmaxf(x, y))
ZV_BINARY(float, min, fmin(x, y))
ZV_BINARY(float, max, fmax(x, y))
ZV_BINARY(int, min, y < x ? y : x)
ZV_BINARY(int, max, y > x ? y : x)
ZV_BINARY(uint, min, y < x ? y : x)
ZV_BINARY(uint, max, y > x ? y : x)

template <typename T, typename Limit>
ZV_INLINE T clamp(T x, Limit low, Limit high)
{
    // The functions min and max must be declared above this template, because for built-in types a
    // template does not find overloads that follow it. The limits may be scalars with a vector x.
    // A float NaN comes out as `low`, since fmax returns the operand that is a number. If low
    // exceeds high, the result is high.
    return min(max(x, low), high);
}

template <typename T, typename Share>
ZV_INLINE T mix(T x, T y, Share share)
{
    // A share of 0 gives x, but a share of 1 gives y only up to rounding: from x = 1e8 to y = 1
    // the difference rounds to -1e8, and the sum is 0. Shares outside 0 to 1 extrapolate.
    return x + (y - x) * share;
}

// The order is that of OpenCL, the reverse of the ?: operator: the value for a clear mask comes
// first. A comparison of vectors yields 0 or -1 per component, so such a mask chooses for each
// component separately.
template <typename T, typename Mask>
ZV_INLINE T select(T ifClear, T ifSet, Mask mask)
{
    return mask ? ifSet : ifClear;
}

/// A full multiplication is the faster one on every device that runs this.
template <typename T>
ZV_INLINE T mul24(T x, T y)
{
    // This agrees with OpenCL's mul24 while both operands fit in 24 bits. Larger ones are
    // undefined there, so kernels that also run on OpenCL must keep to that range.
    return x * y;
}

ZV_INLINE uint abs(int x)
{
    // The conversion comes before the negation, because negating the smallest int would overflow.
    // Unsigned arithmetic wraps instead: -5 becomes 4294967291, and 0 minus that is 5. The
    // smallest int gives 2147483648, which fits the unsigned result.
    return x < 0 ? 0u - static_cast<uint>(x) : static_cast<uint>(x);
}

template <int N>
ZV_INLINE float dot(VectorOf<float, N> x, VectorOf<float, N> y)
{
    // Starting from the first product saves an addition to zero, so the loop begins at component
    // 1.
    float sum = x[0] * y[0];
#pragma unroll
    for (int i = 1; i < N; ++i)
        sum += x[i] * y[i];
    return sum;
}

ZV_INLINE float3 cross(float3 x, float3 y)
{
    // The swizzles line up the factors of all three components at once; the first is x.y * y.z -
    // x.z * y.y. For (1, 0, 0) and (0, 1, 0) the result is (0, 0, 1).
    return x.yzx * y.zxy - x.zxy * y.yzx;
}

ZV_INLINE float atan2(float y, float x)
{
    // The angle is folded to within pi/8 of an axis or a diagonal, where eight terms of the series are exact in float.
    constexpr float kTanEighthPi = 0.414213562f;
    constexpr int kLastPower = 15;
    const float longer = fmax(fabs(x), fabs(y));
    // Dividing the shorter side by the longer keeps the slope within 0 to 1. The test avoids 0 / 0
    // at the origin, where the slope is 0 and the signs alone decide the angle.
    const float slope = longer > 0.0f ? fmin(fabs(x), fabs(y)) / longer : 0.0f;
    const bool nearDiagonal = slope > kTanEighthPi;
    // This is the tangent of the angle less pi/4. A slope of 1 becomes 0 and one of 0.4142 becomes
    // about -0.4142, so t stays small enough for the short series.
    const float t = nearDiagonal ? (slope - 1.0f) / (slope + 1.0f) : slope;
    float series = 0.0f;
#pragma unroll
    // Horner's scheme, from the highest power down, builds 1 - t^2/3 + t^4/5 and so on up to
    // t^14/15. The factor t that is still missing is applied below.
    for (int power = kLastPower; power > 0; power -= 2)
        series = 1.0f / static_cast<float>(power) - t * t * series;

    // The folds are undone in the reverse order, first the diagonal, then the swap of the sides,
    // then the signs. For y = 1 and x = -1, t is 0, the angle is pi/4, and the negative x makes it
    // 3 pi/4.
    float angle = t * series + (nearDiagonal ? M_PI_F / 4.0f : 0.0f);
    angle = fabs(y) > fabs(x) ? M_PI_F / 2.0f - angle : angle;
    // Reading the sign bit tells -0 from +0, which a comparison with zero would not. So y = +0
    // with x = -0 gives pi, and a y of -0 gives a negative angle.
    angle = as_int(x) < 0 ? M_PI_F - angle : angle;
    return as_int(y) < 0 ? -angle : angle;
}

ZV_INLINE uchar4 convert_uchar4_sat(float4 v)
{
    // The clamp has to come first, as the conversion is undefined outside the byte's range. 300
    // gives 255, and -3 and NaN give 0. The fraction is dropped, so 254.9 gives 254; a caller that
    // wants rounding adds 0.5 beforehand.
    return convert_uchar4(clamp(v, 0.0f, 255.0f));
}
ZV_INLINE ushort4 convert_ushort4_sat(float4 v)
{
    return convert_ushort4(clamp(v, 0.0f, 65535.0f));
}

namespace Dialect {

ZV_INLINE float FromHalf(ushort bits)
{
    float value;
    // The widening is exact, since a float can represent all half values. The constraint "h" asks
    // for a 16-bit register and "f" for a 32-bit float register.
    asm("cvt.f32.f16 %0, %1;" : "=f"(value) : "h"(bits));
    return value;
}

ZV_INLINE ushort ToHalf(float value)
{
    ushort bits;
    // The suffix .rn rounds to the nearest half. Just above 1 the halves are 1/1024 apart, so
    // 1.0007 becomes about 1.00098.
    asm("cvt.rn.f16.f32 %0, %1;" : "=h"(bits) : "f"(value));
    return bits;
}

ZV_INLINE ushort ToHalfTowardZero(float value)
{
    ushort bits;
    // The suffix .rz cuts off the excess bits, so the magnitude does not grow: 1.0007 becomes 1.
    asm("cvt.rz.f16.f32 %0, %1;" : "=h"(bits) : "f"(value));
    return bits;
}

} // namespace Dialect

ZV_INLINE float vload_half(int index, const half* halves)
{
    return Dialect::FromHalf(halves[index].mBits);
}

ZV_INLINE void vstore_half(float value, int index, half* halves)
{
    halves[index].mBits = Dialect::ToHalf(value);
}

/// Unlike OpenCL's, this and the next two need the four halves aligned as a whole.
ZV_INLINE float4 vload_half4(int index, const half* halves)
{
    using Dialect::FromHalf;
    // The index counts groups of four halves, so index 2 reads halves 8 to 11. In vload_half it
    // counts single halves.
    const ushort4 bits = reinterpret_cast<const ushort4*>(halves)[index];
    return float4{FromHalf(bits.x), FromHalf(bits.y), FromHalf(bits.z), FromHalf(bits.w)};
}

ZV_INLINE void vstore_half4(float4 v, int index, half* halves)
{
    using Dialect::ToHalf;
    reinterpret_cast<ushort4*>(halves)[index] = ushort4{ToHalf(v.x), ToHalf(v.y), ToHalf(v.z), ToHalf(v.w)};
}

ZV_INLINE void vstore_half4_rtz(float4 v, int index, half* halves)
{
    using Dialect::ToHalfTowardZero;
    // Unlike vstore_half4, this keeps a value below 1 from reaching 1: 0.99999 is stored as about
    // 0.99951.
    reinterpret_cast<ushort4*>(halves)[index] =
        ushort4{ToHalfTowardZero(v.x), ToHalfTowardZero(v.y), ToHalfTowardZero(v.z), ToHalfTowardZero(v.w)};
}

#undef ZV_VECTOR_TYPE
#undef ZV_VECTOR_TYPES
#undef ZV_UNARY
#undef ZV_BINARY
