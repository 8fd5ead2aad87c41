#include "Drivers/LibraryNames.h"

namespace ZV {

const char* const kOpenCLLibraryName = "libOpenCL.so.1";
const char* const kCUDALibraryName = "libcuda.so.1";
const char* const kNVCUVIDLibraryName = "libnvcuvid.so.1";
const char* const kNVENCLibraryName = "libnvidia-encode.so.1";
const char* const kCUDARuntimeLibraryName = "libcudart.so.8.0";
const char* const kRedAdapterLibraryName = "libZuraverRED.so.1";

} // namespace ZV
