/*
 * Turns one picture into NV12: a luma plane and, at half the height, a plane of alternating Cb and
 * Cr bytes. Convert picks the path by format. A planar picture has its luma copied and its chroma
 * rows interleaved, while a packed one is taken two rows at a time and each 2 x 2 block is
 * averaged into one Cb and one Cr. Chroma is made in vectors of sixteen bytes, and a scalar loop
 * finishes each row.
 */
#include "Encoder/Convert.h"

#include "Encoder/NVENCDiagnostics.h"

#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

namespace ZV {
namespace {

constexpr size_t kVectorBytes = sizeof(__m128i);

// Byte offsets within a packed pixel. The shuffles in Unpack rely on the same order.
enum PackedByte
{
    kCr,
    kCb,
    kLuma,
};

__m128i Load(const uint8_t* source)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

void Store(uint8_t* destination, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), bytes);
}

void InterleaveRow(const uint8_t* cb, const uint8_t* cr, size_t count, uint8_t* chroma)
{
    size_t i = 0;
    // Whole vectors only, so that no load passes the end of the row. With a count of 20, this loop
    // takes samples 0 to 15 and the next one 16 to 19.
    for (; i + kVectorBytes <= count; i += kVectorBytes) {
        Store(chroma + 2 * i, _mm_unpacklo_epi8(Load(cb + i), Load(cr + i)));
        Store(chroma + 2 * i + kVectorBytes, _mm_unpackhi_epi8(Load(cb + i), Load(cr + i)));
    }
    for (; i < count; ++i) {
        chroma[2 * i] = cb[i];
        chroma[2 * i + 1] = cr[i];
    }
}

struct SixteenPixels
{
    __m128i mCr, mCb, mLuma;
};

[[gnu::target("ssse3")]] inline SixteenPixels Unpack(const uint8_t* pixels)
{
    // Gathers the like bytes of four pixels: Cr in bytes 0 to 3, then Cb, luma and the ignored
    // ones. The unpacks below join the four groups of a kind in pixel order.
    const __m128i transpose = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i a = _mm_shuffle_epi8(Load(pixels), transpose);
    const __m128i b = _mm_shuffle_epi8(Load(pixels + kVectorBytes), transpose);
    const __m128i c = _mm_shuffle_epi8(Load(pixels + 2 * kVectorBytes), transpose);
    const __m128i d = _mm_shuffle_epi8(Load(pixels + 3 * kVectorBytes), transpose);
    const __m128i leftChroma = _mm_unpacklo_epi32(a, b);
    const __m128i rightChroma = _mm_unpacklo_epi32(c, d);
    return {_mm_unpacklo_epi64(leftChroma, rightChroma), _mm_unpackhi_epi64(leftChroma, rightChroma),
            _mm_unpacklo_epi64(_mm_unpackhi_epi32(a, b), _mm_unpackhi_epi32(c, d))};
}

/// Eight words, each the mean of a 2 x 2 block: first down, then across, and rounded up both times.
__m128i Subsample(__m128i upper, __m128i lower)
{
    // For the block 0, 0 over 1, 0 the columns give 1 and 0, and their mean is 1. The scalar loop
    // of ConvertRowPair gets 1 / 4 = 0.
    const __m128i columns = _mm_avg_epu8(upper, lower);
    return _mm_avg_epu16(_mm_and_si128(columns, _mm_set1_epi16(0x00ff)), _mm_srli_epi16(columns, 8));
}

/// The two rows may be the same. The pixels after the last sixteen have their chroma rounded down.
[[gnu::target("ssse3")]] void ConvertRowPair(const uint8_t* upper, const uint8_t* lower, size_t width,
                                             uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* chroma)
{
    size_t x = 0;
    for (; x + kVectorBytes <= width; x += kVectorBytes) {
        const SixteenPixels above = Unpack(upper + x * kPackedPixelBytes);
        const SixteenPixels below = Unpack(lower + x * kPackedPixelBytes);
        Store(upperLuma + x, above.mLuma);
        Store(lowerLuma + x, below.mLuma);
        // Each mean fits the low byte of its word, so Cr can move to the high byte and Cb comes
        // first in memory.
        Store(chroma + x,
              _mm_or_si128(Subsample(above.mCb, below.mCb), _mm_slli_epi16(Subsample(above.mCr, below.mCr), 8)));
    }
    // At an odd width the last column counts twice, which keeps the divisor at 4. A width of 5
    // ends with x = 4: column 4 is read twice, and chroma[4] and chroma[5] are written, one byte
    // more than the luma row has.
    for (; x < width; x += 2) {
        int cb = 0;
        int cr = 0;
        for (const size_t column : {x, std::min(x + 1, width - 1)}) {
            const uint8_t* above = upper + column * kPackedPixelBytes;
            const uint8_t* below = lower + column * kPackedPixelBytes;
            upperLuma[column] = above[kLuma];
            lowerLuma[column] = below[kLuma];
            cb += above[kCb] + below[kCb];
            cr += above[kCr] + below[kCr];
        }
        chroma[x] = static_cast<uint8_t>(cb / 4);
        chroma[x + 1] = static_cast<uint8_t>(cr / 4);
    }
}

} // namespace

Result Convert(InputFormat format, uint32_t width, uint32_t height, const uint8_t* const* planes,
               const int32_t* pitches, uint8_t* luma, uint8_t* chroma, uint32_t pitch)
{
    const auto row = [&](int plane, ptrdiff_t y) { return planes[plane] + y * pitches[plane]; };
    const ptrdiff_t rows = height;

    switch (format) {
    case kInputFormat_Planar420_601:
    case kInputFormat_Planar420_709:
        for (ptrdiff_t y = 0; y < rows; ++y)
            std::memcpy(luma + y * pitch, row(0, y), width);
        for (ptrdiff_t y = 0; y < rows / 2; ++y)
            InterleaveRow(row(1, y), row(2, y), width / 2, chroma + y * pitch);
        return kResult_Success;
    case kInputFormat_Packed444_601:
    case kInputFormat_Packed444_709:
        for (ptrdiff_t y = 0; y < rows; y += 2) {
            // At an odd height the last row is its own partner, and its luma is written twice with
            // the same bytes.
            const ptrdiff_t next = std::min(y + 1, rows - 1);
            ConvertRowPair(row(0, y), row(0, next), width, luma + y * pitch, luma + next * pitch,
                           chroma + y / 2 * pitch);
        }
        return kResult_Success;
    }
    ZV_REPORT_NVENC_IN(kNVEncoderCategory, "ZV::Convert", "Unsupported pixel format", {"format", format});
    return kResult_Failure;
}

} // namespace ZV
