#include "Drivers/LibraryNames.h"

namespace ZV {

const char* const kOpenCLLibraryName = "OpenCL.dll";
const char* const kCUDALibraryName = "nvcuda.dll";
const char* const kNVCUVIDLibraryName = "nvcuvid.dll";
const char* const kNVENCLibraryName = "nvEncodeAPI64.dll";
const char* const kCUDARuntimeLibraryName = "cudart64_80.dll";
const char* const kRedAdapterLibraryName = "ZuraverRED.dll";

} // namespace ZV
