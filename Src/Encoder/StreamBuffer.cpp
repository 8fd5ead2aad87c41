#include "Encoder/StreamBuffer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace ZV {
namespace {

struct StartRecord
{
    char mTag[4] = {'H', '2', '6', '4'};
    uint32_t mVersion = 0x00030001;
    uint32_t mPayloadSize = 0;
    uint32_t mWidth;
    uint32_t mHeight;
    uint16_t mFrameCount;
    uint16_t mRecordCount;
    uint32_t mAspectNumerator;
    uint32_t mAspectDenominator;
    uint8_t mColorCode;
    uint8_t mFieldType;
    uint8_t mExtraCode1;
    uint8_t mExtraCode2;
};

static_assert(sizeof(StartRecord) == StreamBuffer::kStartRecordSize && std::endian::native == std::endian::little);

} // namespace

StreamBuffer::StreamBuffer(std::span<uint8_t> memory, const StreamParameters& parameters, Overflow overflow)
    : mMemory(memory), mSize(kStartRecordSize), mOverflow(std::move(overflow))
{
    const StartRecord record{.mWidth = parameters.mWidth,
                             .mHeight = parameters.mHeight,
                             .mFrameCount = static_cast<uint16_t>(parameters.mFrameCount),
                             .mRecordCount = parameters.mRecordCount,
                             .mAspectNumerator = parameters.mPixelAspectRatio.Numerator(),
                             .mAspectDenominator = parameters.mPixelAspectRatio.Denominator(),
                             .mColorCode = static_cast<uint8_t>(parameters.mColorCode),
                             .mFieldType = static_cast<uint8_t>(parameters.mFieldType),
                             .mExtraCode1 = parameters.mExtraCode1,
                             .mExtraCode2 = parameters.mExtraCode2};
    std::memcpy(mMemory.data(), &record, sizeof(record));
}

bool StreamBuffer::Append(std::span<const uint8_t> bitstream)
{
    const auto fits = [&] { return bitstream.size() <= mMemory.size() - mSize; };
    if (!fits() && mOverflow) {
        mOverflow(mMemory.first(mSize).subspan(kStartRecordSize));
        mSize = kStartRecordSize;
    }
    if (!fits())
        return false;
    std::copy(bitstream.begin(), bitstream.end(), mMemory.data() + mSize);
    mSize += bitstream.size();
    return true;
}

std::span<const uint8_t> StreamBuffer::Finish()
{
    const auto payloadSize = static_cast<uint32_t>(mSize - kStartRecordSize);
    std::memcpy(mMemory.data() + offsetof(StartRecord, mPayloadSize), &payloadSize, sizeof(payloadSize));
    return mMemory.first(mSize);
}

} // namespace ZV
