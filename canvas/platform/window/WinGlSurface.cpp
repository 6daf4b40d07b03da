/*
 * Gives the editor window an OpenGL context and two ways to show each frame: swapping buffers on
 * the window itself, or drawing into a hidden, disabled child "sink" window and copying the
 * finished pixels to the editor window through GDI. Create picks the target, sets a 32-bit
 * double-buffered pixel format on it and makes the context. Activate makes that context current
 * and remembers the host's; Deactivate puts the host's back, so drawing belongs between the two,
 * and Present does nothing unless active. The sink's window class is registered by the first sink
 * and counted across surfaces in gSinkClassUsers, then unregistered when the count drops to zero.
 * ChoosePresentMode lets an environment variable force either mode, and otherwise uses GDI under
 * Wine.
 */
#include "canvas/platform/window/WinGlSurface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plugkit::canvas::platform
{
namespace
{

constexpr GLenum kGlBgra = 0x80E1; // GL 1.2, read through the 1.1 entry point
constexpr const wchar_t* kSinkClass = L"PluginGlSinkClass";
// Counts the sinks that have claimed the class, not the surfaces.
int gSinkClassUsers = 0; // UI thread only, like the editor window's class

} // namespace

// Finds the module that holds this function's code, so the class is registered to it; the module's
// reference count is left unchanged.
HINSTANCE OwnModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule),
                       &module);
    return module;
}

