#include "Drivers/LibraryNames.h"

namespace ZV {

const char* const kOpenCLLibraryName = "OpenCL.dll";
const char* const kCUDALibraryName = "nvcuda.dll";
const char* const kNVCUVIDLibraryName = "nvcuvid.dll";
const char* const kNVENCLibraryName = "nvEncodeAPI64.dll";

} // namespace ZV
