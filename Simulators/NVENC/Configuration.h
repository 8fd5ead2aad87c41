// What the simulated encoder can do, and the set-ups that it therefore takes.
#pragma once

#include "Interface.h"

#include <optional>

namespace Simulation::NVENC {

/// Empty for a capability that the encoder has never heard of.
std::optional<int> GetCapability(NV_ENC_CAPS capability);

bool OffersH264();

/// Refuses any codec that is not on offer.
void CheckCodec(const GUID& codec);

/// Every preset gives this: variable bit rate, no B-pictures, parameter sets at the start only.
NV_ENC_CONFIG GetPreset(const GUID& preset);

/// A set-up that has been checked, with its own copy of all that the client pointed to.
struct Configuration
{
    explicit Configuration(const NV_ENC_INITIALIZE_PARAMS& parameters);

    /// Refuses what a reconfiguration cannot change.
    void CheckChangeFrom(const Configuration& current) const;

    const NV_ENC_CONFIG_H264& H264() const { return mConfig.encodeCodecConfig.h264Config; }
    int BPictures() const { return mConfig.frameIntervalP > 1 ? mConfig.frameIntervalP - 1 : 0; }

    /// The distance between IDR pictures.
    uint32_t IDRPeriod() const;

    NV_ENC_INITIALIZE_PARAMS mParameters;
    NV_ENC_CONFIG mConfig;
};

} // namespace Simulation::NVENC
