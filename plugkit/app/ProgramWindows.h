#pragma once

// Windows only: how the program's own windows look and where they open. Each carries the
// program's icon, and every dialog and message box opens over the window that owns it, so the
// program reads as one thing wherever its main window stands. UI thread.

#include <windows.h>

namespace plugkit::app
{

/// Gives `window` the program's icon (IDI_APP_ICON of the module), at the system's large and
/// small sizes: its title bar, the taskbar and the task switcher show it.
void SetProgramIcon(HWND window);

/// Moves `dialog` to the middle of `owner`, kept inside the work area of the owner's monitor.
/// Nothing without an owner.
void CentreOverOwner(HWND dialog, HWND owner);

/// MessageBoxUtf8 for the program: the box opens over `owner` (the screen's middle without one)
/// and carries the program's icon. Its result.
int ShowProgramMessage(HWND owner, const char* text, const char* title, UINT type);

/// The message a second start sends the running program's main window so that it comes to the
/// front (answered with TRUE); registered once for the process (both programs register the
/// same name).
UINT ShowRunningProgramMessage();

/// Brings the program's main window `window` forward: restored when minimised, then active
/// above the other programs' windows, or its open dialog when one is.
void BringProgramForward(HWND window);

} // namespace plugkit::app
