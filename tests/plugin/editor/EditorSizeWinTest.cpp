// The editor at every size as a user sees it, under Wine on a display of its own large enough for
// twice the editor's size: the real LUMENFALL.vst3 in the test host and LUMENFALL.exe, resized by
// the host, by the host's content scale (given after attaching or before, and given again after a
// re-opening or not) and by the corner grip dragged with real input, then closed and opened again.
// Each picture is read from the X screen (or, presented by swapping, from the GL window Wine keeps
// off it) and compared with the editor at its first size, scaled, as a person compares two
// pictures: cell by cell, so that a black band, a shift or a strip of stale pixels shows, and the
// antialiasing of another scale does not. The pictures are written to
// build/editor/wine/resize-*.png.
#include "plugin/editor/EditorLayout.h"
#include "plugkit/app/ScreenshotFile.h"
#include "tests/support/ModuleFixture.h"
#include "tests/support/WinTestSupport.h"
#include "tests/support/app/ProgramDriver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace lumenfall::test
{
namespace
{

// The screen, the pointer and windows, as the window tests reach them.
using namespace plugkit::canvas::platform::test;
using editor::kEditorHeight;
using editor::kEditorWidth;

/// The grid a picture is compared in, and the largest difference of a cell's mean colour (per
/// channel, 0 to 255) that still counts as the same picture. Another scale moves a fine line or
/// a letter across a cell's edge: 14 at most at the scales here; a black band, a shifted editor
/// or a stale strip changes whole cells by 50 and more.
constexpr int kCellColumns = 44;
constexpr int kCellRows = 30;
constexpr int kSameCell = 24;

enum class Present
{
    Gdi,
    Swap,
    kNumPresents
};

const char* Name(Present present)
{
    return present == Present::Gdi ? "gdi" : "swap";
}

/// The picture `name`'s file under build/editor/wine/ (a Unix path, which Wine reaches through
/// drive Z:).
std::string PngPath(const std::string& name)
{
    const std::string dir = std::string(LUMENFALL_PNG_DIR) + "/wine";
    std::filesystem::create_directories(dir);
    return dir + "/resize-" + name + ".png";
}

SIZE ClientSize(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

/// What the user sees of the editor window `editor`, `width` x `height` pixels: the X screen
/// where it is (presented through GDI), or the GL window Wine keeps off the screen (presented
/// by swapping, which Wine never shows).
Picture Shown(Present present, HWND editor, int width, int height)
{
    if (present == Present::Swap)
        return CaptureGlWindow(width, height);
    const RECT r = ClientOnScreen(editor);
    Picture picture;
    picture.rgb = CaptureScreen(r.left, r.top, width, height);
    if (!picture.rgb.empty())
    {
        picture.width = width;
        picture.height = height;
    }
    return picture;
}

/// `picture` written as build/editor/wine/resize-`name`.png.
void Write(const Picture& picture, const std::string& name)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(picture.rgb.size() / 3 * 4);
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        rgba.insert(rgba.end(), {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2], 255});
    EXPECT_TRUE(plugkit::app::WritePngFile(
        rgba.data(), picture.width, picture.height, PngPath(name).c_str()))
        << name;
}

/// Each cell's mean colour, cells taken at the same fractions of the picture's size.
std::vector<int> CellMeans(const Picture& p)
{
    std::vector<int> means;
    for (int row = 0; row < kCellRows; ++row)
    {
        for (int column = 0; column < kCellColumns; ++column)
        {
            const int x0 = column * p.width / kCellColumns;
            const int x1 = (column + 1) * p.width / kCellColumns;
            const int y0 = row * p.height / kCellRows;
            const int y1 = (row + 1) * p.height / kCellRows;
            long sums[3] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += p.At(x, y)[c];
            const long n = std::max(1L, static_cast<long>((x1 - x0) * (y1 - y0)));
            for (long sum : sums)
                means.push_back(static_cast<int>(sum / n));
        }
    }
    return means;
}

/// The largest difference of a cell's mean colour between the two pictures, and where.
struct Difference
{
    int worst = 0;
    int column = 0;
    int row = 0;
};

Difference Compare(const Picture& shown, const Picture& reference)
{
    const std::vector<int> a = CellMeans(shown);
    const std::vector<int> b = CellMeans(reference);
    Difference d;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int difference = std::abs(a[i] - b[i]);
        if (difference > d.worst)
        {
            const int cell = static_cast<int>(i / 3);
            d = {difference, cell % kCellColumns, cell / kCellColumns};
        }
    }
    return d;
}

