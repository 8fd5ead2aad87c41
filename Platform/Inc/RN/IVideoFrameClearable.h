#pragma once

#include <ZUZ/ZUZUnknown.h>

namespace RN {

inline constexpr int32_t kResult_ClearFailed = static_cast<int32_t>(0xa00f0001);

/// Offered by frames that are not read-only. Each operation returns 0, or a negative code when it fails.
class IVideoFrameClearable : public ZUZ::ZUZUnknown
{
public:
    static constexpr auto kInterfaceID = moxcore::utility::Guid::Parse("a1489635-6b6b-47a6-8fb6-576f3e25be56");

    virtual int32_t ClearToOpaqueBlack() = 0;
    virtual int32_t ClearToOpaqueWhite() = 0;
    virtual int32_t ClearToTransparentBlack() = 0;
    virtual int32_t ClearToTransparentWhite() = 0;
};

} // namespace RN
