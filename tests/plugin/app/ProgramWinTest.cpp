// LUMENFALL.exe as a user meets it, driven from this test program under Wine: started with its
// command lines, its windows found and given input, its files read back. HOME points at a
// fixture whose ALSA default is the null device, so DirectSound lists devices and streams run.

#include "plugin/editor/EditorLayout.h"
#include "plugkit/app/StandaloneResourceId.h"
#include "plugkit/app/Utf8Text.h"
#include "tests/support/WinTestSupport.h"
#include "tests/support/app/DialogWatcher.h"
#include "tests/support/app/ProgramDriver.h"
#include "tests/support/app/WinSettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>

using namespace lumenfall::test;

namespace
{

constexpr int kEditorWidth = 1100;
constexpr int kEditorHeight = 760;

/// A file in the test's temporary folder, gone before and after the test.
class TempFile
{
public:
    explicit TempFile(const std::string& name)
        : mPath(TempFolder() + name)
    {
        Remove();
    }
    ~TempFile() { Remove(); }
    const std::string& Path() const { return mPath; }

private:
    void Remove() const { RemovePath(mPath); }
    std::string mPath;
};

void ExpectOpaque(const PngImage& image)
{
    size_t translucent = 0;
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        translucent += image.rgba[i] != 255;
    EXPECT_EQ(translucent, 0u);
}

struct Rgb
{
    int r, g, b;
};

void ExpectNear(
    const PngImage& image, int x, int y, const Rgb& expected, int tolerance, const char* what)
{
    const uint8_t* p = image.At(x, y);
    EXPECT_NEAR(p[0], expected.r, tolerance) << what;
    EXPECT_NEAR(p[1], expected.g, tolerance) << what;
    EXPECT_NEAR(p[2], expected.b, tolerance) << what;
}

/// The editor's palette at a few points of its BASIC page, as the editor's own tests know it.
void ExpectBasicPage(const PngImage& image)
{
    ExpectNear(image, 700, 22, {37, 45, 50}, 2, "backdrop, 22 units down its gradient");
    ExpectNear(image, 325, 200, {24, 32, 36}, 1, "display panel");
    ExpectNear(image, 45, 450, {32, 40, 44}, 1, "knob panel");
    ExpectNear(image, 250, 118, {29, 37, 41}, 1, "model menu");
    ExpectNear(image, 140, 430, {48, 59, 65}, 2, "the Decay knob's body, halfway down");
}

SIZE ClientSize(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

/// Makes `window` the one that receives the keyboard.
bool BringToFront(HWND window)
{
    for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i)
    {
        SetForegroundWindow(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return GetForegroundWindow() == window;
}

/// Polls `done` every 20 ms for at most `timeoutMs`; its last answer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; !done() && waited < timeoutMs; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

RECT WindowRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/// What the X screen shows in `r`, as RGB rows; also written as the PNG file `path`.
std::vector<unsigned char> CaptureScreen(const RECT& r, const std::string& path)
{
    return plugkit::canvas::platform::test::CaptureScreen(
        r.left, r.top, r.right - r.left, r.bottom - r.top, path);
}

void WaitUntilClosed(HWND window)
{
    for (int i = 0; i < 250 && IsWindow(window); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

/// The texts of a menu's entries, submenus as "&File: &Preferences...\tCtrl+,, &Quit".
std::vector<std::string> MenuTexts(HMENU menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        wchar_t wide[128] = {};
        GetMenuStringW(menu, UINT(i), wide, 128, MF_BYPOSITION);
        char utf8[512];
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof(utf8), nullptr, nullptr);
        std::string text = utf8;
        if (HMENU sub = GetSubMenu(menu, i))
        {
            text += ":";
            for (const std::string& item : MenuTexts(sub))
                text += " [" + item + "]";
        }
        texts.push_back(text);
    }
    return texts;
}

/// The program file loaded as data, for its resources.
class ProgramResources
{
public:
    ProgramResources()
        : mModule(LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~ProgramResources() { FreeLibrary(mModule); }
    HMODULE Get() const { return mModule; }
    /// The bytes of resource `name` of `type`, empty when there is none.
    std::string Bytes(LPCSTR name, LPCSTR type) const
    {
        HRSRC found = FindResourceA(mModule, name, type);
        if (!found)
            return {};
        const auto* data = static_cast<const char*>(LockResource(LoadResource(mModule, found)));
        return std::string(data, SizeofResource(mModule, found));
    }

private:
    HMODULE mModule;
};

TEST(Program, ScreenshotModeWritesTheWindowAndExits)
{
    const TempFile shot("lumenfall-shot.png");
    ProgramDriver program;
    ASSERT_TRUE(program.Start("--screenshot " + shot.Path()));
    EXPECT_EQ(program.WaitForExit(20000), 0);
    PngImage image;
    ASSERT_TRUE(ReadPng(shot.Path(), image));
    EXPECT_EQ(image.width, kEditorWidth);
    EXPECT_EQ(image.height, kEditorHeight);
    ExpectOpaque(image);
    ExpectBasicPage(image);
}

/// A value under HKEY_CURRENT_USER for the programs started while it lives (Wine reads such
/// settings when a process starts); removed again after.
class UserSetting
{
public:
    UserSetting(const wchar_t* key, const wchar_t* name, DWORD value)
        : UserSetting(key, name, REG_DWORD, &value, sizeof value)
    {
    }
    UserSetting(const wchar_t* key, const wchar_t* name, const wchar_t* text)
        : UserSetting(key, name, REG_SZ, text, DWORD((wcslen(text) + 1) * sizeof(wchar_t)))
    {
    }
    ~UserSetting()
    {
        RegDeleteValueW(mKey, mName);
        RegCloseKey(mKey);
    }
    UserSetting(const UserSetting&) = delete;
    UserSetting& operator=(const UserSetting&) = delete;

private:
    UserSetting(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size)
        : mName(name)
    {
        RegCreateKeyExW(
            HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &mKey, nullptr);
        RegSetValueExW(mKey, name, 0, type, static_cast<const BYTE*>(data), size);
    }

    HKEY mKey = nullptr;
    const wchar_t* mName;
};

TEST(Program, AtOneAndAHalfTimesTheDpiThePictureGrowsAlike)
{
    const UserSetting dpi(L"Control Panel\\Desktop", L"LogPixels", 144);
    const TempFile shot("lumenfall-shot-144.png");
    ProgramDriver program;
    ASSERT_TRUE(program.Start("--screenshot " + shot.Path()));
    EXPECT_EQ(program.WaitForExit(20000), 0);
    PngImage image;
    ASSERT_TRUE(ReadPng(shot.Path(), image));
    EXPECT_EQ(image.width, kEditorWidth * 3 / 2);
    EXPECT_EQ(image.height, kEditorHeight * 3 / 2);
}

TEST(Program, ScreenshotModeFailsWithoutLeavingAFile)
{
    const std::string path = TempFolder() + "lumenfall-missing-folder\\shot.png";
    ProgramDriver program;
    ASSERT_TRUE(program.Start("--screenshot " + path));
    EXPECT_NE(program.WaitForExit(20000), 0);
    EXPECT_FALSE(FileExists(path));
}

TEST(Program, ScreenshotPathsMayHoldBlanksAndAnyScript)
{
    const TempFile shot("Lumenfall T\xC3\xABst \xE9\x9F\xB3.png");
    ProgramDriver program;
    ASSERT_TRUE(program.Start("--screenshot \"" + shot.Path() + "\""));
    EXPECT_EQ(program.WaitForExit(20000), 0);
    PngImage image;
    ASSERT_TRUE(ReadPng(shot.Path(), image));
    EXPECT_EQ(image.width, kEditorWidth);
}

TEST(Program, ScreenshotAsTheLastWordRunsNormally)
{
    RemoveSettingsFolder();
    ProgramDriver program;
    HWND window = program.StartWindow("--screenshot");
    ASSERT_NE(window, nullptr);
    // With its devices: the saved names were resolved to this machine's and written back.
    const SettingsFileKeys keys = ParseSettingsFile(ReadSettingsFileText());
    EXPECT_EQ(keys.at("audio/outdev"), "Default Device");
    EXPECT_EQ(program.WaitForExit(1500), -1); // no screenshot timer ends it
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
}

/// A window of this process filling `r` in a colour of its own, put over every other.
class Cover
{
public:
    static constexpr COLORREF kColor = RGB(255, 0, 255);

    explicit Cover(const RECT& r)
    {
        static const bool registered = []
        {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hbrBackground = CreateSolidBrush(kColor);
            wc.lpszClassName = L"LumenfallTestCover";
            return RegisterClassW(&wc) != 0;
        }();
        if (registered)
            mWindow = CreateWindowExW(0,
                                      L"LumenfallTestCover",
                                      L"another program",
                                      WS_POPUP | WS_VISIBLE,
                                      r.left,
                                      r.top,
                                      r.right - r.left,
                                      r.bottom - r.top,
                                      nullptr,
                                      nullptr,
                                      GetModuleHandleW(nullptr),
                                      nullptr);
        BringToFront(mWindow);
        UpdateWindow(mWindow);
    }
    ~Cover() { DestroyWindow(mWindow); }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

private:
    HWND mWindow = nullptr;
};

/// Whether the screen shows the cover's colour at (x, y).
bool ScreenShowsCover(int x, int y)
{
    const std::vector<unsigned char> pixel =
        plugkit::canvas::platform::test::CaptureScreen(x, y, 1, 1);
    return pixel.size() == 3 && pixel[0] == GetRValue(Cover::kColor) &&
           pixel[1] == GetGValue(Cover::kColor) && pixel[2] == GetBValue(Cover::kColor);
}

TEST(Program, ASecondStartBringsTheFirstForwardAndEnds)
{
    ProgramDriver first;
    HWND window = first.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    RECT r = {};
    GetWindowRect(window, &r);
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;

    // Another program's window over it, as when the user starts the program again.
    {
        const Cover cover(r);
        ASSERT_NE(GetForegroundWindow(), window);
        ASSERT_TRUE(ScreenShowsCover(midX, midY));
        ProgramDriver second;
        ASSERT_TRUE(second.Start(""));
        EXPECT_EQ(second.WaitForExit(10000), 0);
        EXPECT_EQ(GetForegroundWindow(), window);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(ScreenShowsCover(midX, midY)) << "the program's window is in front";
        const RECT shot{r.left, r.top, r.left + 400, r.top + 200};
        CaptureScreen(shot, LUMENFALL_TEST_OUTPUT "/program-second-start.png");
    }

    // Minimised, it comes back.
    ShowWindowAsync(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(window) != FALSE; }, 3000));
    ProgramDriver third;
    ASSERT_TRUE(third.Start(""));
    EXPECT_EQ(third.WaitForExit(10000), 0);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(first.WaitForExit(0), -1);
}

TEST(Program, MainWindowHoldsTheEditorUnderItsMenu)
{
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowTextUtf8(window), "LUMENFALL");
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, kEditorWidth);
    EXPECT_EQ(client.cy, kEditorHeight);
    // The menu as the program embeds it (another process's menu cannot be read under Wine).
    const ProgramResources exe;
    ASSERT_NE(exe.Get(), nullptr);
    HMENU menu = LoadMenuW(exe.Get(), MAKEINTRESOURCEW(IDR_MAIN_MENU));
    EXPECT_EQ(MenuTexts(menu),
              (std::vector<std::string>{
                  "&File: [&Preferences...\tCtrl+,] [&Quit]",
                  "&Debug: [&Live Edit Mode\tCtrl+E] [&Show Control Bounds\tCtrl+B] "
                  "[&Show Drawn Area\tCtrl+D] [&Show FPS\tCtrl+F] [] "
                  "[&Save Screenshot\tCtrl+Shift+S]",
                  "&Help: [&About] [&Read Manual]"}));
    DestroyMenu(menu);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));

    // The live menu bar, by keyboard: its second entry is Help (the Debug menu is gone, its
    // commands reachable only by their keys), and Help's first entry is About.
    ASSERT_TRUE(BringToFront(window));
    PressChord({VK_MENU});
    PressChord({VK_RIGHT});
    PressChord({VK_DOWN});
    PressChord({VK_RETURN});
    HWND about = program.WaitForDialog("LUMENFALL");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(std::regex_match(DialogText(about),
                                 std::regex("LUMENFALL is made and owned by TESSALINE\\.\\s+"
                                            "Built on [A-Z][a-z]{2} [1-9][0-9]? 20[0-9]{2}")))
        << DialogText(about);
    ClickButton(about, IDOK);
    WaitUntilClosed(about);
    PostMessageW(window, WM_COMMAND, ID_READ_MANUAL, 0);
    HWND manual = program.WaitForDialog("LUMENFALL");
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(DialogText(manual), "See the manual");
    ClickButton(manual, IDOK);
    WaitUntilClosed(manual);

    // File > Quit, by its mnemonics, ends it.
    ASSERT_TRUE(BringToFront(window));
    PressChord({VK_MENU, 'F'});
    PressChord({'Q'});
    EXPECT_EQ(program.WaitForExit(), 0);
}

