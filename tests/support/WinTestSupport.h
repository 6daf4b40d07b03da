// Windows test helpers: a visible top-level window to host what is tested, and a message pump.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace plugkit::canvas::platform::test
{

/// Dispatches this thread's messages (translated, as a message loop would) until `done`
/// returns true or `timeoutMs` passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
    return true;
}

inline void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

/// A visible top-level window of `width` x `height` client pixels at (x, y), whose procedure
/// (when given) sees every message first; destroyed with the object. Under Wine without a
/// window manager destroying a top-level window takes two seconds, so tests share one
/// (`SharedHost`) where they can.
class HostWindow
{
public:
    using Handler = std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)>;

    HostWindow(int x, int y, int width, int height, Handler handler = nullptr)
        : mHandler(std::move(handler))
    {
        static const wchar_t* kClass = L"LumenfallTestHost";
        static bool registered = false;
        if (!registered)
        {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &HostWindow::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kClass;
            wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255)); // the host's blue
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
            registered = RegisterClassW(&wc) != 0;
        }
        RECT r = {0, 0, width, height};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        // Top-most, so windows of tests running beside this one never cover what a screen
        // capture reads.
        mWindow = CreateWindowExW(WS_EX_TOPMOST,
                                  kClass,
                                  L"Host",
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                  x,
                                  y,
                                  r.right - r.left,
                                  r.bottom - r.top,
                                  nullptr,
                                  nullptr,
                                  GetModuleHandleW(nullptr),
                                  this);
        SetForegroundWindow(mWindow);
        PumpFor(50);
    }
    ~HostWindow()
    {
        if (mWindow != nullptr)
            DestroyWindow(mWindow);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Get() const { return mWindow; }
    void SetHandler(Handler handler) { mHandler = std::move(handler); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_NCCREATE)
        {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(
                window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        LRESULT result = 0;
        if (self != nullptr && self->mHandler && self->mHandler(msg, wParam, lParam, result))
            return result;
        return DefWindowProcW(window, msg, wParam, lParam);
    }

    HWND mWindow = nullptr;
    Handler mHandler;
};

/// Runs the Unix shell command `command` (a Unix program Wine starts), which must write its
/// result to the file it is given as `$out`, and returns that file's bytes; empty when the
/// command failed or wrote nothing within 20 s.
inline std::vector<unsigned char> RunUnixCommand(const std::string& command)
{
    // Wine signals a Unix process's handle at once, so its end is seen by the file it renames
    // into place last.
    static int serial = 0;
    const std::string name = "/tmp/lumenfall-unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial);
    const std::string line = "/bin/sh -c \"out=" + name + ".part; " + command + " && mv " + name +
                             ".part " + name + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    std::vector<unsigned char> bytes;
    if (!CreateProcessA(
            nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return bytes;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    FILE* file = nullptr;
    for (int i = 0; i < 2000 && file == nullptr; ++i)
    {
        file = std::fopen(name.c_str(), "rb");
        if (file == nullptr)
            Sleep(10);
    }
    if (file != nullptr)
    {
        unsigned char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        std::remove(name.c_str());
    }
    return bytes;
}

/// What a user sees on the X screen: `width` x `height` pixels at screen (x, y) captured at the
/// X level (ImageMagick's import), as RGB bytes; also written as `pngPath` (a Unix path) when
/// given. Empty when the capture failed.
inline std::vector<unsigned char>
CaptureScreen(int x, int y, int width, int height, const std::string& pngPath = "")
{
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(x) + "+" + std::to_string(y);
    std::string command =
        "/usr/bin/import -window root -crop " + crop + " +repage -depth 8 rgb:$out";
    if (!pngPath.empty())
        command =
            "/usr/bin/import -window root -crop " + crop + " +repage " + pngPath + "; " + command;
    std::vector<unsigned char> pixels = RunUnixCommand(command);
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        pixels.clear();
    return pixels;
}

/// An RGB picture, top row first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool Empty() const { return rgb.empty(); }
    const unsigned char* At(int x, int y) const
    {
        return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    3];
    }
};

/// The picture of the OpenGL window that Wine keeps off the screen for a GL child window of
/// `width` x `height` pixels (the only one of that size), read at the X level: what a swapped
/// GL window shows where the system composes it. Wine places it one pixel above and left of the
/// screen, so its top row and left column are cut.
inline Picture CaptureGlWindow(int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Wine's GL windows are the ones without a name and a class; without one an empty file ends
    // the wait at once. No double quotes: the command is one quoted argument of the Windows
    // command line.
    const std::vector<unsigned char> ppm = RunUnixCommand(
        "id=$(xwininfo -root -tree | sed -n 's/^ *\\(0x[0-9a-f]*\\) (has no name): ()  *" + size +
        "+0+0 .*/\\1/p' | tail -1); /usr/bin/import -window $id -depth 8 ppm:$out || : >$out");
    // The header, "P6 width height 255" and one blank, then the rows.
    const std::string head(ppm.begin(), ppm.begin() + std::min<std::ptrdiff_t>(ppm.size(), 32));
    int w = 0;
    int h = 0;
    int max = 0;
    int used = 0;
    Picture picture;
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255 ||
        w <= 0 || h <= 0)
        return picture;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    if (ppm.size() != static_cast<size_t>(used) + 1 + bytes)
        return picture;
    picture.width = w;
    picture.height = h;
    picture.rgb.assign(ppm.begin() + used + 1, ppm.end());
    return picture;
}

/// The pointer moved to screen (x, y) by SendInput, as a real mouse moves it; then this thread's
/// messages for 60 ms.
inline void SendPointerMove(int x, int y)
{
    // Absolute input is normalised to 0..65535 over the screen; round up so that the pixel
    // reached is (x, y) itself.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = (x * 65536 + width - 1) / width;
    in.mi.dy = (y * 65536 + height - 1) / height;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    PumpFor(60);
}

/// A mouse button pressed or released by SendInput (MOUSEEVENTF_LEFTDOWN, ...); then this
/// thread's messages for 60 ms.
inline void SendButton(DWORD flag)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flag;
    SendInput(1, &in, sizeof in);
    PumpFor(60);
}

/// The screen rectangle of `window`'s client area.
inline RECT ClientOnScreen(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

/// The process's host window, 400 x 300 away from the screen's corner, where other tests' windows
/// open; no handler is set on each call.
inline HostWindow& SharedHost()
{
    static HostWindow* host = new HostWindow(1400, 600, 400, 300); // lives until exit
    host->SetHandler(nullptr);
    SetForegroundWindow(host->Get());
    SetFocus(host->Get());
    return *host;
}

} // namespace plugkit::canvas::platform::test
