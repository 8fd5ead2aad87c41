// The adapter to RED's kit, loaded at run time.
#pragma once

#include "Zuraver/RedAdapter.h"
#include "Zuraver/Types.h"

namespace ZV {

// Both do nothing where there is no adapter. The caller holds the initialisation lock.
void InitializeRedSdk();
void FinalizeRedSdk();

/// Null outside those two calls, and when there is no adapter or it has no complete table for the framework.
const RedSdkTable* FindRedSdkTable(DeviceFramework framework);

} // namespace ZV