std::string VersionValue(const std::string& block, const char* key)
{
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0)
        return {};
    return static_cast<const char*>(value);
}

TEST(Program, TheFileCarriesItsVersionIconManifestFontAndLogo)
{
    const ProgramResources exe;
    ASSERT_NE(exe.Get(), nullptr);

    // The version block is read from a copy, as VerQueryValue may convert it in place.
    const std::string version = exe.Bytes(MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    ASSERT_FALSE(version.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u); // 0.1
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u); // .0.0
    EXPECT_EQ(VersionValue(version, "ProductVersion"), "0.1.0");
    EXPECT_EQ(VersionValue(version, "FileDescription"), "LUMENFALL");
    EXPECT_EQ(VersionValue(version, "InternalName"), "LUMENFALL");
    EXPECT_EQ(VersionValue(version, "ProductName"), "LUMENFALL");
    EXPECT_EQ(VersionValue(version, "CompanyName"), "TESSALINE");
    EXPECT_EQ(VersionValue(version, "LegalTrademarks"),
              "VST is a trademark of Steinberg Media Technologies GmbH");

    // The icon group: five images, 16 to 256 pixels (256 is written as 0).
    const std::string icons = exe.Bytes(MAKEINTRESOURCEA(IDI_APP_ICON), RT_GROUP_ICON);
    ASSERT_GE(icons.size(), 6u);
    const int count = static_cast<uint8_t>(icons[4]) | static_cast<uint8_t>(icons[5]) << 8;
    ASSERT_EQ(count, 5);
    ASSERT_EQ(icons.size(), 6u + 14u * 5u);
    std::vector<int> widths;
    for (int i = 0; i < count; ++i)
        widths.push_back(static_cast<uint8_t>(icons[6 + 14 * i]));
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<int>{0, 16, 24, 32, 48}));

    const std::string manifest = exe.Bytes(MAKEINTRESOURCEA(1), RT_MANIFEST);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);

    const std::string font = exe.Bytes("ROBOTO-REGULAR.TTF", "TTF");
    ASSERT_GE(font.size(), 4u);
    EXPECT_EQ(font.substr(0, 4), std::string("\0\1\0\0", 4)); // a TrueType font
    EXPECT_NE(exe.Bytes("TESSALINE_LOGO.SVG", "SVG").find("<svg"), std::string::npos);
}

