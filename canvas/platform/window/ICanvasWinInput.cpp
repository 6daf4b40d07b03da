// The editor window's input: the window procedure, and the mouse, keys, wheel, touch and
// dropped files it turns into the toolkit's calls; the pointer and the cursor.
#include "canvas/platform/window/ICanvasWin.h"

#include "canvas/IControl.h"
#include "canvas/platform/helpers/TextConversion.h"
#include "plugkit/HeapString.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cmath>
#include <string>
#include <vector>

namespace plugkit::canvas::platform
{
namespace
{

/// Longest dropped path kept, in bytes of UTF-8.
constexpr size_t kMaxDropPathBytes = 1024;

// GetKeyState sets the high-order bit while the key is down, as of the message being handled
// rather than the key's physical state right now.
bool KeyDown(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

/// `path` cut to at most `limit` bytes, never inside a UTF-8 sequence.
void CutUtf8(std::string& path, size_t limit)
{
    if (path.size() <= limit)
        return;
    // The scan starts at the first byte past the limit and steps back over continuation bytes
    // (10xxxxxx), so the cut lands before a lead byte. Example: bytes 2–4 hold one three-byte
    // character and the limit is 4; path[4] and path[3] are continuation bytes, so end stops at 2
    // and only bytes 0–1 remain.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80)
        --end;
    path.resize(end);
}

} // namespace

// ---- Pointer and cursor.

bool ICanvasWin::GetMouseLocation(float& x, float& y) const
{
    POINT p;
    GetCursorPos(&p);
    // With no window, or a failed conversion, x and y are still written, but from screen pixels;
    // only the result tells the caller which.
    const bool ok = mWindow != nullptr && ScreenToClient(mWindow, &p);
    const float scale = GetTotalScale();
    x = static_cast<float>(p.x) / scale;
    y = static_cast<float>(p.y) / scale;
    return ok;
}

// ShowCursor keeps a display counter, so each hide must be matched by exactly one show. Hiding
// saves the last pointer position as the spot to return to. The lock is never taken for pen or
// touch input, because MoveMouseCursor does nothing for it.
void ICanvasWin::PlatformHideMouseCursor(bool hide, bool lock)
{
    if (hide)
    {
        mHiddenCursorX = mLastMouseX;
        mHiddenCursorY = mLastMouseY;
        ShowCursor(FALSE);
        mCursorLocked = mTabletInput ? false : lock;
    }
    else
    {
        // Only a locked pointer goes back to where it was hidden; an unlocked one stays where the
        // gesture left it.
        if (mCursorLocked)
            MoveMouseCursor(mHiddenCursorX, mHiddenCursorY);
        ShowCursor(TRUE);
        mCursorLocked = false;
    }
}

// Editor units are scaled to client pixels and then to screen pixels. After the move, the position
// the system actually used is read back and stored as both the last and the hidden position, so
// the next drag delta is measured from the real spot.
void ICanvasWin::MoveMouseCursor(float x, float y)
{
    if (mTabletInput || mWindow == nullptr)
        return;
    const float scale = GetTotalScale();
    // Rounded rather than truncated: x 10.3 at scale 1.5 gives 15.45, which becomes pixel 15.
    POINT p{static_cast<LONG>(std::round(x * scale)), static_cast<LONG>(std::round(y * scale))};
    ClientToScreen(mWindow, &p);
    if (!SetCursorPos(p.x, p.y))
        return;
    GetCursorPos(&p);
    ScreenToClient(mWindow, &p);
    mLastMouseX = mHiddenCursorX = static_cast<float>(p.x) / scale;
    mLastMouseY = mHiddenCursorY = static_cast<float>(p.y) / scale;
}

ECursorShape ICanvasWin::SetMouseCursor(ECursorShape shape)
{
    // The base class records the new shape and returns the old one; the native cursor then
    // follows.
    const ECursorShape previous = ICanvas::SetMouseCursor(shape);
    ShowCursorShape(shape);
    return previous;
}

bool ICanvasWin::SupportsMultiTouch() const
{
    // The SM_DIGITIZER capability bits are handed to DigitizerTakesMultiTouch for the decision.
    return DigitizerTakesMultiTouch(GetSystemMetrics(SM_DIGITIZER));
}

// ---- The window procedure.

LRESULT CALLBACK ICanvasWin::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The instance pointer arrives as CreateWindow's creation parameter. Storing it in
    // GWLP_USERDATA is what routes every later message to HandleMessage.
    if (msg == WM_CREATE)
    {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<ICanvasWin*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->mWindow = window;
        self->StartPacing();
        SetFocus(window);
        DragAcceptFiles(window, TRUE);
        return 0;
    }
    auto* self = reinterpret_cast<ICanvasWin*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_CREATE stored the pointer, or after mWindow stopped naming
    // this window, get default handling only.
    if (self == nullptr || self->mWindow != window)
        return DefWindowProcW(window, msg, wParam, lParam);
    return self->HandleMessage(msg, wParam, lParam);
}

// GET_X_LPARAM keeps coordinates signed, so positions left of or above the window under capture
// stay negative. Alt is absent from a mouse message's wParam, so it is read separately. The stored
// last position is what drag deltas and cursor hiding rely on.
IMouseEvent ICanvasWin::MouseEvent(WPARAM wParam, LPARAM lParam)
{
    const float scale = GetTotalScale();
    IMouseEvent e;
    e.x = static_cast<float>(GET_X_LPARAM(lParam)) / scale;
    e.y = static_cast<float>(GET_Y_LPARAM(lParam)) / scale;
    e.ms = MouseModifiersFromWParam(wParam, KeyDown(VK_MENU));
    mLastMouseX = e.x;
    mLastMouseY = e.y;
    return e;
}

LRESULT ICanvasWin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND window = mWindow;
    // While a new text entry holds the focus the editor takes no input: a click cancels it.
    if (mTextEntry.IsOpen() && mTextEntry.GetState() == TextEntryState::FocusGained)
    {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
        {
            mTextEntry.SetState(TextEntryState::Cancel);
            return 0;
        }
        // Only painting, display ticks, the edit's colour requests and size changes keep being
        // handled; every other message gets default handling.
        if (msg != WM_PAINT && msg != WM_TIMER && msg != kWmVBlank && msg != WM_CTLCOLOREDIT &&
            msg != WM_SIZE)
            return DefWindowProcW(window, msg, wParam, lParam);
    }

