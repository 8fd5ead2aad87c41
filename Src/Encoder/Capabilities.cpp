#include "Encoder/Capabilities.h"

#include "Encoder/NVENCDiagnostics.h"

#include <algorithm>
#include <array>

namespace ZV {
namespace {

struct Need
{
    NV_ENC_CAPS mCapability;
    int mMinimum;
    const char* mComplaint;
    const char* mKey;
};

constexpr Need kNeeds[] = {
    {NV_ENC_CAPS_NUM_MAX_BFRAMES, 2, "bFrame capability limited", "bFrame"},
    {NV_ENC_CAPS_SUPPORT_FIELD_ENCODING, 1, "Field encoding not supported", "fieldEncoding"},
    {NV_ENC_CAPS_WIDTH_MAX, 1920, "Unexpected maxWidth", "maxWidth"},
    {NV_ENC_CAPS_HEIGHT_MAX, 1080, "Unexpected maxHeight", "maxHeight"},
    {NV_ENC_CAPS_SUPPORT_DYN_RES_CHANGE, 1, "Resolution change not supported", "resChange"},
    {NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE, 1, "Rate change not supported", "rateChange"},
};

bool GetCapability(const NVENCDriver& driver, void* encoder, NV_ENC_CAPS capability, int& value)
{
    constexpr const char* kFunction = "ZV::Service::GetCapability";
    auto query = MakeVersioned<NV_ENC_CAPS_PARAM>();
    query.capsToQuery = capability;
    const NVENCSTATUS status = driver.nvEncGetEncodeCaps(encoder, NV_ENC_CODEC_H264_GUID, &query, &value);
    if (status == NV_ENC_ERR_UNSUPPORTED_PARAM)
        ZV_REPORT_NVENC(kFunction, "Capability unsupported", {"capability", capability});
    else if (status != NV_ENC_SUCCESS)
        ZV_REPORT_NVENC(kFunction, "nvEncGetEncodeCaps() Failed!", {"status", status});
    return status == NV_ENC_SUCCESS;
}

} // namespace

uint32_t GetMinimumSide(const NVENCDriver& driver, void* encoder, NV_ENC_CAPS capability)
{
    constexpr uint32_t kMacroblockSide = 16;
    auto query = MakeVersioned<NV_ENC_CAPS_PARAM>();
    query.capsToQuery = capability;
    int value = 0;
    // Drivers older than this capability do not know it, which is no fault of theirs.
    if (driver.nvEncGetEncodeCaps(encoder, NV_ENC_CODEC_H264_GUID, &query, &value) != NV_ENC_SUCCESS)
        return kMacroblockSide;
    return static_cast<uint32_t>(std::max(value, 1));
}

bool ValidateCapabilities(const NVENCDriver& driver, void* encoder)
{
    std::array<int, std::size(kNeeds)> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        if (!GetCapability(driver, encoder, kNeeds[i].mCapability, values[i]))
            return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] < kNeeds[i].mMinimum) {
            ZV_REPORT_NVENC("ZV::Service::ValidateCapabilities", kNeeds[i].mComplaint, {kNeeds[i].mKey, values[i]});
            return false;
        }
    }
    return true;
}

} // namespace ZV