TEST(Program, TwoStartsAtOnceLeaveOneProgram)
{
    ProgramDriver a;
    ProgramDriver b;
    ASSERT_TRUE(a.Start("--no-io"));
    ASSERT_TRUE(b.Start("--no-io"));
    // Whichever made the mutex runs; the other ends with 0, whatever the timing.
    ProgramDriver* running = nullptr;
    int ended = -1;
    for (int i = 0; i < 400 && !running; ++i)
    {
        if ((ended = a.WaitForExit(0)) >= 0)
            running = &b;
        else if ((ended = b.WaitForExit(0)) >= 0)
            running = &a;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(running, nullptr) << "both still run";
    EXPECT_EQ(ended, 0);
    EXPECT_NE(running->WaitForMainWindow(), nullptr);
    EXPECT_EQ(running->WaitForExit(1000), -1);
}

/// Presses Ctrl+Shift+S in the program's main window, answers No to the offer to open the
/// picture, and reads it back; the picture's path, empty when the command failed.
std::string SaveScreenshotByKeys(ProgramDriver& program, HWND window, PngImage& image)
{
    if (!BringToFront(window))
        return {};
    PressChord({VK_CONTROL, VK_SHIFT, 'S'});
    HWND saved = program.WaitForDialog("Screenshot Saved");
    if (saved == nullptr)
        return {};
    const std::string text = DialogText(saved);
    std::smatch match;
    const bool named = std::regex_match(
        text,
        match,
        std::regex("Screenshot saved to:\\s+(.*LUMENFALL_screenshot_20[0-9]{6}_[0-9]{6}\\.png)"
                   "\\s+Open it\\?"));
    EXPECT_TRUE(named) << text;
    ClickButton(saved, IDNO);
    WaitUntilClosed(saved);
    if (!named)
        return {};
    const std::string path = match[1];
    EXPECT_TRUE(ReadPng(path, image)) << path;
    return path;
}

TEST(Program, SaveScreenshotKeysWriteATimeStampedFileInTheTemporaryFolder)
{
    // A temporary folder named in three scripts, as a user's profile folder can be.
    const std::string temp = TempFolder() + "Lumenfall T\xC3\xABst \xE9\x9F\xB3\\";
    ProgramDriver program;
    ASSERT_TRUE(MakeFolder(temp));
    HWND window = program.StartWindow("--no-io", {"TMP=" + temp, "TEMP=" + temp});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(BringToFront(window));
    // Ctrl+D (a Debug command) does nothing; Ctrl+Shift+S saves.
    PressChord({VK_CONTROL, 'D'});
    PngImage image;
    const std::string path = SaveScreenshotByKeys(program, window, image);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(temp, 0), 0u) << path;
    EXPECT_EQ(image.width, kEditorWidth);
    EXPECT_EQ(image.height, kEditorHeight);
    ExpectOpaque(image);
    ExpectBasicPage(image);
    RemovePath(path);
    RemovePath(temp);
    EXPECT_EQ(DialogsOf(program.ProcessId()).size(), 1u); // nothing else opened
}

