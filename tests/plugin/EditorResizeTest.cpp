#include "plugin/Lumenfall.h"
#include "tests/support/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace lumenfall
{
namespace
{

using test::PluginHostEvent;

/// A recording canvas that can run a hook while it redraws after a resize, as a host that
/// answers a window change with another resize notification would.
class HookedCanvas : public test::RecordingCanvas
{
public:
    using RecordingCanvas::RecordingCanvas;

    void DrawResize() override
    {
        if (onDrawResize)
            onDrawResize();
        RecordingCanvas::DrawResize();
    }

    std::function<void()> onDrawResize;
};

/// A plug-in whose editor is open on a hooked canvas at draw scale 1.2 (so an ignored resize
/// shows), with one control unless asked for none.
class EditorResizeTest : public testing::Test
{
protected:
    void Open(float windowScale, bool withControl = true)
    {
        plugin->SetMakeGraphicsFunc(
            [this, windowScale]
            {
                auto* canvas = new HookedCanvas(*plugin, 1100, 760, 1.2f);
                canvas->SetPlatformWindowScale(windowScale);
                graphics = canvas;
                return canvas;
            });
        plugin->SetLayoutFunc(
            [withControl](plugkit::canvas::ICanvas* g)
            {
                if (withControl)
                    g->AttachControl(new test::TestControl({10, 10, 60, 60}));
            });
        ASSERT_NE(plugin->OpenWindow(nullptr), nullptr);
        plugin->ClearEvents();
    }

    int WindowResizes() const
    {
        int count = 0;
        for (const PluginHostEvent& e : plugin->Events())
            count += e.kind == PluginHostEvent::WindowResize;
        return count;
    }

    std::unique_ptr<Lumenfall> plugin = std::make_unique<Lumenfall>();
    HookedCanvas* graphics = nullptr;
};

struct ResizeCase
{
    int width;
    int height;
    float windowScale;
    float drawScale;    ///< 1.2 when the resize is ignored
    bool windowFollows; ///< the scale was held, so the host window must follow the editor
};

class EditorResize : public EditorResizeTest, public testing::WithParamInterface<ResizeCase>
{
};

TEST_P(EditorResize, ScalesTheFixedLayoutToFit)
{
    const ResizeCase c = GetParam();
    Open(c.windowScale);
    plugin->OnParentWindowResize(c.width, c.height);
    EXPECT_EQ(graphics->Width(), 1100);
    EXPECT_EQ(graphics->Height(), 760);
    EXPECT_FLOAT_EQ(graphics->GetDrawScale(), c.drawScale);
    EXPECT_EQ(WindowResizes(), c.windowFollows ? 1 : 0);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Lumenfall,
                         EditorResize,
                         testing::Values(ResizeCase{550, 380, 1.0f, 0.85f, true}, // 0.5, held
                                         ResizeCase{2200, 760, 1.0f, 1.0f, false},
                                         ResizeCase{1100, 912, 1.0f, 1.0f, false},
                                         ResizeCase{1650, 1140, 1.0f, 1.5f, false},
                                         ResizeCase{3300, 2280, 1.0f, 1.5f, true}, // 3, held
                                         ResizeCase{2200, 1520, 2.0f, 1.0f, false},
                                         ResizeCase{1100, 760, 2.0f, 0.85f, true},
                                         ResizeCase{0, 760, 1.0f, 1.2f, false},
                                         ResizeCase{1100, -1, 1.0f, 1.2f, false},
                                         ResizeCase{1100, 760, 0.0f, 1.2f, false},
                                         ResizeCase{1100, 760, -1.0f, 1.2f, false},
                                         ResizeCase{1100, 760, kNaN, 1.2f, false}));

// The editor's pixel size is truncated from its scaled size: every window size the scale range
// allows must be filled exactly on the side that limits it, never a pixel short.
TEST_F(EditorResizeTest, TheLimitingSideFillsTheWindowToThePixel)
{
    Open(1.0f);
    const auto pixels = [&](int units)
    { return static_cast<int>(units * graphics->GetDrawScale()); };
    int shortSides = 0;
    for (int height = 646; height <= 1140; ++height)
    {
        plugin->OnParentWindowResize(4000, height);
        shortSides += pixels(760) != height;
        EXPECT_LE(pixels(1100), 4000);
    }
    for (int width = 935; width <= 1650; ++width)
    {
        plugin->OnParentWindowResize(width, 4000);
        shortSides += pixels(1100) != width;
        EXPECT_LE(pixels(760), 4000);
    }
    EXPECT_EQ(shortSides, 0);
}

struct HostWindowCase
{
    int width;
    int height;
    float windowScale;
    int editorWidth; ///< the size the editor takes in that window
    int editorHeight;
};

class HostWindowSize : public EditorResizeTest, public testing::WithParamInterface<HostWindowCase>
{
};

// A host's window becomes the size the editor takes in it (as a VST3 view's checkSizeConstraint
// answers), and the editor then takes exactly that size, asking the host nothing.
TEST_P(HostWindowSize, IsTheSizeTheEditorTakesThere)
{
    const HostWindowCase c = GetParam();
    Open(c.windowScale);
    int width = c.width;
    int height = c.height;
    const bool fits = c.width == c.editorWidth && c.height == c.editorHeight;
    EXPECT_EQ(plugin->ConstrainHostWindowSize(width, height), fits);
    EXPECT_EQ(width, c.editorWidth);
    EXPECT_EQ(height, c.editorHeight);

    plugin->OnParentWindowResize(width, height);
    const auto pixels = [&](int units) {
        return static_cast<int>(c.windowScale * static_cast<int>(units * graphics->GetDrawScale()));
    };
    EXPECT_EQ(pixels(1100), width);
    EXPECT_EQ(pixels(760), height);
    EXPECT_EQ(WindowResizes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lumenfall,
    HostWindowSize,
    testing::Values(HostWindowCase{935, 646, 1.0f, 935, 646},     // 0.85
                    HostWindowCase{1100, 760, 1.0f, 1100, 760},   // 1.0
                    HostWindowCase{1375, 950, 1.0f, 1375, 950},   // 1.25
                    HostWindowCase{1650, 1140, 1.0f, 1650, 1140}, // 1.5
                    HostWindowCase{600, 400, 1.0f, 935, 646},     // below: the smallest scale
                    HostWindowCase{3000, 2000, 1.0f, 1650, 1140}, // above: the largest
                    HostWindowCase{1600, 900, 1.0f, 1302, 900},   // wider: the height decides
                    HostWindowCase{1200, 1100, 1.0f, 1200, 829},  // taller: the width decides
                    HostWindowCase{1375, 950, 1.25f, 1375, 950},  // 1.0 on a 125 % display
                    HostWindowCase{2200, 1520, 2.0f, 2200, 1520},
                    HostWindowCase{1100, 760, 2.0f, 1870, 1292})); // 0.5, held at 0.85

// Whatever rectangle a host offers, the answer is a size the editor takes to the pixel and
// answers unchanged: a host that resizes to it is never asked back from inside onSize.
TEST_F(EditorResizeTest, EveryAnswerIsASizeTheEditorTakesWithoutAskingTheHostBack)
{
    int unstable = 0;
    int misfits = 0;
    for (float windowScale : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        Open(windowScale);
        const auto pixels = [&](int units) {
            return static_cast<int>(windowScale *
                                    static_cast<int>(units * graphics->GetDrawScale()));
        };
        for (int width = 200; width <= 4000; width += 37)
        {
            for (int height = 150; height <= 3000; height += 41)
            {
                int w = width;
                int h = height;
                plugin->ConstrainHostWindowSize(w, h);
                int again = w;
                int againHeight = h;
                unstable += !plugin->ConstrainHostWindowSize(again, againHeight) || again != w ||
                            againHeight != h;
                plugin->ClearEvents();
                plugin->OnParentWindowResize(w, h);
                misfits += pixels(1100) != w || pixels(760) != h || WindowResizes() != 0;
            }
        }
        plugin->CloseWindow();
    }
    EXPECT_EQ(unstable, 0);
    EXPECT_EQ(misfits, 0);
}

TEST_F(EditorResizeTest, AClosedEditorAnswersForTheScreenScaleItOpensAt)
{
    int width = 1600;
    int height = 900;
    EXPECT_FALSE(plugin->ConstrainHostWindowSize(width, height));
    EXPECT_EQ(width, 1302);
    EXPECT_EQ(height, 900);

    // A host that gives its scale before attaching: the editor opens at it, at least 0.85.
    plugin->SetScreenScale(1.5f);
    width = 1100;
    height = 760;
    EXPECT_FALSE(plugin->ConstrainHostWindowSize(width, height));
    EXPECT_EQ(width, 1402); // 1.5 x int(1100 x 0.85)
    EXPECT_EQ(height, 969);
}

TEST_F(EditorResizeTest, IgnoredWithoutControlsOrWithoutAnEditor)
{
    plugin->OnParentWindowResize(2200, 760); // closed: nothing to resize
    Open(1.0f, false);
    plugin->OnParentWindowResize(2200, 760);
    EXPECT_FLOAT_EQ(graphics->GetDrawScale(), 1.2f);
}

TEST_F(EditorResizeTest, NotificationDuringAResizeIsIgnored)
{
    Open(1.0f);
    int nested = 0;
    graphics->onDrawResize = [&]
    {
        ++nested;
        plugin->OnParentWindowResize(3300, 2280);
    };
    plugin->OnParentWindowResize(2200, 760);
    EXPECT_EQ(nested, 1);
    EXPECT_FLOAT_EQ(graphics->GetDrawScale(), 1.0f);

    graphics->onDrawResize = nullptr;
    plugin->OnParentWindowResize(3300, 2280); // the guard is clear again
    EXPECT_FLOAT_EQ(graphics->GetDrawScale(), 1.5f);
}

} // namespace
} // namespace lumenfall
