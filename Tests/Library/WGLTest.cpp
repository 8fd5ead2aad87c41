/*
 * Checks the offscreen OpenGL window and context that the library makes on Windows, next to a host
 * that has its own. The fixture compiles a display list in the host's context, and the tests ask
 * whether that list is visible to tell whether two contexts share objects. They also check what
 * remains after the library stops.
 */
#include "Fixtures.h"

#include <windows.h>

#include <GL/gl.h>

#include <thread>

namespace ZV::Testing {
namespace {

HDC DeviceContextOf(const DevicePtr& device)
{
    return static_cast<HDC>(device->GetOffscreenOpenGLDeviceHandle());
}

HGLRC ContextOf(const DevicePtr& device)
{
    return static_cast<HGLRC>(device->GetOffscreenOpenGLContextHandle());
}

class WGL : public LibraryTest
{
protected:
    /// A host's window and context, in which it has made a display list.
    void SetUp() override
    {
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof(format);
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
        // The pixel format has to be set before wglCreateContext, which fails on a device context
        // without one.
        SetPixelFormat(mHostDC, ChoosePixelFormat(mHostDC, &format), &format);
        mHostContext = wglCreateContext(mHostDC);
        ASSERT_TRUE(wglMakeCurrent(mHostDC, mHostContext)) << "There is no OpenGL.";
        // An empty list is enough for glIsList to report the name as taken.
        glNewList(kHostList, GL_COMPILE);
        glEndList();
    }

    ~WGL() override
    {
        wglDeleteContext(mHostContext);
        DestroyWindow(mHostWindow);
    }

    static constexpr GLuint kHostList = 7;
    // Members are initialized in the order of declaration, so the window must stay above the
    // device context taken from it.
    const HWND mHostWindow = CreateWindowW(L"Static", nullptr, 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    const HDC mHostDC = GetDC(mHostWindow);
    HGLRC mHostContext = nullptr;
};

TEST_F(WGL, EachStartMakesAHiddenWindowOfANewClassAndTerminateDestroysIt)
{
    // No OpenGL here has the extension.
    SetSetting("XK.disable_WGL_INTEL_cl_sharing", "false");
    std::string previousClass;
    for (int start = 0; start < 2; ++start) {
        const DevicePtr device = Start();
        // SetUp left the host's context current on this thread, so this shows that it no longer is
        // after the start.
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        const HWND window = WindowFromDC(DeviceContextOf(device));
        char name[32] = {};
        GetClassNameA(window, name, sizeof(name));
        EXPECT_TRUE(std::string_view(name).starts_with("Offscreen")) << name;
        // Stores the new name and compares the old one with it, so the second pass shows that the
        // class has changed.
        EXPECT_NE(std::exchange(previousClass, name), name);
        EXPECT_NE(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "It is not message-only.";

        const HGLRC context = ContextOf(device);
        ASSERT_TRUE(wglMakeCurrent(DeviceContextOf(device), context));
        EXPECT_FALSE(glIsList(kHostList));
        EXPECT_FALSE(device->GetWGL_INTEL_cl_sharing_info_OffscreenGL().mValid);
        wglMakeCurrent(nullptr, nullptr);

        Stop();
        EXPECT_FALSE(IsWindow(window));
        // Deleting a context a second time fails, so false means that Stop has already deleted it.
        EXPECT_FALSE(wglDeleteContext(context));
    }
}

TEST_F(WGL, SharesTheHostsListsOrUsesItsContext)
{
    // Without a device context the library makes its own context, which shares the host's lists.
    // With one it uses the host's context itself.
    for (const HDC hostDC : {HDC{}, mHostDC}) {
        Initialize(true, true, false, false, mHostContext, hostDC);
        const DevicePtr device = GetDevice(0);
        EXPECT_EQ(ContextOf(device) == mHostContext, hostDC != nullptr);
        EXPECT_TRUE(wglMakeCurrent(DeviceContextOf(device), ContextOf(device)));
        EXPECT_TRUE(glIsList(kHostList));
        wglMakeCurrent(nullptr, nullptr);
        Terminate();

        // The host's context and list must outlive Terminate, also when the library was using that
        // very context.
        ASSERT_TRUE(wglMakeCurrent(mHostDC, mHostContext));
        EXPECT_TRUE(glIsList(kHostList));
    }
}

TEST_F(WGL, TheWindowGoesWhenAnotherThreadTerminates)
{
    const HWND window = WindowFromDC(DeviceContextOf(Start()));
    ASSERT_TRUE(IsWindow(window));
    // Windows lets only the thread that created a window destroy it, so the window may remain
    // until this thread handles its messages below.
    std::thread([this] { Stop(); }).join();
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
        DispatchMessageW(&message);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
} // namespace ZV::Testing