TEST(Program, SaveScreenshotKeysReportAFileThatCannotBeWritten)
{
    const std::string temp = TempFolder() + "lumenfall-no-such-folder\\";
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io", {"TMP=" + temp, "TEMP=" + temp});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(BringToFront(window));
    PressChord({VK_CONTROL, VK_SHIFT, 'S'});
    HWND error = program.WaitForDialog("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(DialogText(error), "Failed to save screenshot");
    ClickButton(error, IDOK);
    WaitUntilClosed(error);
    EXPECT_EQ(program.WaitForExit(0), -1); // it runs on
}

TEST(Program, AClickOnASectionButtonShowsTheOtherPageInTheScreenshot)
{
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    HWND editor = GetWindow(window, GW_CHILD);
    ASSERT_NE(editor, nullptr);
    // ADVANCED, under the display on the left; its page opens on SPACE.
    const LPARAM advanced = MAKELPARAM(253, 341);
    PostMessageW(editor, WM_MOUSEMOVE, 0, advanced);
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, advanced);
    PostMessageW(editor, WM_LBUTTONUP, 0, advanced);
    PngImage image;
    const std::string path = SaveScreenshotByKeys(program, window, image);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(image.width, kEditorWidth);
    ASSERT_EQ(image.height, kEditorHeight);
    ExpectNear(image, 400, 350, {70, 54, 38}, 1, "SPACE, lit");
    ExpectNear(image, 140, 430, {32, 40, 44}, 1, "knob panel where Decay was");
    ExpectNear(image, 325, 200, {24, 32, 36}, 1, "display panel");
    RemovePath(path);
}

TEST(Program, TheEditorsCornerScalesTheWindowWithIt)
{
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    HWND editor = GetWindow(window, GW_CHILD);
    ASSERT_NE(editor, nullptr);
    // The corner grip dragged up and to the left.
    PostMessageW(editor, WM_MOUSEMOVE, 0, MAKELPARAM(1096, 756));
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1096, 756));
    PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1000, 690));
    PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 620));
    PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(900, 620));
    // Each move resizes; the size is read once it has stood still for a moment.
    LONG last = kEditorWidth;
    for (int i = 0, still = 0; i < 200 && still < 10; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const LONG now = ClientSize(window).cx;
        still = now != kEditorWidth && now == last ? still + 1 : 0;
        last = now;
    }
    const SIZE client = ClientSize(window);
    const SIZE shown = ClientSize(editor);
    EXPECT_LT(client.cx, kEditorWidth);
    EXPECT_EQ(client.cx, shown.cx);
    EXPECT_EQ(client.cy, shown.cy);

    // The picture is the editor at its new size, every pixel its own.
    PngImage image;
    const std::string path = SaveScreenshotByKeys(program, window, image);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(image.width, shown.cx);
    EXPECT_EQ(image.height, shown.cy);
    ExpectOpaque(image);
    RemovePath(path);
}

/// The Preferences dialog of a running program, opened from its menu command.
HWND OpenPreferences(ProgramDriver& program, HWND window)
{
    PostMessageW(window, WM_COMMAND, ID_PREFERENCES, 0);
    return program.WaitForDialog("Preferences");
}

int ItemCount(HWND dialog, int id)
{
    return int(SendMessageW(GetDlgItem(dialog, id), CB_GETCOUNT, 0, 0));
}