/// The pointer out of every window, where it hovers over nothing the editor would light up.
void PointerAway()
{
    SendPointerMove(5, 5);
}

/// The editor at its first size once its first frame is shown, written as
/// resize-`name`-first.png.
Picture FirstPicture(Present present, HWND editor, const std::string& name)
{
    Picture shown;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        PumpFor(attempt == 0 ? 400 : 250);
        shown = Shown(present, editor, kEditorWidth, kEditorHeight);
        // Drawn: more than the one or two colours of an empty window.
        std::set<unsigned> colours;
        for (size_t i = 0; i + 2 < shown.rgb.size(); i += 3 * 7)
            colours.insert(shown.rgb[i] << 16 | shown.rgb[i + 1] << 8 | shown.rgb[i + 2]);
        if (colours.size() > 16)
            break;
    }
    if (!shown.Empty())
        Write(shown, name + "-first");
    return shown;
}

/// Waits until the editor window `editor` shows `reference` at `width` x `height` (frames come
/// with the display ticks; a loaded machine may take a while), then checks what it shows,
/// written as resize-`name`.png.
void ExpectShowsTheEditor(Present present,
                          HWND editor,
                          int width,
                          int height,
                          const Picture& reference,
                          const std::string& name)
{
    SCOPED_TRACE(name);
    Picture shown;
    Difference d;
    for (int attempt = 0; attempt < 12; ++attempt)
    {
        PumpFor(attempt == 0 ? 400 : 250);
        shown = Shown(present, editor, width, height);
        if (!shown.Empty() && (d = Compare(shown, reference)).worst <= kSameCell)
            break;
    }
    ASSERT_FALSE(shown.Empty()) << "no picture of " << width << "x" << height;
    Write(shown, name);
    EXPECT_LE(d.worst, kSameCell) << "cell " << d.column << "," << d.row << " of " << kCellColumns
                                  << "x" << kCellRows << " differs by " << d.worst;
}

/// The editor window (the only child) of `parent`.
HWND EditorOf(HWND parent)
{
    return GetWindow(parent, GW_CHILD);
}

/// Waits until the size of `window` has stood still for `ticks` x 25 ms after a drag.
void WaitForStillSize(HWND window, int ticks = 12)
{
    SIZE last = ClientSize(window);
    for (int i = 0, still = 0; i < 120 && still < ticks; ++i)
    {
        PumpFor(25);
        const SIZE now = ClientSize(window);
        still = now.cx == last.cx && now.cy == last.cy ? still + 1 : 0;
        last = now;
    }
}

/// The corner grip of the editor window `editor` dragged by (dx, dy) screen pixels with real
/// input, in steps, as a hand drags it.
void DragGrip(HWND editor, int dx, int dy)
{
    const RECT r = ClientOnScreen(editor);
    const int x = r.right - 3;
    const int y = r.bottom - 3;
    SendPointerMove(x, y);
    PumpFor(200);
    SendButton(MOUSEEVENTF_LEFTDOWN);
    constexpr int kSteps = 10;
    // Each step waits for the window to follow, as a hand watching the window does. Steps that
    // came faster than the program followed sometimes left its window (and the editor with it)
    // one step short of the pointer under Wine on a loaded machine (1 run in 8).
    for (int i = 1; i <= kSteps; ++i)
    {
        SendPointerMove(x + dx * i / kSteps, y + dy * i / kSteps);
        WaitForStillSize(editor, i < kSteps ? 4 : 12);
    }
    SendButton(MOUSEEVENTF_LEFTUP);
    PointerAway();
}

// ---- The plug-in module in the test host.

