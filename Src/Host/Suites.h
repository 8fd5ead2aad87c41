// Offering the plug-in suites to the host. Withdrawing one that was not offered does nothing.
#pragma once

namespace ZV {

void RegisterDeviceSuites();
void UnregisterDeviceSuites();

void RegisterImageProcessingSuite();
void UnregisterImageProcessingSuite();

} // namespace ZV