TEST(Program, PreferencesOkSavesANewBufferSize)
{
    RemoveSettingsFolder();
    ProgramDriver program;
    HWND window = program.StartWindow("");
    ASSERT_NE(window, nullptr);
    HWND preferences = OpenPreferences(program, window);
    ASSERT_NE(preferences, nullptr);
    EXPECT_GE(ItemCount(preferences, IDC_AUDIO_OUT_DEVICE), 1);
    ChooseItem(preferences, IDC_BUFFER_SIZE, 5); // "256"
    EXPECT_EQ(ParseSettingsFile(ReadSettingsFileText()).at("audio/buffer"), "512");
    ClickButton(preferences, IDOK);
    WaitUntilClosed(preferences);
    EXPECT_FALSE(IsWindow(preferences));
    const auto saved = [] { return ParseSettingsFile(ReadSettingsFileText())["audio/buffer"]; };
    for (int i = 0; i < 100 && saved() != "256"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(saved(), "256");
}

TEST(Program, PreferencesCancelAfterADeviceChangeRestoresTheFile)
{
    RemoveSettingsFolder();
    ProgramDriver program;
    HWND window = program.StartWindow("");
    ASSERT_NE(window, nullptr);
    const std::string before = ReadSettingsFileText();
    EXPECT_EQ(ParseSettingsFile(before).at("audio/outdev"), "Default Device");

    HWND preferences = OpenPreferences(program, window);
    ASSERT_NE(preferences, nullptr);
    HWND outputs = GetDlgItem(preferences, IDC_AUDIO_OUT_DEVICE);
    ASSERT_EQ(ItemCount(preferences, IDC_AUDIO_OUT_DEVICE), 2); // "Default Device", "default"
    const int other = 1 - int(SendMessageW(outputs, CB_GETCURSEL, 0, 0));
    ChooseItem(preferences, IDC_AUDIO_OUT_DEVICE, other);
    // Apply moves the stream to the other device; Cancel moves it back.
    SendMessageW(preferences, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), 0);
    ClickButton(preferences, IDCANCEL);
    for (int i = 0; i < 100 && IsWindow(preferences); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ParseSettingsFile(ReadSettingsFileText()), ParseSettingsFile(before));
    // The dialog opens again on the saved device.
    preferences = OpenPreferences(program, window);
    ASSERT_NE(preferences, nullptr);
    EXPECT_NE(int(SendMessageW(GetDlgItem(preferences, IDC_AUDIO_OUT_DEVICE), CB_GETCURSEL, 0, 0)),
              other);
    ClickButton(preferences, IDCANCEL);
}

TEST(Program, PreferencesWithoutDevicesListsNothing)
{
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    // Opened by its keys, Ctrl and the comma key.
    ASSERT_TRUE(BringToFront(window));
    PressChord({VK_CONTROL, VK_OEM_COMMA});
    HWND preferences = program.WaitForDialog("Preferences");
    ASSERT_NE(preferences, nullptr);
    for (int id : {IDC_AUDIO_IN_DEVICE,
                   IDC_AUDIO_OUT_DEVICE,
                   IDC_SAMPLE_RATE,
                   IDC_MIDI_IN_DEVICE,
                   IDC_MIDI_OUT_DEVICE,
                   IDC_MIDI_IN_CHANNEL})
        EXPECT_EQ(ItemCount(preferences, id), 0) << id;
    EXPECT_EQ(ItemCount(preferences, IDC_BUFFER_SIZE), 11);
    ClickButton(preferences, IDOK);
}

// ---- The editor in the main window, under the real pointer.

namespace layout = lumenfall::editor;
const plugkit::canvas::IBounds kDecayKnob = layout::KnobBounds(0, 4, layout::kBasicCellWidth);
const plugkit::canvas::IBounds kDecayValue = layout::ValueZone(kDecayKnob);

/// The editor inside the program's main window.
struct EditorOnScreen
{
    HWND window = nullptr;
    POINT origin = {}; ///< its client area's top left corner on the screen

    EditorOnScreen() = default;
    explicit EditorOnScreen(HWND mainWindow)
        : window(GetWindow(mainWindow, GW_CHILD))
    {
        ClientToScreen(window, &origin);
    }
    /// An editor rectangle (editor units are pixels at the program's scale 1) on the screen.
    RECT OnScreen(const plugkit::canvas::IBounds& b) const
    {
        return {
            origin.x + LONG(b.L), origin.y + LONG(b.T), origin.x + LONG(b.R), origin.y + LONG(b.B)};
    }
    void PointAt(float x, float y) const { SetCursorPos(origin.x + int(x), origin.y + int(y)); }
    /// The real pointer from the bare backdrop to (x, y) in steps, as a hand moves it.
    void MoveTo(float x, float y) const
    {
        constexpr int kSteps = 8;
        PointAt(10, 420);
        for (int i = 1; i <= kSteps; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            PointAt(10 + (x - 10) * i / kSteps, 420 + (y - 420) * i / kSteps);
        }
    }
};

struct ProcessWindowSearch
{
    DWORD process;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK FindVisibleOfClass(HWND window, LPARAM search)
{
    auto& s = *reinterpret_cast<ProcessWindowSearch*>(search);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process != s.process || !IsWindowVisible(window) || _wcsicmp(name, s.className) != 0)
        return TRUE;
    s.found = window;
    return FALSE;
}