enum class Change
{
    HostResize,           ///< checkSizeConstraint, the host's window, onSize
    ContentScale,         ///< setContentScaleFactor after attaching, again after each attaching
    ContentScaleOnce,     ///< setContentScaleFactor after attaching, never again
    ScaleBeforeAttaching, ///< setContentScaleFactor before a view is attached, never again
    Grip,                 ///< the editor's corner grip dragged by (width, height) pixels
    kNumChanges
};

struct SizeCase
{
    const char* name;
    Change change;
    /// The host's rectangle, the grip's drag, or the content scale's factor.
    int width;
    int height;
    float factor;
    /// Where the host resizes the editor to first (0 for nowhere).
    int fromWidth;
    int fromHeight;
    /// The size the editor, the view and the host's window agree on after the change.
    int expectedWidth;
    int expectedHeight;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleSize : public ModuleTest,
                   public ::testing::WithParamInterface<std::tuple<Present, SizeCase>>
{
public:
    static void SetUpTestSuite()
    {
        ModuleTest::SetUpTestSuite();
        // One window for the whole suite: Wine without a window manager takes two seconds to
        // destroy a top-level window.
        window = new HostWindow(40, 40, kEditorWidth, kEditorHeight);
    }
    static void TearDownTestSuite()
    {
        delete window;
        ModuleTest::TearDownTestSuite();
    }

protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        SetEnvironmentVariableA("LUMENFALL_PRESENT", Name(std::get<0>(GetParam())));
        plugin = NewPlugin(0.0);
        frame.mWindow = window->Get();
        PlugFrame::SizeClientArea(window->Get(), kEditorWidth, kEditorHeight);
        PointerAway();
    }
    void TearDown() override
    {
        if (view != nullptr)
        {
            view->removed();
            view->release();
        }
        plugin.reset();
        SetEnvironmentVariableA("LUMENFALL_PRESENT", nullptr);
    }

    /// Opens a view as a host does: its content scale given first when `factor` is not 0, its
    /// size asked and given to the host's window.
    void Open(float factor = 0.f)
    {
        view = plugin->mController->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        if (factor != 0.f)
            SetContentScale(factor);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        PlugFrame::SizeClientArea(window->Get(), size.getWidth(), size.getHeight());
        ASSERT_EQ(view->attached(window->Get(), kPlatformTypeHWND), kResultOk);
    }

    void Close()
    {
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->release(), 0u);
        view = nullptr;
    }

    /// A host's resize: the rectangle as the view constrains it becomes the window's and the
    /// view's.
    void HostResize(int width, int height)
    {
        ViewRect r(0, 0, width, height);
        ASSERT_EQ(view->checkSizeConstraint(&r), kResultOk);
        PlugFrame::SizeClientArea(window->Get(), r.getWidth(), r.getHeight());
        ASSERT_EQ(view->onSize(&r), kResultOk);
    }

    void SetContentScale(float factor)
    {
        IPlugViewContentScaleSupport* scale = nullptr;
        ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, (void**)&scale),
                  kResultOk);
        EXPECT_EQ(scale->setContentScaleFactor(factor), kResultOk);
        scale->release();
    }

    /// Every size the editor asked of the host since the requests were cleared is `width` x
    /// `height`: none on the way there.
    void ExpectAskedOnly(int width, int height)
    {
        for (const ViewRect& r : frame.mRequests)
        {
            EXPECT_EQ(r.getWidth(), width) << "a size asked of the host";
            EXPECT_EQ(r.getHeight(), height) << "a size asked of the host";
        }
    }

    /// The view's size, the editor window's and the host's client area; all agree.
    SIZE AgreedSize()
    {
        ViewRect size;
        EXPECT_EQ(view->getSize(&size), kResultOk);
        const SIZE editor = ClientSize(EditorOf(window->Get()));
        const SIZE host = ClientSize(window->Get());
        EXPECT_EQ(size.getWidth(), editor.cx) << "getSize and the editor window";
        EXPECT_EQ(size.getHeight(), editor.cy) << "getSize and the editor window";
        EXPECT_EQ(host.cx, editor.cx) << "the host's client area and the editor window";
        EXPECT_EQ(host.cy, editor.cy) << "the host's client area and the editor window";
        return editor;
    }

    static HostWindow* window;
    PlugFrame frame;
    std::unique_ptr<HostedPlugin> plugin;
    IPlugView* view = nullptr;
};