bool WindowsEightOrLater()
{
    // Major and minor are compared as a pair, so 6.2, 6.3 and 10.0 pass, and 6.1 does not.
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = 6;
    info.dwMinorVersion = 2;
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // The test is whether this ntdll exports wine_get_version.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

PresentMode ChoosePresentMode(const char* variable)
{
    char value[16] = {};
    const DWORD length = variable != nullptr && variable[0] != 0
                             ? GetEnvironmentVariableA(variable, value, sizeof value)
                             : 0;
    // Only "gdi" or "swap", in any letter case, force a mode. An unset, empty, unknown or too-long
    // value (16 characters or more does not fit) falls back to the Wine check.
    if (length > 0 && length < sizeof value)
    {
        if (_stricmp(value, "gdi") == 0)
            return PresentMode::Gdi;
        if (_stricmp(value, "swap") == 0)
            return PresentMode::SwapBuffers;
    }
    return RunningUnderWine() ? PresentMode::Gdi : PresentMode::SwapBuffers;
}

int WinGlSurface::SinkClassUsers()
{
    return gSinkClassUsers;
}

bool WinGlSurface::CreateSink()
{
    HINSTANCE instance = OwnModule();
    // Each call counts one user, even when window creation then fails; DestroySink takes that
    // count back.
    if (gSinkClassUsers++ == 0)
    {
        WNDCLASSW wc = {};
        // CS_OWNDC gives each sink a DC of its own, so the DC taken in Create keeps its pixel
        // format.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW; // user32's own: safe after our module is unloaded
        wc.hInstance = instance;
        wc.lpszClassName = kSinkClass;
        RegisterClassW(&wc);
    }
    RECT client;
    GetClientRect(mWindow, &client);
    mSink = CreateWindowExW(0,
                            kSinkClass,
                            L"",
                            WS_CHILD | WS_DISABLED,
                            0,
                            0,
                            client.right,
                            client.bottom,
                            mWindow,
                            nullptr,
                            instance,
                            nullptr);
    if (mSink == nullptr)
    {
        DestroySink();
        return false;
    }
    return true;
}

void WinGlSurface::DestroySink()
{
    if (mSink != nullptr)
    {
        DestroyWindow(mSink);
        mSink = nullptr;
    }
    if (gSinkClassUsers > 0 && --gSinkClassUsers == 0)
        UnregisterClassW(kSinkClass, OwnModule());
}

bool WinGlSurface::Create(HWND window, PresentMode mode)
{
    // Any earlier context, DC and sink are released first, so Create can be called again.
    Destroy();
    if (window == nullptr)
        return false;
    mWindow = window;
    mMode = mode;
    if (mode == PresentMode::Gdi && !CreateSink())
    {
        mWindow = nullptr;
        return false;
    }
    // GDI mode renders into the sink, and swap mode into the window itself.
    HWND target = mSink != nullptr ? mSink : window;
    HDC dc = ::GetDC(target);

    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = dc != nullptr ? ChoosePixelFormat(dc, &pfd) : 0;
    HGLRC context = nullptr;
    if (format != 0 && SetPixelFormat(dc, format, &pfd))
        context = wglCreateContext(dc);
    // Every failure releases the DC and the sink and leaves mWindow null, so the surface is empty.
    if (context == nullptr)
    {
        if (dc != nullptr)
            ReleaseDC(target, dc);
        DestroySink();
        mWindow = nullptr;
        return false;
    }
    mDC = dc;
    mContext = context;
    return true;
}

void WinGlSurface::FollowWindowSize()
{
    // Only a sink is resized; in swap mode the window's own buffers already follow its size.
    if (mSink == nullptr)
        return;
    RECT client;
    GetClientRect(mWindow, &client);
    SetWindowPos(mSink,
                 nullptr,
                 0,
                 0,
                 client.right,
                 client.bottom,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void WinGlSurface::Destroy()
{
    if (mContext != nullptr)
    {
        // The host's context is restored before this one is deleted.
        if (mActive || mHostReleased)
            Deactivate();
        if (wglGetCurrentContext() == mContext)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(mContext);
        mContext = nullptr;
    }
    if (mDC != nullptr)
    {
        // The DC is released to the window it came from, so this has to run before DestroySink
        // clears mSink.
        ReleaseDC(mSink != nullptr ? mSink : mWindow, mDC);
        mDC = nullptr;
    }
    if (mSink != nullptr)
        DestroySink();
    mWindow = nullptr;
    std::free(mPixels);
    mPixels = nullptr;
    mPixelBytes = 0;
}

bool WinGlSurface::Activate()
{
    // Calling again while active just returns true. After a failed switch, mHostReleased makes
    // every later call return false until Deactivate clears it.
    if (mContext == nullptr || mActive || mHostReleased)
        return mActive;
    HDC previousDC = wglGetCurrentDC();
    HGLRC previousContext = wglGetCurrentContext();
    mPreviousDC = previousDC;
    mPreviousContext = previousContext;
    if (wglMakeCurrent(mDC, mContext))
    {
        mActive = true;
        return true;
    }
    // When the switch fails and the host had a context, no context is left current; Deactivate
    // tries to restore the host's later.
    if (previousContext != nullptr)
        wglMakeCurrent(nullptr, nullptr);
    mHostReleased = true;
    return false;
}

void WinGlSurface::Deactivate()
{
    // This also runs after a failed Activate, so the host's context is restored in that case too.
    if (!mActive && !mHostReleased)
        return;
    mActive = false;
    mHostReleased = false;
    // The host's context goes back as it was; with none, none stays current.
    if (mPreviousContext == nullptr || !wglMakeCurrent(mPreviousDC, mPreviousContext))
        wglMakeCurrent(nullptr, nullptr);
    mPreviousDC = nullptr;
    mPreviousContext = nullptr;
}

void WinGlSurface::Present(const RECT& rect, int frameWidth, int frameHeight)
{
    if (!mActive)
        return;
    // SwapBuffers shows the whole back buffer; rect matters only in GDI mode.
    if (mMode == PresentMode::SwapBuffers)
    {
        SwapBuffers(mDC);
        return;
    }

    // The frame's size, not the sink's: under Wine a window's GL buffers take its new size only
    // when they are swapped, and the sink never is.
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min<LONG>(rect.right, frameWidth);
    const LONG bottom = std::min<LONG>(rect.bottom, frameHeight);
    if (right <= left || bottom <= top)
        return;
    const int width = static_cast<int>(right - left);
    const int height = static_cast<int>(bottom - top);
    // Four bytes per pixel with 4-byte row alignment means rows carry no padding. The buffer only
    // grows, and keeps its size from frame to frame.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (bytes > mPixelBytes)
    {
        void* grown = std::realloc(mPixels, bytes);
        // When realloc fails, the old buffer stays and this frame is skipped.
        if (grown == nullptr)
            return;
        mPixels = grown;
        mPixelBytes = bytes;
    }

    // GL rows run bottom up, as a bottom-up device-independent bitmap's do.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL rows are counted from the bottom, so the read starts at frameHeight − bottom: a rectangle
    // reaching the bottom of a 180-high frame starts at row 0.
    glReadPixels(left,
                 static_cast<GLint>(frameHeight - bottom),
                 width,
                 height,
                 kGlBgra,
                 GL_UNSIGNED_BYTE,
                 mPixels);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height marks the bitmap as bottom-up, which matches the row order glReadPixels
    // wrote.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC windowDC = ::GetDC(mWindow);
    // The pixels land at left,top in the window, and all height rows are copied, starting from the
    // bitmap's first row.
    SetDIBitsToDevice(windowDC,
                      static_cast<int>(left),
                      static_cast<int>(top),
                      static_cast<DWORD>(width),
                      static_cast<DWORD>(height),
                      0,
                      0,
                      0,
                      static_cast<UINT>(height),
                      mPixels,
                      &info,
                      DIB_RGB_COLORS);
    ReleaseDC(mWindow, windowDC);
}

} // namespace plugkit::canvas::platform