/// The program's visible window of class `className`; null while there is none.
HWND VisibleWindowOfClass(const ProgramDriver& program, const wchar_t* className)
{
    ProcessWindowSearch search{program.ProcessId(), className, nullptr};
    EnumWindows(&FindVisibleOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

/// The program's tooltip while one shows; null while none does.
HWND ShownTooltip(const ProgramDriver& program)
{
    return VisibleWindowOfClass(program, L"tooltips_class32");
}

/// The program started without devices, its main window in front: its editor under the real
/// pointer.
class ProgramEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = program.StartWindow("--no-io");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(BringToFront(window));
        editor = EditorOnScreen(window);
    }
    bool TooltipShown() const { return ShownTooltip(program) != nullptr; }

    ProgramDriver program;
    HWND window = nullptr;
    EditorOnScreen editor;
};

TEST_F(ProgramEditor, AKnobsTooltipShowsUnderTheKnobAndGoesWhenItsValueChanges)
{
    const float dialX = (kDecayKnob.L + kDecayKnob.R) / 2.f;
    const float dialY = kDecayKnob.T + 61.f;
    const auto shown = [&] { return TooltipShown(); };

    // Resting on the Decay dial shows its tip under the whole knob, clear of the value box.
    editor.MoveTo(dialX, dialY);
    ASSERT_TRUE(WaitFor(shown, 3000));
    const RECT tip = WindowRect(ShownTooltip(program));
    const RECT knob = editor.OnScreen(kDecayKnob);
    const RECT value = editor.OnScreen(kDecayValue);
    EXPECT_FALSE(Overlap(tip, value));
    EXPECT_GE(tip.top, knob.bottom - 1);
    EXPECT_LE(tip.top, knob.bottom + 4);
    const RECT both{knob.left, knob.top, std::max(knob.right, tip.right), tip.bottom};
    CaptureScreen(both, LUMENFALL_TEST_OUTPUT "/program-tooltip-under-knob.png");

    // The wheel or an arrow key over the knob changes its value: the tip goes at once and stays
    // away while the pointer rests there.
    const std::function<void()> changes[] = {
        [&]
        {
            PostMessageW(editor.window,
                         WM_MOUSEWHEEL,
                         MAKEWPARAM(0, 120),
                         MAKELPARAM(editor.origin.x + int(dialX), editor.origin.y + int(dialY)));
        },
        [&] { PressChord({VK_UP}); },
    };
    for (const auto& change : changes)
    {
        editor.MoveTo(dialX, dialY);
        ASSERT_TRUE(WaitFor(shown, 3000));
        change();
        EXPECT_TRUE(WaitFor([&] { return !shown(); }, 500));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_FALSE(shown());
    }
}