HostWindow* ModuleSize::window = nullptr;

TEST_P(ModuleSize, TheScreenShowsTheEditorAtItsNewSizeAndAfterOpeningItAgain)
{
    const Present present = std::get<0>(GetParam());
    const SizeCase c = std::get<1>(GetParam());
    const std::string name = std::string(Name(present)) + "-" + c.name;
    Open();
    ASSERT_FALSE(HasFatalFailure());
    const Picture first = FirstPicture(present, EditorOf(window->Get()), Name(present));
    ASSERT_FALSE(first.Empty());

    if (c.fromWidth != 0)
        HostResize(c.fromWidth, c.fromHeight);
    frame.mRequests.clear();
    switch (c.change)
    {
    case Change::HostResize:
        HostResize(c.width, c.height);
        EXPECT_TRUE(frame.mRequests.empty()) << "the editor asked the host back";
        break;
    case Change::ContentScale:
    case Change::ContentScaleOnce:
        SetContentScale(c.factor);
        ASSERT_FALSE(frame.mRequests.empty()) << "the host was not asked for the new size";
        break;
    case Change::ScaleBeforeAttaching:
        Close();
        Open(c.factor);
        ASSERT_FALSE(HasFatalFailure());
        break;
    case Change::Grip:
        DragGrip(EditorOf(window->Get()), c.width, c.height);
        break;
    default:
        break;
    }
    PumpFor(300); // display ticks, at which a change of the window's DPI would be followed
    SIZE size = AgreedSize();
    // A drag ends where the pointer's last step lands: a pixel either way.
    const int slack = c.change == Change::Grip ? 2 : 0;
    EXPECT_NEAR(size.cx, c.expectedWidth, slack);
    EXPECT_NEAR(size.cy, c.expectedHeight, slack);
    if (c.change != Change::HostResize && c.change != Change::Grip)
        ExpectAskedOnly(c.expectedWidth, c.expectedHeight);
    ExpectShowsTheEditor(present, EditorOf(window->Get()), size.cx, size.cy, first, name);

    // A host opens the editor again at the size the view reports; one host gives its scale
    // again, the others do not.
    const SIZE before = size;
    Close();
    frame.mRequests.clear();
    Open();
    ASSERT_FALSE(HasFatalFailure());
    if (c.change == Change::ContentScale)
        SetContentScale(c.factor);
    PumpFor(300);
    size = AgreedSize();
    EXPECT_EQ(size.cx, before.cx) << "reopened";
    EXPECT_EQ(size.cy, before.cy) << "reopened";
    ExpectAskedOnly(before.cx, before.cy);
    ExpectShowsTheEditor(
        present, EditorOf(window->Get()), size.cx, size.cy, first, name + "-reopened");
}

