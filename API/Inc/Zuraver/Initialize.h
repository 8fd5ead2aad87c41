// Starting and stopping the library.
#pragma once

#include "Zuraver/Export.h"

namespace ZV {

/// Starts the library: lists the devices of the frameworks asked for, and gives a context to each that meets the
/// requirements. A missing or failing driver only leaves its devices out. Calls are counted, and only the first does
/// the work. Safe from any thread.
///
/// In `hostMode` the plug-in suites are registered, and devices load their kernels in the background while idle.
/// `hostGLContext` and `hostDC` are the host's OpenGL context and device context (on Linux an EGLContext and an
/// EGLDisplay) for the first device of each framework to share with; either may be null. Setting a device up leaves no
/// OpenGL context current on the calling thread, not even the host's own. `reserved` has no effect.
ZV_API void Initialize(bool useCUDA, bool useOpenCL, bool reserved, bool hostMode, void* hostGLContext, void* hostDC);

/// Answers one Initialize, and does nothing when none is outstanding. The last call waits for the work in flight, takes
/// every context down and ends the library's threads. The caller may hold a device's exclusive access, but not a
/// shared reservation. Devices, frames and events that the host still holds stay safe to query and to release.
///
/// A process may exit without it, but the library may be unloaded only after it. On Windows neither function may be
/// called from DllMain or from a DLL's static constructors and destructors, where no thread can be waited for.
ZV_API void Terminate();

} // namespace ZV
