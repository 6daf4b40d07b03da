#include "plugkit/app/ProgramWindows.h"

#include "canvas/platform/helpers/PlatformResources.h"
#include "plugkit/app/StandaloneResourceId.h"
#include "plugkit/app/Utf8Wrappers.h"

#include <algorithm>

namespace plugkit::app
{

namespace
{

/// The system dialog class, which message boxes are too.
constexpr ATOM kDialogClassAtom = 32770;

HICON ProgramIcon(int sizeMetric)
{
    auto* instance = static_cast<HINSTANCE>(canvas::platform::GetModuleInstance());
    const int size = GetSystemMetrics(sizeMetric);
    // Shared: loaded once per size and kept by the system for the process.
    return static_cast<HICON>(LoadImageW(instance ? instance : GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(IDI_APP_ICON),
                                         IMAGE_ICON,
                                         size,
                                         size,
                                         LR_SHARED));
}

/// The message box being shown on this thread: the hook places it on its first activation.
struct PendingMessageBox
{
    HWND owner = nullptr;
    HHOOK hook = nullptr;
    bool placed = false;
};
thread_local PendingMessageBox* tPendingBox = nullptr;

LRESULT CALLBACK PlaceMessageBox(int code, WPARAM wParam, LPARAM lParam)
{
    PendingMessageBox* pending = tPendingBox;
    if (code == HCBT_ACTIVATE && pending && !pending->placed)
    {
        HWND box = reinterpret_cast<HWND>(wParam);
        if (static_cast<ATOM>(GetClassLongPtrW(box, GCW_ATOM)) == kDialogClassAtom &&
            GetWindow(box, GW_OWNER) == pending->owner)
        {
            pending->placed = true;
            SetProgramIcon(box);
            CentreOverOwner(box, pending->owner);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void SetProgramIcon(HWND window)
{
    if (HICON big = ProgramIcon(SM_CXICON))
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = ProgramIcon(SM_CXSMICON))
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void CentreOverOwner(HWND dialog, HWND owner)
{
    RECT box = {};
    RECT over = {};
    if (!owner || !GetWindowRect(dialog, &box) || !GetWindowRect(owner, &over))
        return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const LONG width = box.right - box.left;
    const LONG height = box.bottom - box.top;
    const LONG x = over.left + (over.right - over.left - width) / 2;
    const LONG y = over.top + (over.bottom - over.top - height) / 2;
    SetWindowPos(dialog,
                 nullptr,
                 std::max(work.left, std::min(x, work.right - width)),
                 std::max(work.top, std::min(y, work.bottom - height)),
                 0,
                 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int ShowProgramMessage(HWND owner, const char* text, const char* title, UINT type)
{
    // A message box places itself before it shows; the thread's hook moves it on its first
    // activation, before it is drawn.
    PendingMessageBox pending;
    pending.owner = owner;
    PendingMessageBox* outer = tPendingBox;
    tPendingBox = &pending;
    pending.hook = SetWindowsHookExW(WH_CBT, &PlaceMessageBox, nullptr, GetCurrentThreadId());
    const int result = MessageBoxUtf8(owner, text, title, type);
    if (pending.hook)
        UnhookWindowsHookEx(pending.hook);
    tPendingBox = outer;
    return result;
}

UINT ShowRunningProgramMessage()
{
    static const UINT sMessage = RegisterWindowMessageW(L"plugkit.ShowRunningProgram");
    return sMessage;
}

void BringProgramForward(HWND window)
{
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    HWND active = GetLastActivePopup(window);
    SetForegroundWindow(active);
    // Activation alone leaves the stacking order to the window manager, which may not raise it.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (active != window)
        SetWindowPos(active, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace plugkit::app