    // The range ends at WM_MBUTTONDBLCLK, so WM_MOUSEWHEEL falls outside it and never changes the
    // tablet flag.
    const bool mouseMessage = (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) ||
                              msg == WM_MOUSEHOVER || msg == WM_MOUSELEAVE;
    // Pen and touch also arrive as WM_TOUCH only when the window registered for it; otherwise
    // their mouse messages are the only input they give.
    bool fromTouch = false;
    if (mouseMessage)
    {
        // Read on every mouse message, so the flag follows the device used last. Pen or touch also
        // drops the lock, since the pointer is never moved back for them.
        mTabletInput = IsPenOrTouchExtraInfo(static_cast<uintptr_t>(GetMessageExtraInfo()));
        if (mTabletInput)
            mCursorLocked = false;
        // When fromTouch is set, the press or move has already come through WM_TOUCH, and the
        // handlers below drop the mouse copy so it is not delivered twice.
        fromTouch = mTabletInput && mTouchRegistered;
    }

    switch (msg)
    {
    // Returned as handled so that default processing does nothing for them.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ERASEBKGND:
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CLOSE:
        CloseWindow();
        return 0;
    case WM_SIZE:
        // Keeps the GL sink child, if there is one, sized to the client area.
        mGl.FollowWindowSize();
        return 0;
    case WM_SETCURSOR:
        // Over borders and other non-client areas, default handling picks the cursor; returning
        // TRUE says the cursor has been set.
        if (LOWORD(lParam) != HTCLIENT)
            break;
        SetMouseCursor(GetCursorShape());
        return TRUE;
    case WM_GETDLGCODE:
        // Asks a host dialog to pass every key here, Tab, Enter and arrows included, instead of
        // using them for navigation.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return OnKey(msg, wParam, lParam);
    case WM_TIMER:
        // Only the display timer drives a frame from WM_TIMER, and it passes 0; the vblank message
        // passes its own wParam.
        if (wParam == kDisplayTimerId)
            OnDisplayTick(0);
        return 0;
    case kWmVBlank:
        OnDisplayTick(static_cast<int>(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
    {
        // The edit asks its parent for colours before drawing. Returning the DC brush, recoloured
        // to the entry's background, paints it in the style's colours.
        if (!mTextEntry.IsOpen())
            return 0;
        const ITextStyle& style = mTextEntry.GetStyle();
        HDC dc = reinterpret_cast<HDC>(wParam);
        const IArgbColor& back = style.entryBackgroundColor;
        const IArgbColor& text = style.entryTextColor;
        SetBkColor(dc, RGB(back.R, back.G, back.B));
        SetDCBrushColor(dc, RGB(back.R, back.G, back.B));
        SetTextColor(dc, RGB(text.R, text.G, text.B));
        SetBkMode(dc, OPAQUE);
        return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture in the middle of a drag: end it as a release would.
        if (!mReleasingCapture && reinterpret_cast<HWND>(lParam) != window)
            ReleaseMouseCapture();
        return 0;
    case WM_MOUSEMOVE:
    {
        if (fromTouch)
            return 0;
        // The previous position is saved before MouseEvent overwrites it, so the delta can be
        // computed: last 100,40 and now 103,40 give dX 3 and dY 0.
        const float lastX = mLastMouseX;
        const float lastY = mLastMouseY;
        if (wParam & (MK_LBUTTON | MK_RBUTTON))
        {
            // A move with a button held is not a drag without this window's capture, or while an
            // entry is open.
            if (GetCapture() != window || mTextEntry.IsOpen())
                return 0;
            IMouseEvent e = MouseEvent(wParam, lParam);
            e.dX = e.x - lastX;
            e.dY = e.y - lastY;
            // A zero delta sends no drag. That includes the move that follows a cursor reset,
            // because MoveMouseCursor has already stored the new position.
            if (e.dX != 0.f || e.dY != 0.f)
            {
                OnMouseDrag({e});
                // A locked pointer goes back to its hidden spot after each step, so every delta is
                // measured from there. The hidden position is set again because MoveMouseCursor
                // stores the position it reads back.
                if (mCursorLocked)
                {
                    const float x = mHiddenCursorX;
                    const float y = mHiddenCursorY;
                    MoveMouseCursor(x, y);
                    mHiddenCursorX = x;
                    mHiddenCursorY = y;
                }
            }
            return 0;
        }
        // Leave tracking is asked for only when OnMouseOver returns true; WM_MOUSELEAVE then ends
        // both the hover and the tip.
        const IMouseEvent e = MouseEvent(wParam, lParam);
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.hwndTrack = window;
        track.dwHoverTime = HOVER_DEFAULT;
        if (OnMouseOver(e.x, e.y, e.ms))
            track.dwFlags = TME_LEAVE;
        // A tip belongs to the control under the pointer: reaching another control, or none,
        // ends it, and the new control's tip shows once the pointer rests there.
        const int over = GetMouseOverIdx();
        if (TooltipsEnabled() && over != mTooltipIdx)
        {
            HideTooltip();
            mTooltipIdx = over;
            mTooltipDue = over >= 0;
        }
        // Asked again on every move while the tip is due, so the hover comes once the pointer
        // rests: a request without it drops the pending hover where requests replace each other
        // (Wine).
        if (mTooltipDue)
            track.dwFlags |= TME_HOVER;
        // TrackMouseEvent is called only when at least one flag was set.
        if (track.dwFlags != 0)
            TrackMouseEvent(&track);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    {
        if (fromTouch)
            return 0;
        HideTooltip();
        // A press elsewhere ends an open entry (committing it unless it was cancelled already)
        // and then does what it was for, as leaving a text box for a button does.
        if (mTextEntry.IsOpen())
            EndTextEntry(mTextEntry.GetState() != TextEntryState::Cancel);
        // Focus brings keys here; capture keeps the release and drag moves coming when the pointer
        // leaves the window.
        SetFocus(window);
        SetCapture(window);
        OnMouseDown({MouseEvent(wParam, lParam)});
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    {
        const IMouseEvent e = MouseEvent(wParam, lParam);
        OnMouseUp({e});
        // The controls get the release first. The flag then makes the resulting WM_CAPTURECHANGED
        // skip ReleaseMouseCapture.
        if (GetCapture() == window)
        {
            mReleasingCapture = true; // our own release, after the controls had theirs
            ReleaseCapture();
            mReleasingCapture = false;
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    {
        if (fromTouch)
            return 0;
        const IMouseEvent e = MouseEvent(wParam, lParam);
        // Capture is taken only when a control handles the double click, so the release and moves
        // that follow reach it.
        if (OnMouseDblClick(e.x, e.y, e.ms))
            SetCapture(window);
        return 0;
    }
    case WM_MOUSEWHEEL:
    {
        HideTooltip();
        // While an entry is open, a wheel turn only cancels it.
        if (mTextEntry.IsOpen())
        {
            mTextEntry.SetState(TextEntryState::Cancel);
            return 0;
        }
        RECT r;
        GetWindowRect(window, &r);
        const float scale = GetTotalScale();
        // The wheel's position arrives in screen pixels; it is made relative to the window
        // rectangle's corner and then scaled.
        const float x = static_cast<float>(GET_X_LPARAM(lParam) - r.left) / scale;
        const float y = static_cast<float>(GET_Y_LPARAM(lParam) - r.top) / scale;
        const IMouseModifiers mod =
            MouseModifiersFromWParam(GET_KEYSTATE_WPARAM(wParam), KeyDown(VK_MENU));
        // The cast keeps downward turns negative: a high word of 0xFF88 becomes -120 before
        // WheelNotches converts it.
        OnMouseWheel(x, y, mod, WheelNotches(static_cast<int16_t>(HIWORD(wParam))));
        return 0;
    }
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_TOUCH:
        OnTouch(wParam, lParam);
        return 0;
    case WM_MOUSEHOVER:
        // This hover arrives only when TME_HOVER was requested, which happens only while a tip is
        // due.
        ShowTooltip();
        return 0;
    case WM_MOUSELEAVE:
        HideTooltip();
        mTooltipIdx = -1; // coming back to the same control shows its tip again
        OnMouseOut();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

LRESULT ICanvasWin::OnKey(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND window = mWindow;
    if (msg == WM_KEYDOWN)
        HideTooltip(); // keys change what the control shows: nothing may cover it
    // The pointer position travels with the key, in editor units, to OnKeyDown and OnKeyUp.
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    // ToUnicode takes the whole keyboard state so that Shift and dead keys shape the text; the
    // scan code is bits 16–23 of lParam.
    BYTE state[256] = {};
    GetKeyboardState(state);
    wchar_t units[4] = {};
    const int count = ToUnicode(
        static_cast<UINT>(wParam), (static_cast<UINT>(lParam) >> 16) & 0xFF, state, units, 4, 0);
    IKeyEvent key;
    // Only when KeyTextFromUnicode succeeds is the key offered to the controls; otherwise it goes
    // straight to the host.
    if (KeyTextFromUnicode(count, units, key.utf8))
    {
        key.VK = static_cast<int32_t>(wParam);
        key.S = KeyDown(VK_SHIFT);
        key.C = KeyDown(VK_CONTROL);
        key.A = KeyDown(VK_MENU);
        const float scale = GetTotalScale();
        const float x = static_cast<float>(p.x) / scale;
        const float y = static_cast<float>(p.y) / scale;
        const bool handled = msg == WM_KEYDOWN ? OnKeyDown(x, y, key) : OnKeyUp(x, y, key);
        if (handled)
            return 0;
    }
    // Keys the editor does not take reach the host's top-level window.
    SendMessageW(GetAncestor(window, GA_ROOT), msg, wParam, lParam);
    return DefWindowProcW(window, msg, wParam, lParam);
}

void ICanvasWin::OnDropFiles(HDROP drop)
{
    // An index of 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::string> paths;
    paths.reserve(count);
    for (UINT i = 0; i < count; ++i)
    {
        // At most 1024 units are copied into a zeroed buffer of 1025, so the last unit stays zero
        // and every name is terminated.
        wchar_t buffer[1025] = {};
        DragQueryFileW(drop, i, buffer, 1024);
        HeapString utf8;
        WideToUtf8(buffer, utf8);
        std::string path = utf8.Get();
        CutUtf8(path, kMaxDropPathBytes);
        paths.push_back(std::move(path));
    }
    POINT p = {};
    DragQueryPoint(drop, &p);
    const float scale = GetTotalScale();
    const float x = static_cast<float>(p.x) / scale;
    const float y = static_cast<float>(p.y) / scale;
    // One file goes to OnDrop and several go to OnDropMultiple, with pointers into paths that stay
    // valid for the call. An empty drop calls neither.
    if (count == 1)
    {
        OnDrop(paths[0].c_str(), x, y);
    }
    else if (count > 1)
    {
        std::vector<const char*> pointers;
        for (const std::string& path : paths)
            pointers.push_back(path.c_str());
        OnDropMultiple(pointers, x, y);
    }
    // The drop handle is freed on every path, an empty drop included.
    DragFinish(drop);
}

void ICanvasWin::OnTouch(WPARAM wParam, LPARAM lParam)
{
    const UINT count = LOWORD(wParam);
    HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lParam);
    if (count == 0)
        return;
    std::vector<TOUCHINPUT> inputs(count);
    if (GetTouchInputInfo(handle, count, inputs.data(), sizeof(TOUCHINPUT)))
    {
        // Raw TOUCHINPUT positions, which are screen coordinates in hundredths of a pixel, are
        // copied as they are; ProcessTouchEntries receives the client origin in screen pixels and
        // the scale as well.
        std::vector<TouchEntry> entries(count);
        for (UINT i = 0; i < count; ++i)
        {
            entries[i].id = static_cast<int64_t>(inputs[i].dwID);
            entries[i].x = inputs[i].x;
            entries[i].y = inputs[i].y;
            entries[i].flags = inputs[i].dwFlags;
            entries[i].mask = inputs[i].dwMask;
            entries[i].contactWidth = inputs[i].cxContact;
        }
        POINT origin{0, 0};
        ClientToScreen(mWindow, &origin);
        // The batch is emptied on each message, while mTouches carries its state from one message
        // to the next.
        mTouchBatch.Clear();
        ProcessTouchEntries(entries.data(),
                            static_cast<int>(count),
                            origin.x,
                            origin.y,
                            GetTotalScale(),
                            mTouches,
                            mTouchBatch);
        // Presses are delivered first, then releases, then moves, each only when it is present.
        if (!mTouchBatch.down.empty())
            OnMouseDown(mTouchBatch.down);
        if (!mTouchBatch.up.empty())
            OnMouseUp(mTouchBatch.up);
        if (!mTouchBatch.moves.empty())
            OnMouseDrag(mTouchBatch.moves);
    }
    // The handle is closed whether or not the touch info could be read.
    CloseTouchInputHandle(handle);
}

} // namespace plugkit::canvas::platform