TEST_F(ProgramEditor, NoTooltipOutlivesItsControlOrShowsAwayFromIt)
{
    const auto shown = [&] { return TooltipShown(); };
    const auto noneFor = [&](int ms)
    {
        for (int waited = 0; waited < ms; waited += 20)
        {
            if (shown())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };

    // Smoothly off the Decay dial onto the bare panel between two knobs: its tip goes with it,
    // and resting there shows none.
    const float dialX = (kDecayKnob.L + kDecayKnob.R) / 2.f;
    const float dialY = kDecayKnob.T + 61.f;
    editor.MoveTo(dialX, dialY);
    ASSERT_TRUE(WaitFor(shown, 3000));
    for (float x = dialX; x <= kDecayKnob.R + 19.f; x += 16.f)
    {
        editor.PointAt(x, dialY);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_TRUE(WaitFor([&] { return !shown(); }, 300));
    EXPECT_TRUE(noneFor(1500));

    // A choice from the model and from the preset menu, the pointer landing on the display
    // (which has no tip): the menu box's tip shows neither there nor anywhere else.
    for (const plugkit::canvas::IBounds& box :
         {layout::kModelMenuBounds, layout::kPresetMenuBounds})
    {
        const float x = (box.L + box.R) / 2.f;
        const float y = (box.T + box.B) / 2.f;
        editor.MoveTo(x, y);
        ASSERT_TRUE(WaitFor(shown, 3000));
        PostMessageW(editor.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(int(x), int(y)));
        PostMessageW(editor.window, WM_LBUTTONUP, 0, MAKELPARAM(int(x), int(y)));
        ASSERT_TRUE(
            WaitFor([&] { return VisibleWindowOfClass(program, L"#32768") != nullptr; }, 3000));
        EXPECT_FALSE(shown());
        editor.PointAt(700, 300);
        PressChord({VK_DOWN});
        PressChord({VK_RETURN});
        EXPECT_TRUE(
            WaitFor([&] { return VisibleWindowOfClass(program, L"#32768") == nullptr; }, 3000));
        EXPECT_TRUE(noneFor(1500)) << "after the menu at " << x;
    }
}

/// Moves the picture at `path` into the build folder as `name`, to look at.
void KeepPicture(const std::string& path, const std::string& name)
{
    plugkit::app::WideText from;
    plugkit::app::WideText to;
    from.Assign(path.c_str());
    to.Assign(("Z:" LUMENFALL_TEST_OUTPUT "/" + name).c_str());
    MoveFileExW(from.Get(), to.Get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

/// Pixels of `a` and `b` (same size) that differ in `r` (editor units at scale 1).
int DifferingPixels(const PngImage& a, const PngImage& b, const plugkit::canvas::IBounds& r)
{
    int differing = 0;
    for (int y = int(r.T); y < int(r.B); ++y)
        for (int x = int(r.L); x < int(r.R); ++x)
            differing += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    return differing;
}

TEST_F(ProgramEditor, TheClickThatEndsATypedValueTakesTheValueAndDoesWhatItWasFor)
{
    PngImage before;
    const std::string first = SaveScreenshotByKeys(program, window, before);
    ASSERT_FALSE(first.empty());
    RemovePath(first);

    // Decay's value box opened, "20" typed, then ADVANCED clicked instead of Return.
    ASSERT_TRUE(BringToFront(window));
    const int boxX = int((kDecayValue.L + kDecayValue.R) / 2.f);
    const int boxY = int((kDecayValue.T + kDecayValue.B) / 2.f);
    PostMessageW(editor.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(boxX, boxY));
    PostMessageW(editor.window, WM_LBUTTONUP, 0, MAKELPARAM(boxX, boxY));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PressChord({'2'});
    PressChord({'0'});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const LPARAM advanced = MAKELPARAM(253, 341);
    PostMessageW(editor.window, WM_LBUTTONDOWN, MK_LBUTTON, advanced);
    PostMessageW(editor.window, WM_LBUTTONUP, 0, advanced);

    // One click did both: the page is ADVANCED's, and the decay guide follows 20 s.
    PngImage after;
    const std::string second = SaveScreenshotByKeys(program, window, after);
    ASSERT_FALSE(second.empty());
    ExpectNear(after, 400, 350, {70, 54, 38}, 1, "SPACE, lit");
    EXPECT_GT(DifferingPixels(before, after, {700, 130, 1050, 300}), 500) << "decay guide";
    KeepPicture(second, "program-click-ends-entry.png");
}

// ---- The program's own windows: their icon and where they open.

/// The images of the icon a window manager shows for `window` (its X window's _NET_WM_ICON):
/// width, height, then that many ARGB pixels, for each image; empty when there is none.
std::vector<uint32_t> WindowManagerIcon(HWND window)
{
    const auto x = reinterpret_cast<uintptr_t>(GetPropW(window, L"__wine_x11_whole_window"));
    if (!x)
        return {};
    const std::vector<unsigned char> text = plugkit::canvas::platform::test::RunUnixCommand(
        "/usr/bin/xprop -id " + std::to_string(x) + " -notype 32c _NET_WM_ICON > $out");
    std::vector<uint32_t> values;
    const std::string listed(text.begin(), text.end());
    const size_t equals = listed.find('=');
    if (equals == std::string::npos)
        return values;
    const char* p = listed.c_str() + equals + 1;
    for (char* end = nullptr;; p = end + (*end == ',' ? 1 : 0))
    {
        const unsigned long value = std::strtoul(p, &end, 10);
        if (end == p)
            break;
        values.push_back(uint32_t(value));
    }
    return values;
}

/// The `size` x `size` image of `icon` (as width, height and pixels) as ARGB; empty without one.
std::vector<uint32_t> IconImage(const std::vector<uint32_t>& icon, uint32_t size)
{
    for (size_t at = 0; at + 2 <= icon.size();)
    {
        const size_t pixels = size_t(icon[at]) * icon[at + 1];
        if (icon[at] == size && icon[at + 1] == size && at + 2 + pixels <= icon.size())
            return {icon.begin() + long(at + 2), icon.begin() + long(at + 2 + pixels)};
        at += 2 + pixels;
    }
    return {};
}

/// The program file's IDI_APP_ICON at `size` pixels as ARGB, top row first.
std::vector<uint32_t> ProgramIconImage(const ProgramResources& exe, int size)
{
    std::vector<uint32_t> argb;
    const std::string group = exe.Bytes(MAKEINTRESOURCEA(IDI_APP_ICON), RT_GROUP_ICON);
    if (group.empty())
        return argb;
    const int id = LookupIconIdFromDirectoryEx(
        reinterpret_cast<BYTE*>(const_cast<char*>(group.data())), TRUE, size, size, 0);
    std::string image = exe.Bytes(MAKEINTRESOURCEA(id), RT_ICON);
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()),
                                          DWORD(image.size()),
                                          TRUE,
                                          0x00030000,
                                          size,
                                          size,
                                          0);
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return argb;
    BITMAPINFO bits = {};
    bits.bmiHeader.biSize = sizeof bits.bmiHeader;
    bits.bmiHeader.biWidth = size;
    bits.bmiHeader.biHeight = -size;
    bits.bmiHeader.biPlanes = 1;
    bits.bmiHeader.biBitCount = 32;
    argb.resize(size_t(size) * size);
    HDC screen = GetDC(nullptr);
    if (!GetDIBits(screen, info.hbmColor, 0, UINT(size), argb.data(), &bits, DIB_RGB_COLORS))
        argb.clear();
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return argb;
}

/// Pixels of two ARGB images of the same size that differ by more than 2 in any channel.
int DifferingArgb(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 2)
            {
                ++differing;
                break;
            }
    return differing;
}

/// Whether the title bar of `window` on the screen shows the program's icon: its amber source
/// and its teal arcs, which the system's default icon has neither of. The strip is written as
/// `picture` to look at.
bool TitleBarShowsProgramIcon(HWND window, const std::string& picture)
{
    RECT outer = {};
    GetWindowRect(window, &outer);
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    const RECT strip{outer.left, outer.top, outer.left + 120, client.y};
    const std::vector<unsigned char> rgb = CaptureScreen(strip, picture);
    bool amber = false;
    bool teal = false;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        amber =
            amber || (std::abs(r - 215) < 30 && std::abs(g - 165) < 30 && std::abs(b - 109) < 30);
        teal = teal || (std::abs(r - 113) < 30 && std::abs(g - 197) < 30 && std::abs(b - 191) < 30);
    }
    return amber && teal;
}

