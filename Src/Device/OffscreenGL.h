// The OpenGL side of a device: EGL on Linux, WGL on Windows. Where OpenGL is missing, nothing fails; handles stay null.
#pragma once

#include "Zuraver/Device.h"

#include <cstdint>
#include <string>

namespace ZV {

struct OpenGLHandles
{
    void* mContext = nullptr;       ///< An EGLContext or an HGLRC.
    void* mDeviceContext = nullptr; ///< An EGLDisplay or an HDC.
    void* mWindow = nullptr;        ///< The hidden window that WGL needs.
};

/// The property under which OpenCL takes OpenGLHandles::mDeviceContext.
extern const intptr_t kOpenCLDeviceContextProperty;

/// Makes a context that shares its objects with `hostContext`, unless that is null, and leaves it current.
OpenGLHandles CreateOffscreenOpenGLContext(void* hostContext);
void DestroyOffscreenOpenGLContext(const OpenGLHandles& handles);

/// Leaves the calling thread without a current context.
void ReleaseCurrentOpenGLContext();

/// The vendor of the current context; empty without one.
std::string GetOpenGLVendor();

/// The record stays invalid unless the current context has the extension.
WGL_INTEL_cl_sharing_info FindIntelSharingEntryPoints(void* deviceContext);

} // namespace ZV