// The editor's draw scale lies within 0.85 and 1.5 and it keeps its aspect: a host's rectangle
// is answered with the size the editor takes in it.
const SizeCase kModuleCases[] = {
    {"host-0.85", Change::HostResize, 935, 646, 0.f, 0, 0, 935, 646},
    {"host-1.0", Change::HostResize, 1100, 760, 0.f, 1650, 1140, 1100, 760},
    {"host-1.25", Change::HostResize, 1375, 950, 0.f, 0, 0, 1375, 950},
    {"host-1.5", Change::HostResize, 1650, 1140, 0.f, 0, 0, 1650, 1140},
    {"host-below", Change::HostResize, 600, 400, 0.f, 0, 0, 935, 646},
    {"host-above", Change::HostResize, 3000, 2000, 0.f, 0, 0, 1650, 1140},
    {"host-wide", Change::HostResize, 1600, 900, 0.f, 0, 0, 1302, 900},
    {"host-tall", Change::HostResize, 1200, 1100, 0.f, 0, 0, 1200, 829},
    {"grip-out", Change::Grip, 275, 190, 0.f, 0, 0, 1375, 950},
    {"grip-in", Change::Grip, -440, -304, 0.f, 1375, 950, 935, 646},
    {"scale-1.25", Change::ContentScale, 0, 0, 1.25f, 0, 0, 1375, 950},
    {"scale-1.5", Change::ContentScale, 0, 0, 1.5f, 0, 0, 1650, 1140},
    {"scale-2", Change::ContentScale, 0, 0, 2.f, 0, 0, 2200, 1520},
    {"scale-2-once", Change::ContentScaleOnce, 0, 0, 2.f, 0, 0, 2200, 1520},
    {"scale-before-1.25", Change::ScaleBeforeAttaching, 0, 0, 1.25f, 0, 0, 1375, 950},
    {"scale-before-1.5", Change::ScaleBeforeAttaching, 0, 0, 1.5f, 0, 0, 1650, 1140},
    {"scale-before-2", Change::ScaleBeforeAttaching, 0, 0, 2.f, 0, 0, 2200, 1520},
};

INSTANTIATE_TEST_SUITE_P(Wine,
                         ModuleSize,
                         ::testing::Combine(::testing::Values(Present::Gdi, Present::Swap),
                                            ::testing::ValuesIn(kModuleCases)),
                         [](const auto& info)
                         {
                             std::string name = std::string(Name(std::get<0>(info.param))) + "_" +
                                                std::get<1>(info.param).name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// ---- The stand-alone program.

class ProgramSize : public ::testing::TestWithParam<Present>
{
};

/// The main window's client area and the editor window's agree; their size.
SIZE AgreedProgramSize(HWND window)
{
    const SIZE main = ClientSize(window);
    const SIZE editor = ClientSize(EditorOf(window));
    EXPECT_EQ(main.cx, editor.cx) << "the main window's client area and the editor window";
    EXPECT_EQ(main.cy, editor.cy) << "the main window's client area and the editor window";
    return editor;
}

TEST_P(ProgramSize, TheGripScalesTheWindowOutAndInAndANewStartShowsTheEditor)
{
    const Present present = GetParam();
    const std::string mode = std::string("LUMENFALL_PRESENT=") + Name(present);
    const std::string name = std::string("program-") + Name(present);
    Picture first;
    PointerAway();
    {
        ProgramDriver program;
        HWND window = program.StartWindow("--no-io", {mode});
        ASSERT_NE(window, nullptr);
        first = FirstPicture(present, EditorOf(window), name);
        ASSERT_FALSE(first.Empty());

        DragGrip(EditorOf(window), 275, 190);
        WaitForStillSize(window);
        SIZE size = AgreedProgramSize(window);
        EXPECT_NEAR(size.cx, 1375, 2);
        EXPECT_NEAR(size.cy, 950, 2);
        ExpectShowsTheEditor(
            present, EditorOf(window), size.cx, size.cy, first, name + "-grip-out");

        DragGrip(EditorOf(window), -440, -304);
        WaitForStillSize(window);
        size = AgreedProgramSize(window);
        EXPECT_EQ(size.cx, 935);
        EXPECT_EQ(size.cy, 646);
        ExpectShowsTheEditor(present, EditorOf(window), size.cx, size.cy, first, name + "-grip-in");
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    // The program keeps no size between runs: it opens at the editor's own size again.
    ProgramDriver program;
    HWND window = program.StartWindow("--no-io", {mode});
    ASSERT_NE(window, nullptr);
    const SIZE size = AgreedProgramSize(window);
    EXPECT_EQ(size.cx, kEditorWidth);
    EXPECT_EQ(size.cy, kEditorHeight);
    ExpectShowsTheEditor(present, EditorOf(window), size.cx, size.cy, first, name + "-restarted");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Wine,
                         ProgramSize,
                         ::testing::Values(Present::Gdi, Present::Swap),
                         [](const auto& info) { return std::string(Name(info.param)); });

} // namespace
} // namespace lumenfall::test