/// Opens the dialog titled `title` by menu command `command` of the main window `window`, hands
/// it to `check`, and closes it with its button `button`.
void WithDialog(ProgramDriver& program,
                HWND window,
                int command,
                const char* title,
                int button,
                const std::function<void(HWND)>& check)
{
    PostMessageW(window, WM_COMMAND, WPARAM(command), 0);
    HWND dialog = program.WaitForDialog(title);
    ASSERT_NE(dialog, nullptr) << title;
    check(dialog);
    ClickButton(dialog, button);
    WaitUntilClosed(dialog);
}

TEST(Program, ItsWindowsDialogsAndMessagesCarryItsIcon)
{
    // Wine then draws the title bars itself, as Windows does (the test display has no window
    // manager to draw them).
    const UserSetting titleBars(L"Software\\Wine\\X11 Driver", L"Decorated", L"N");
    const ProgramResources exe;
    const std::vector<uint32_t> expected = ProgramIconImage(exe, 32);
    ASSERT_EQ(expected.size(), 32u * 32u);

    ProgramDriver program;
    HWND window = program.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    const auto expectIcon = [&](HWND shown, const char* what, const char* picture)
    {
        // What a window manager, the taskbar and the task switcher show...
        const std::vector<uint32_t> image = IconImage(WindowManagerIcon(shown), 32);
        ASSERT_EQ(image.size(), expected.size()) << what;
        EXPECT_LT(DifferingArgb(image, expected), 16) << what;
        // ...and the title bar on the screen.
        EXPECT_TRUE(TitleBarShowsProgramIcon(shown, picture)) << what;
    };
    expectIcon(window, "main window", LUMENFALL_TEST_OUTPUT "/program-icon-main.png");
    WithDialog(program,
               window,
               ID_PREFERENCES,
               "Preferences",
               IDCANCEL,
               [&](HWND preferences) {
                   expectIcon(preferences,
                              "Preferences",
                              LUMENFALL_TEST_OUTPUT "/program-icon-preferences.png");
               });
    WithDialog(program,
               window,
               ID_ABOUT,
               "LUMENFALL",
               IDOK,
               [&](HWND about)
               { expectIcon(about, "About", LUMENFALL_TEST_OUTPUT "/program-icon-about.png"); });
}

/// Where a dialog of `size` belongs over `owner`: its middle, moved onto the work area.
POINT CentredOver(const RECT& owner, SIZE size)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const LONG x = owner.left + (owner.right - owner.left - size.cx) / 2;
    const LONG y = owner.top + (owner.bottom - owner.top - size.cy) / 2;
    return {std::max(work.left, std::min(x, work.right - size.cx)),
            std::max(work.top, std::min(y, work.bottom - size.cy))};
}

TEST(Program, DialogsAndMessagesOpenOverTheMainWindowWhereverItStands)
{
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io");
    ASSERT_NE(window, nullptr);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT r = {};
    GetWindowRect(window, &r);
    const SIZE outer{r.right - r.left, r.bottom - r.top};
    const auto expectOver = [&](HWND dialog, const char* what)
    {
        RECT main = {};
        RECT shown = {};
        GetWindowRect(window, &main);
        GetWindowRect(dialog, &shown);
        const POINT at = CentredOver(main, {shown.right - shown.left, shown.bottom - shown.top});
        EXPECT_NEAR(shown.left, at.x, 1) << what;
        EXPECT_NEAR(shown.top, at.y, 1) << what;
        EXPECT_TRUE(Overlap(shown, main)) << what;
    };

    // In the top left corner, half off the screen, then in the bottom right one.
    const POINT corners[] = {{-outer.cx / 2, 0},
                             {screenWidth - outer.cx / 2, screenHeight - outer.cy / 2}};
    for (const POINT& corner : corners)
    {
        SetWindowPos(
            window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(WaitFor(
            [&]
            {
                RECT now = {};
                GetWindowRect(window, &now);
                return now.left == corner.x && now.top == corner.y;
            },
            3000));

        WithDialog(program,
                   window,
                   ID_PREFERENCES,
                   "Preferences",
                   IDCANCEL,
                   [&](HWND preferences)
                   {
                       expectOver(preferences, "Preferences");
                       if (corner.x >= 0)
                           return;
                       std::this_thread::sleep_for(std::chrono::milliseconds(300)); // drawn
                       CaptureScreen({0, 0, screenWidth / 2, screenHeight / 2},
                                     LUMENFALL_TEST_OUTPUT "/program-preferences-over-corner.png");
                   });
        WithDialog(program,
                   window,
                   ID_ABOUT,
                   "LUMENFALL",
                   IDOK,
                   [&](HWND about) { expectOver(about, "About"); });
    }

    // The screenshot's message too.
    ASSERT_TRUE(BringToFront(window));
    PressChord({VK_CONTROL, VK_SHIFT, 'S'});
    HWND saved = program.WaitForDialog("Screenshot Saved");
    ASSERT_NE(saved, nullptr);
    expectOver(saved, "Screenshot Saved");
    const std::string text = DialogText(saved);
    ClickButton(saved, IDNO);
    WaitUntilClosed(saved);
    std::smatch path;
    if (std::regex_search(text, path, std::regex("[A-Za-z]:\\\\.*\\.png")))
        RemovePath(path[0]);
}

} // namespace
