// The file names of the libraries that are loaded at run time, which differ from system to system.
#pragma once

namespace ZV {

extern const char* const kOpenCLLibraryName;
extern const char* const kCUDALibraryName;
extern const char* const kNVCUVIDLibraryName;
extern const char* const kNVENCLibraryName;
extern const char* const kCUDARuntimeLibraryName;
extern const char* const kRedAdapterLibraryName;

} // namespace ZV
