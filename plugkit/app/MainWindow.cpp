/*
 * Runs the standalone program's main window as a modeless dialog whose client area holds the
 * plug-in editor. MainDialogProc hands each message to a file-local handler. Every handler reaches
 * the plug-in through gStandaloneHost, so each one checks for a missing host or plug-in. sState is
 * reset by CreateMainWindow; it holds the program info, the exit code that PostQuitMessage gets on
 * destroy, and a flag that keeps the window's own resizes from reaching the plug-in. The window's
 * size follows the editor when it is created, after a DPI change, and when a user resize leaves
 * the editor a different size; with a screenshot path set, a timer captures the window once and
 * then closes it.
 */
#include "plugkit/app/MainWindow.h"

#include "canvas/platform/helpers/PlatformResources.h"
#include "canvas/platform/window/ICanvasWin.h"
#include "plugkit/app/IPluginApp.h"
#include "plugkit/app/PreferencesDialog.h"
#include "plugkit/app/ProgramWindows.h"
#include "plugkit/app/StandaloneHost.h"
#include "plugkit/app/StandaloneResourceId.h"
#include "plugkit/app/WinStandalonePlatform.h"

namespace plugkit::app
{

namespace
{

// Shown only when the plug-in does not open its own manual.
constexpr const char* kManualText = "See the manual";
/// The Debug menu's position in the menu bar.
constexpr UINT kDebugMenuPosition = 1;
// These are the WM_SIZE wParam values for a restored and a maximized window.
constexpr UINT kSizeRestored = 0;
constexpr UINT kSizeMaximized = 2;

/// The program this window belongs to, and how it will end.
struct MainWindowState
{
    StandaloneProgramInfo info;
    // Only a failed screenshot changes this; the value is passed to PostQuitMessage when the
    // window is destroyed.
    int exitCode = kExitNormal;
    /// Set while the window takes the editor's size, whose own WM_SIZE the plug-in must not see.
    bool fittingToEditor = false;
};
MainWindowState sState;

IPluginApp* Plugin()
{
    // Null before the host exists and after OnDestroy deletes it.
    return gStandaloneHost ? gStandaloneHost->GetPlugin() : nullptr;
}

const char* ProductName()
{
    IPluginApp* plugin = Plugin();
    return plugin ? plugin->GetProductName() : "";
}

/// The outer size whose client area is `width` x `height`, as the frame stands now.
SIZE OuterSizeFor(HWND window, int width, int height)
{
    // The frame is the outer size minus the client size. For example, an outer 816 x 639 around a
    // client 800 x 600 gives 656 x 519 for a 640 x 480 client.
    RECT outer = {};
    RECT client = {};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    return {width + (outer.right - outer.left) - (client.right - client.left),
            height + (outer.bottom - outer.top) - (client.bottom - client.top)};
}

/// The editor's window, null without an open editor.
HWND EditorWindow()
{
    IPluginApp* plugin = Plugin();
    // A UI that is not an ICanvasWin gives no window.
    auto* editor = plugin ? dynamic_cast<canvas::platform::ICanvasWin*>(plugin->GetUI()) : nullptr;
    return editor ? static_cast<HWND>(editor->GetWindow()) : nullptr;
}

void OnSize(HWND window, int width, int height)
{
    IPluginApp* plugin = Plugin();
    // While fittingToEditor is set, the WM_SIZE comes from the SetWindowPos below, which sends it
    // before it returns. Passing it on would make the plug-in react to its own size.
    if (!plugin || !plugin->GetHostResizeEnabled() || sState.fittingToEditor)
        return;
    plugin->OnParentWindowResize(width, height);
    // The plug-in may settle a pixel short of this window (its scale is truncated to pixels):
    // the window follows the editor, so no strip of dialog shows beside it.
    RECT editor = {};
    HWND editorWindow = EditorWindow();
    // For example, if the window's client area is 801 wide and the editor settles at 800, the
    // window shrinks by one pixel. Equal sizes need nothing.
    if (!editorWindow || !GetClientRect(editorWindow, &editor) ||
        (editor.right == width && editor.bottom == height))
        return;
    const SIZE outer = OuterSizeFor(window, editor.right, editor.bottom);
    sState.fittingToEditor = true;
    SetWindowPos(
        window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    sState.fittingToEditor = false;
}

void OnInitDialog(HWND window)
{
    // Set before anything else, so code run during the editor's setup can find the main window.
    gMainWindow = window;
    SetProgramIcon(window);
    // Removed before the window takes its size, so the client area is the editor's exactly.
    if (HMENU menu = GetMenu(window))
    {
        RemoveMenu(menu, kDebugMenuPosition, MF_BYPOSITION);
        DrawMenuBar(window);
    }
    IPluginApp* plugin = Plugin();
    if (!plugin)
        return;
    gStandaloneHost->OpenEditor(window);
    const int width = plugin->GetEditorWidth();
    const int height = plugin->GetEditorHeight();
    const SIZE outer = OuterSizeFor(window, width, height);
    // The window is centred on the primary screen by the editor's size, not the outer size. For
    // example, a 1920-pixel screen and an 800-pixel editor give x = 560.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    SetWindowPos(window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOW);
    // An empty path means no screenshot. The timer waits kScreenshotDelayMs before the capture.
    if (*gStandaloneHost->GetScreenshotPath())
        SetTimer(window, kScreenshotTimerId, kScreenshotDelayMs, nullptr);
}

void OnDpiChanged(HWND window, const RECT& suggested)
{
    IPluginApp* plugin = Plugin();
    if (!plugin)
        return;
    const float scale = canvas::platform::GetWindowDpiScale(window);
    // The frame is measured before the editor changes size.
    const SIZE frame = OuterSizeFor(window, 0, 0);
    if (plugin->GetUI())
        plugin->SetScreenScale(scale);
    // Windows' suggested position is kept, but the size comes from the editor after the new scale
    // plus the frame measured before it.
    SetWindowPos(window,
                 nullptr,
                 suggested.left,
                 suggested.top,
                 plugin->GetEditorWidth() + frame.cx,
                 plugin->GetEditorHeight() + frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnScreenshotTimer(HWND window)
{
    // Killed first, so the capture and the close happen only once.
    KillTimer(window, kScreenshotTimerId);
    const char* path = gStandaloneHost ? gStandaloneHost->GetScreenshotPath() : "";
    // The window is destroyed either way, so the program ends after a screenshot run, with
    // kExitScreenshotFailed when the save failed.
    if (!SaveWindowScreenshot(window, path, &ReadEditorPixels))
        sState.exitCode = kExitScreenshotFailed;
    DestroyWindow(window);
}

void ShowAbout(HWND window)
{
    IPluginApp* plugin = Plugin();
    // The plug-in's own About box takes the place of the program's message.
    if (plugin && plugin->OnAboutRequest())
        return;
    HeapString text;
    FormatAboutText(text, sState.info.aboutOwnerLine, sState.info.buildDate);
    ShowProgramMessage(window, text.Get(), ProductName(), MB_OK);
}

void ShowManual(HWND window)
{
    IPluginApp* plugin = Plugin();
    if (plugin && plugin->OnManualRequest())
        return;
    ShowProgramMessage(window, kManualText, ProductName(), MB_OK);
}

BOOL OnCommand(HWND window, int command)
{
    switch (command)
    {
    case ID_ABOUT:
        ShowAbout(window);
        return TRUE;
    case ID_PREFERENCES:
        // Settings are written only when the dialog ends with OK.
        if (RunPreferencesDialog(window) == IDOK && gStandaloneHost)
            gStandaloneHost->WriteSettingsFile();
        return TRUE;
    case ID_QUIT:
        DestroyWindow(window);
        return TRUE;
    case ID_READ_MANUAL:
        ShowManual(window);
        return TRUE;
    case ID_SAVE_SCREENSHOT:
        RunSaveScreenshotCommand(window, ProductName(), &ReadEditorPixels);
        return TRUE;
    default:
        return FALSE; // the Debug commands do nothing in this program
    }
}

void OnDestroy()
{
    // The editor is closed while the host still exists, and only then is the host deleted.
    if (gStandaloneHost)
        gStandaloneHost->CloseEditor();
    gMainWindow = nullptr;
    delete gStandaloneHost; // its teardown clears the pointer
    gStandaloneHost = nullptr;
    PostQuitMessage(sState.exitCode);
}

} // namespace

HWND CreateMainWindow(HINSTANCE instance, const StandaloneProgramInfo& info)
{
    // Each new window starts from a fresh state, so an earlier window's exit code does not carry
    // over.
    sState = MainWindowState{};
    sState.info = info;
    return CreateDialogParamW(
        instance, MAKEINTRESOURCEW(IDD_MAIN), GetDesktopWindow(), &MainDialogProc, 0);
}

bool ReadEditorPixels(std::vector<uint8_t>& rgba, int& width, int& height)
{
    IPluginApp* plugin = Plugin();
    auto* editor = plugin ? dynamic_cast<canvas::platform::ICanvasWin*>(plugin->GetUI()) : nullptr;
    if (!editor || !editor->GetWindow())
        return false;
    // The whole editor is drawn first, so the picture holds what every control shows now, even
    // before the editor's first frame.
    auto* window = static_cast<HWND>(editor->GetWindow());
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    HeapBuffer pixels;
    // The GL context is current only for the read, and is released whether or not the read
    // succeeds.
    editor->ActivateGLContext();
    const bool read = editor->ReadMainFramebuffer(pixels, width, height);
    editor->DeactivateGLContext();
    if (!read)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(pixels.Get());
    // The caller receives a copy, because pixels is freed when this function returns.
    rgba.assign(bytes, bytes + pixels.Size());
    return true;
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Checked before the switch, because the value is known only at run time and so cannot be a
    // case label.
    if (message == ShowRunningProgramMessage())
    {
        BringProgramForward(window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE); // the answer the second start waits for
        return TRUE;
    }
    switch (message)
    {
    case WM_INITDIALOG:
        OnInitDialog(window);
        return TRUE;
    case WM_SIZE:
        // Minimizing and the other size types are ignored, so the plug-in is never resized to a
        // minimized window's client area.
        if (wParam != kSizeRestored && wParam != kSizeMaximized)
            return FALSE;
        OnSize(window, LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_GETMINMAXINFO:
    {
        IPluginApp* plugin = Plugin();
        if (!plugin)
            return TRUE;
        const float scale = canvas::platform::GetWindowDpiScale(window);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The plug-in's limits are scaled to the window's DPI. For example, a minimum width of 400
        // at scale 1.5 gives 600 pixels.
        info->ptMinTrackSize.x = static_cast<LONG>(plugin->GetMinWidth() * scale);
        info->ptMinTrackSize.y = static_cast<LONG>(plugin->GetMinHeight() * scale);
        info->ptMaxTrackSize.x = static_cast<LONG>(plugin->GetMaxWidth() * scale);
        info->ptMaxTrackSize.y = static_cast<LONG>(plugin->GetMaxHeight() * scale);
        return FALSE;
    }
    case WM_DPICHANGED:
        OnDpiChanged(window, *reinterpret_cast<const RECT*>(lParam));
        return FALSE;
    case WM_TIMER:
        if (wParam != kScreenshotTimerId)
            return FALSE;
        OnScreenshotTimer(window);
        return TRUE;
    // Closing destroys the window directly, which leads to OnDestroy and the end of the program.
    case WM_CLOSE:
        DestroyWindow(window);
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_COMMAND:
        // The command id is in the low word of wParam.
        return OnCommand(window, LOWORD(wParam));
    default:
        return FALSE;
    }
}

} // namespace plugkit::app
