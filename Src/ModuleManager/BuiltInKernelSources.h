#pragma once

namespace ZV {

class OpenCLModuleSources;

/// Provides the OpenCL text of the library's own kernels. The build generates its definition.
void AddBuiltInKernelSources(OpenCLModuleSources& sources);

} // namespace ZV
