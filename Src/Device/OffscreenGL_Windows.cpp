#include "Device/OffscreenGL.h"

#include <windows.h>

#include <CL/cl_gl.h>
#include <GL/gl.h>

#include <atomic>
#include <cstring>

namespace ZV {
namespace {

constexpr BYTE kColorBits = 24;

std::atomic<uint32_t> gWindowClassCount;

/// A message-only window, which is never shown. Its class stays registered, and holds nothing of this library.
HWND CreateOffscreenWindow()
{
    const std::wstring className = L"Offscreen" + std::to_wstring(++gWindowClassCount);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = className.c_str();
    RegisterClassW(&windowClass);
    // By name: once the library has been loaded anew, the class is there already and registering it gives no atom.
    return CreateWindowExW(0, className.c_str(), nullptr, WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 1, 1,
                           HWND_MESSAGE, nullptr, nullptr, nullptr);
}

void SetOffscreenPixelFormat(HDC deviceContext)
{
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = kColorBits;
    SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &format), &format);
}

void* FindExtensionFunction(const char* name)
{
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

} // namespace

const intptr_t kOpenCLDeviceContextProperty = CL_WGL_HDC_KHR;

OpenGLHandles CreateOffscreenOpenGLContext(void* hostContext)
{
    const HWND window = CreateOffscreenWindow();
    // Without a window, the device context would be that of the whole screen.
    const HDC deviceContext = window ? GetDC(window) : nullptr;
    if (!deviceContext)
        return {nullptr, nullptr, window};

    SetOffscreenPixelFormat(deviceContext);
    const HGLRC context = wglCreateContext(deviceContext);
    if (context) {
        // The second context must have no objects yet, so once the host has made some it can only come first.
        if (const auto host = static_cast<HGLRC>(hostContext); host && !wglShareLists(context, host))
            wglShareLists(host, context);
        wglMakeCurrent(deviceContext, context);
    }
    return {context, deviceContext, window};
}

void DestroyOffscreenOpenGLContext(const OpenGLHandles& handles)
{
    const auto window = static_cast<HWND>(handles.mWindow);
    if (handles.mContext)
        wglDeleteContext(static_cast<HGLRC>(handles.mContext));
    if (handles.mDeviceContext)
        ReleaseDC(window, static_cast<HDC>(handles.mDeviceContext));
    // Only the thread that made a window can destroy it. Any other leaves it to that thread's message loop, or its end.
    if (window && !DestroyWindow(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
}

void ReleaseCurrentOpenGLContext()
{
    wglMakeCurrent(nullptr, nullptr);
}

std::string GetOpenGLVendor()
{
    const GLubyte* vendor = wglGetCurrentContext() ? glGetString(GL_VENDOR) : nullptr;
    return vendor ? reinterpret_cast<const char*>(vendor) : "";
}

WGL_INTEL_cl_sharing_info FindIntelSharingEntryPoints(void* deviceContext)
{
    const auto getExtensions =
        reinterpret_cast<const char*(WINAPI*)(HDC)>(FindExtensionFunction("wglGetExtensionsStringARB"));
    const char* extensions = getExtensions ? getExtensions(static_cast<HDC>(deviceContext)) : nullptr;
    if (!extensions || !std::strstr(extensions, "WGL_INTEL_cl_sharing"))
        return {};

    WGL_INTEL_cl_sharing_info info;
    info.mTexture2DFromCLImage = FindExtensionFunction("wglTexture2DFromCLImageINTEL");
    info.mAcquireCLObjects = FindExtensionFunction("wglAcquireCLObjectsINTEL");
    info.mReleaseCLObjects = FindExtensionFunction("wglReleaseCLObjectsINTEL");
    info.mValid = info.mTexture2DFromCLImage && info.mAcquireCLObjects && info.mReleaseCLObjects;
    return info;
}

} // namespace ZV
