/*
 * Makes an OpenGL context without a window through an EGL library that is loaded at run time.
 * EGL() fills one table of entry points, and the functions that need EGL start from it, so a
 * missing or incomplete library turns them into no-ops with empty results. Creation picks a
 * display, makes a context on it and leaves that current; the vendor query and the release then
 * work on whatever the calling thread has current.
 */
#include "Device/OffscreenGL.h"

#include <CL/cl_gl.h>
#include <moxcore/DynamicLibrary.h>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

// The list is expanded twice, for the fields of EGLDriver and for their lookup, so a function
// added here is both declared and resolved.
#define ZV_EGL_ENTRY_POINTS(X)                                                                                         \
    X(eglBindAPI)                                                                                                      \
    X(eglCreateContext)                                                                                                \
    X(eglDestroyContext)                                                                                               \
    X(eglGetCurrentDisplay)                                                                                            \
    X(eglGetDisplay)                                                                                                   \
    X(eglGetPlatformDisplay)                                                                                           \
    X(eglGetProcAddress)                                                                                               \
    X(eglInitialize)                                                                                                   \
    X(eglMakeCurrent)                                                                                                  \
    X(eglQueryAPI)

namespace ZV {
namespace {

constexpr unsigned kGLVendor = 0x1f00;

struct EGLDriver
{
// Takes each pointer's type from the EGL header, which needs the declaration alone and no link to
// the library.
#define ZV_ENTRY(name) decltype(&::name) name;
    ZV_EGL_ENTRY_POINTS(ZV_ENTRY)
#undef ZV_ENTRY
    bool mIsComplete;
};

/// Null when EGL is not installed.
const EGLDriver* EGL()
{
    // Runs once, on the first call from any thread. A failed load is kept as well and not tried
    // again.
    static const EGLDriver driver = [] {
        moxcore::utility::DynamicLibrary library("libEGL.so.1");
        // The pointers in the table outlive this local object, so the library must stay in the
        // process.
        library.KeepLoaded();
        EGLDriver table{};
        table.mIsComplete = true;
// One missing name marks the whole table incomplete. An EGL older than 1.5, which lacks
// eglGetPlatformDisplay, therefore counts as not installed.
#define ZV_RESOLVE(name)                                                                                               \
    table.name = library.Find<decltype(table.name)>(#name);                                                            \
    table.mIsComplete = table.mIsComplete && table.name;
        ZV_EGL_ENTRY_POINTS(ZV_RESOLVE)
#undef ZV_RESOLVE
        return table;
    }();
    return driver.mIsComplete ? &driver : nullptr;
}

/// A display is shared by the whole process, the host included, so it is never terminated here.
EGLDisplay OpenDisplay(const EGLDriver& egl, bool sharesWithHost)
{
    // Contexts share objects only within one display.
    if (EGLDisplay current = sharesWithHost ? egl.eglGetCurrentDisplay() : EGL_NO_DISPLAY)
        return current;
    // The surfaceless platform needs no window system, so it comes first; the default display is
    // the fallback when it is absent or fails to initialize.
    EGLDisplay display = egl.eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display && egl.eglInitialize(display, nullptr, nullptr))
        return display;
    display = egl.eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return display && egl.eglInitialize(display, nullptr, nullptr) ? display : EGL_NO_DISPLAY;
}

} // namespace

const intptr_t kOpenCLDeviceContextProperty = CL_EGL_DISPLAY_KHR;

OpenGLHandles CreateOffscreenOpenGLContext(void* hostContext)
{
    const EGLDriver* egl = EGL();
    EGLDisplay display = egl ? OpenDisplay(*egl, hostContext != nullptr) : EGL_NO_DISPLAY;
    if (!display)
        return {};

    // The bound API is state of the calling thread, which may belong to the host. It decides what
    // kind of context eglCreateContext makes, so it is switched for the creation and put back
    // below.
    const EGLenum hostAPI = egl->eglQueryAPI();
    egl->eglBindAPI(EGL_OPENGL_API);
    // No config is given, since the context never draws to a surface of its own.
    EGLContext context = egl->eglCreateContext(display, EGL_NO_CONFIG_KHR, hostContext, nullptr);
    // A host context that refuses to share still leaves a usable context, but one without the
    // host's objects; the returned handles do not tell the two cases apart.
    if (!context && hostContext)
        context = egl->eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context)
        egl->eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    egl->eglBindAPI(hostAPI);
    return context ? OpenGLHandles{context, display} : OpenGLHandles{};
}

void DestroyOffscreenOpenGLContext(const OpenGLHandles& handles)
{
    // A non-null context can only have come from a complete table, so EGL() is not null here. EGL
    // puts off the destruction of a context that is still current on some thread until it no
    // longer is.
    if (handles.mContext)
        EGL()->eglDestroyContext(handles.mDeviceContext, handles.mContext);
}

void ReleaseCurrentOpenGLContext()
{
    const EGLDriver* egl = EGL();
    if (EGLDisplay display = egl ? egl->eglGetCurrentDisplay() : EGL_NO_DISPLAY)
        egl->eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::string GetOpenGLVendor()
{
    const EGLDriver* egl = EGL();
    if (!egl || !egl->eglGetCurrentDisplay())
        return {};
    // Looked up through EGL, so that the library needs no link to OpenGL itself.
    const auto getString = reinterpret_cast<const char* (*)(unsigned)>(egl->eglGetProcAddress("glGetString"));
    const char* vendor = getString ? getString(kGLVendor) : nullptr;
    // A std::string must not be built from a null pointer.
    return vendor ? vendor : "";
}

/// The extension is WGL's, and EGL has no counterpart.
WGL_INTEL_cl_sharing_info FindIntelSharingEntryPoints(void*)
{
    return {};
}

} // namespace ZV
