// Frame times of the reverb editor in its real window (Windows tree, run under Wine): the editor
// window inside a top-level window, each frame drawn and presented as a display tick does it
// (the dirty areas invalidated, then the window's paint draws them and presents the frame),
// presented through GDI and by swapping. Rows: a full redraw (every control dirty), and a host
// automating "Decay" (its knob and what follows from it drawn again). Prints the median wall
// time of each and the processor time per frame of the whole process (Mesa's threads included),
// read once around each run: under Wine that clock advances in 10 ms steps.
//
// Wine reports Windows 7 unless told otherwise, so the window is paced by its timer, which this
// benchmark never lets run: every frame is one call of the tick.

#include "canvas/platform/window/ICanvasWin.h"
#include "plugin/Lumenfall.h"
#include "plugin/editor/EditorLayout.h"
#include "tests/support/WinTestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace
{
using lumenfall::Lumenfall;
using plugkit::canvas::platform::ICanvasWin;
using plugkit::canvas::platform::test::HostWindow;
using plugkit::canvas::platform::test::PumpFor;
namespace editor = lumenfall::editor;

constexpr int kFullFrames = 60;
constexpr int kAutomatedFrames = 200;

double NowMs()
{
    static LARGE_INTEGER frequency = []
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart);
}

/// The processor time of the whole process so far.
double ProcessCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    auto ms = [](const FILETIME& t)
    { return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Row
{
    double median = 0.0;
    double cpu = 0.0;
};

/// `frames` frames, each prepared by `prepare` (not timed) and then drawn by one display tick.
Row Time(ICanvasWin& window, int frames, const std::function<void(int)>& prepare)
{
    std::vector<double> times;
    const double cpuStart = ProcessCpuMs();
    for (int i = 0; i < frames; ++i)
    {
        prepare(i);
        const double start = NowMs();
        window.OnDisplayTick(0);
        times.push_back(NowMs() - start);
    }
    return {Median(times), (ProcessCpuMs() - cpuStart) / frames};
}

/// Both rows in the present mode `mode` ("gdi" or "swap"); false when the editor did not open.
bool Run(const char* mode, HWND parent)
{
    SetEnvironmentVariableA(editor::kPresentModeVariable, mode);
    auto plugin = std::make_unique<Lumenfall>(nullptr);
    ICanvasWin* window = nullptr;
    plugin->SetMakeGraphicsFunc(
        [&]() -> plugkit::canvas::ICanvas*
        {
            window = new (std::nothrow) ICanvasWin(*plugin,
                                                   editor::kEditorWidth,
                                                   editor::kEditorHeight,
                                                   editor::kEditorFrameRate,
                                                   1.f,
                                                   editor::kPresentModeVariable);
            return window;
        });
    if (plugin->OpenWindow(parent) == nullptr || window == nullptr)
        return false;
    PumpFor(300);

    for (int i = 0; i < 5; ++i)
    {
        window->SetAllControlsDirty();
        window->OnDisplayTick(0);
    }
    const Row full = Time(*window, kFullFrames, [&](int) { window->SetAllControlsDirty(); });

    const int decay = static_cast<int>(lumenfall::engine::ParamId::Decay);
    const Row automated = Time(*window,
                               kAutomatedFrames,
                               [&](int i)
                               {
                                   const double value = 0.3 + 0.002 * (i % 100);
                                   plugin->GetParam(decay)->SetNormalized(value);
                                   plugin->SendParameterValueFromDelegate(decay, value, true);
                               });
    const int paints = window->NPaints();
    plugin->CloseWindow();

    std::printf("%-22s %-5s %7.2f ms %10.2f ms\n", "full redraw", mode, full.median, full.cpu);
    std::printf("%-22s %-5s %7.2f ms %10.2f ms\n",
                "automated Decay",
                mode,
                automated.median,
                automated.cpu);
    return paints >= kFullFrames + kAutomatedFrames;
}

} // namespace

int main()
{
    HostWindow host(40, 40, editor::kEditorWidth, editor::kEditorHeight);
    std::printf("editor %d x %d at scale 1 in its window, default values\n",
                editor::kEditorWidth,
                editor::kEditorHeight);
    std::printf("%-22s %-5s %10s %13s\n", "frame", "mode", "median", "cpu / frame");
    for (const char* mode : {"gdi", "swap"})
    {
        if (!Run(mode, host.Get()))
        {
            std::printf("the editor window did not open or did not paint every frame (%s)\n", mode);
            return 1;
        }
    }
    return 0;
}
