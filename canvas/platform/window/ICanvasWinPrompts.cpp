// The native windows the editor window shows over itself: popup menus, the text entry and
// tooltips.
#include "canvas/platform/window/ICanvasWin.h"

#include "canvas/IControl.h"
#include "canvas/platform/helpers/TextConversion.h"
#include "canvas/platform/nanovg/WinFont.h"
#include "canvas/platform/window/NativeMenu.h"
#include "plugkit/HeapBuffer.h"
#include "plugkit/ICanvasEditorDelegate.h"

#include <commctrl.h>

#include <cstddef>
#include <string>

namespace plugkit::canvas::platform
{
namespace
{

/// The tool structure's size as common controls before version 6 know it (up to lParam): a
/// host without a version-6 activation context refuses the larger layout.
constexpr UINT kToolInfoBytes = offsetof(TTTOOLINFOW, lParam) + sizeof(TTTOOLINFOW::lParam);
#if defined(_WIN64)
// On 64-bit builds, the structure up to and including lParam takes 64 bytes; any other layout
// stops the build.
static_assert(kToolInfoBytes == 64);
#endif

/// The one tool: the whole editor window.
TTTOOLINFOW WholeWindowTool(HWND window)
{
    // Each tooltip message names the one tool by this window handle as its id, matching the
    // TTF_IDISHWND it was added with.
    TTTOOLINFOW info = {};
    info.cbSize = kToolInfoBytes;
    info.hwnd = window;
    info.uId = reinterpret_cast<UINT_PTR>(window);
    return info;
}

} // namespace

// ---- Native menus and text entry.

IPopupMenu*
ICanvasWin::CreatePlatformPopupMenu(IPopupMenu& menu, const IBounds& bounds, bool& isAsync)
{
    // Always false: the chosen item is returned from this call.
    isAsync = false;
    if (mWindow == nullptr)
        return nullptr;
    HideTooltip();
    const float scale = GetTotalScale();
    // The anchor is scaled to pixels and moved to screen coordinates before it is passed to
    // TrackNativePopupMenu.
    POINT p{static_cast<LONG>(scale * bounds.L), static_cast<LONG>(scale * bounds.B)};
    ClientToScreen(mWindow, &p);
    IPopupMenu* chosen = TrackNativePopupMenu(menu, mWindow, p);
    // After the menu closes, the whole editor area is redrawn. Width is truncated to int after
    // draw scaling and then multiplied by screen scale: 301 at draw scale 1.5 gives 451, and at
    // screen scale 2 that becomes 902.
    const RECT all{
        0,
        0,
        static_cast<LONG>(static_cast<int>(Width() * GetDrawScale()) * GetScreenScale()),
        static_cast<LONG>(static_cast<int>(Height() * GetDrawScale()) * GetScreenScale())};
    InvalidateRect(mWindow, &all, FALSE);
    return chosen;
}

void ICanvasWin::CreatePlatformTextEntry(
    int paramIdx, const ITextStyle& style, const IBounds& bounds, int length, const char* text)
{
    // Only one entry can be open; a request while one is open is ignored.
    if (mWindow == nullptr || mTextEntry.IsOpen())
        return;
    LOGFONTW font;
    const LOGFONTW* baseFont = nullptr;
    // When the style's font has a cached handle, its LOGFONTW becomes the base font; otherwise
    // baseFont stays null.
    if (HFONT cached = GetCachedFontHandle(style.font))
    {
        if (GetObjectW(cached, sizeof font, &font) == sizeof font)
            baseFont = &font;
    }
    const IParam* param = GetDelegate().GetParam(paramIdx);
    // -1 when the index names no parameter.
    const int paramType = param != nullptr ? static_cast<int>(param->Type()) : -1;
    HideTooltip();
    mTextEntry.SetMessageHook([this] { HideTooltip(); });
    mTextEntry.Open(
        mWindow, mInstance, bounds, GetTotalScale(), style, baseFont, paramType, length, text);
}

void ICanvasWin::CancelPlatformTextEntry()
{
    // Only the state changes; the next press in the editor ends the entry without committing it.
    if (mTextEntry.IsOpen())
        mTextEntry.SetState(TextEntryState::Cancel);
}

void ICanvasWin::DestroyTextEntry()
{
    mTextEntry.Destroy();
}

void ICanvasWin::EndTextEntry(bool commit)
{
    if (!mTextEntry.IsOpen())
        return;
    if (!commit)
    {
        DestroyTextEntry();
        ClearTextEntryOwner();
        return;
    }
    // The text is read before the control is destroyed. A cancel, by contrast, destroys the
    // control and clears the owner without setting any value.
    const std::string text = mTextEntry.ReadText();
    DestroyTextEntry();
    SetControlValueAfterTextEdit(text.c_str());
}

// ---- Tooltips.
//
// One tracking tool for the whole editor window: the editor decides when its tip shows (after
// the pointer rested on a control, WM_MOUSEHOVER) and where (under the control), and hides it
// as soon as the pointer leaves the control or the user acts on it.

void ICanvasWin::CreateTooltip()
{
    INITCOMMONCONTROLSEX init = {};
    init.dwSize = sizeof init;
    // ICC_BAR_CLASSES covers the tooltip class.
    init.dwICC = ICC_BAR_CLASSES;
    if (InitCommonControlsEx(&init))
    {
        mTooltip = CreateWindowExW(0,
                                   TOOLTIPS_CLASSW,
                                   nullptr,
                                   WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TTS_ALWAYSTIP |
                                       TTS_NOPREFIX,
                                   CW_USEDEFAULT,
                                   CW_USEDEFAULT,
                                   CW_USEDEFAULT,
                                   CW_USEDEFAULT,
                                   mWindow,
                                   nullptr,
                                   mInstance,
                                   nullptr);
    }
    if (mTooltip != nullptr)
    {
        // Topmost, so the tip shows above the host's windows; it is never activated.
        SetWindowPos(mTooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        TTTOOLINFOW info = WholeWindowTool(mWindow);
        // Tracking with an absolute position: the tip appears only on TTM_TRACKACTIVATE, at the
        // point TTM_TRACKPOSITION gives, never on the tooltip's own timing.
        info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
        info.lpszText = const_cast<LPWSTR>(L"");
        if (!SendMessageW(mTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)))
        {
            // A tooltip window without its tool would never show anything.
            DestroyWindow(mTooltip);
            mTooltip = nullptr;
        }
    }
    if (mTooltip == nullptr)
    {
        // With tooltips disabled, the mouse-move handler never marks a tip as due, so no hover is
        // requested.
        EnableTooltips(false);
        return;
    }
    // Longer tips wrap at 250 pixels.
    SendMessageW(mTooltip, TTM_SETMAXTIPWIDTH, 0, 250);
    mTooltipShown = false;
    mTooltipDue = false;
}

void ICanvasWin::ShowTooltip()
{
    // The due flag is used up here, so the pointer shows at most one tip per control until it
    // reaches a different one or leaves the window.
    const bool due = mTooltipDue;
    mTooltipDue = false;
    IControl* control = GetControl(mTooltipIdx);
    // No tip if the pointer has moved to another control, while an entry is open, or while this
    // window holds the capture during a drag.
    if (!due || control == nullptr || mTooltip == nullptr || mTooltipIdx != GetMouseOverIdx() ||
        mTextEntry.IsOpen() || GetCapture() == mWindow)
        return;
    const char* tip = control->GetTooltip();
    if (tip == nullptr || *tip == '\0')
        return;
    SetTooltipText(tip);

    TTTOOLINFOW info = WholeWindowTool(mWindow);
    // The bubble size comes back with the width in the low word and the height in the high word.
    const LRESULT size =
        SendMessageW(mTooltip, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&info));
    const PixelRect pixels = BoundsToPixelRect(control->GetRECT(), GetTotalScale());
    RECT area{pixels.left, pixels.top, pixels.right, pixels.bottom};
    // The control's pixel rectangle is mapped from client to screen coordinates, both corners at
    // once.
    MapWindowPoints(mWindow, nullptr, reinterpret_cast<POINT*>(&area), 2);
    POINT pointer = {};
    GetCursorPos(&pointer);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    // The work area of the monitor under the pointer limits where PlaceTooltip may put the tip.
    GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const PixelRect at = PlaceTooltip(LOWORD(size),
                                      HIWORD(size),
                                      {area.left, area.top, area.right, area.bottom},
                                      pointer.x,
                                      {work.left, work.top, work.right, work.bottom});
    SendMessageW(mTooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.left, at.top));
    SendMessageW(mTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    mTooltipShown = true;
}

void ICanvasWin::SetTooltipText(const char* text)
{
    if (mTooltip == nullptr)
        return;
    HeapBuffer wide;
    TTTOOLINFOW info = WholeWindowTool(mWindow);
    info.lpszText = const_cast<LPWSTR>(Utf8ToWideBuffer(text, wide));
    SendMessageW(mTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void ICanvasWin::HideTooltip()
{
    // Cleared even when nothing is shown, which cancels a hover still pending.
    mTooltipDue = false;
    if (!mTooltipShown)
        return;
    mTooltipShown = false;
    TTTOOLINFOW info = WholeWindowTool(mWindow);
    SendMessageW(mTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

} // namespace plugkit::canvas::platform
