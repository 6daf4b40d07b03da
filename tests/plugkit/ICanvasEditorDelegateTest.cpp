/*
 * Tests the canvas editor delegate: opening and closing its window through a graphics factory,
 * remembering size, draw scale and screen scale between openings, forwarding to an open canvas,
 * key and parent-resize routing, the editor state chunk, size limits and the order of
 * notifications. The fixture builds a two-parameter RecordingDelegate whose factory makes a
 * FakeCanvas that writes every call into a shared Log. Each test then compares the Log's call
 * strings and the delegate's own event strings against the expected order. mCanvas is reset by the
 * factory on every opening, so it always names the latest canvas, and tests touch it only after
 * OpenWindow.
 */
#include "plugkit/ICanvasEditorDelegate.h"
#include "plugkit/IStateChunk.h"

#include "tests/support/FakeCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace plugkit;
using plugkit::test::FakeCanvas;

namespace
{

/// A delegate that records the notifications it receives.
class RecordingDelegate : public canvas::ICanvasEditorDelegate
{
public:
    // Passes the parameter count to the base, which owns the parameters reached through GetParam.
    explicit RecordingDelegate(int nParams)
        : ICanvasEditorDelegate(nParams)
    {
    }

    // Each override appends one string, so tests can compare both which callbacks fired and in
    // what order.
    void OnUIClose() override { mEvents.push_back("OnUIClose"); }
    void OnParamChange(int idx) override { mEvents.push_back("change " + std::to_string(idx)); }
    void OnParamChangeUI(int idx, ParamSource source) override
    {
        mEvents.push_back("ui " + std::to_string(idx) + " " + ParamSourceName(source));
    }
    void OnMidiMsgUI(const MidiMessage&) override { mEvents.push_back("OnMidiMsgUI"); }
    // Answers true for any message; the tests check only the recorded msgTag and ctrlTag pair.
    bool OnMessage(int msgTag, int ctrlTag, int, const void*) override
    {
        mEvents.push_back("msg " + std::to_string(msgTag) + " " + std::to_string(ctrlTag));
        return true;
    }

    // Events in the order the delegate received them; tests clear it between phases.
    std::vector<std::string> mEvents;
};

class EditorDelegateTest : public ::testing::Test
{
protected:
    EditorDelegateTest()
        : mDelegate(2)
    {
        // Gain spans -60..0 and Mix 0..100; the forwarding tests rely on these ranges, e.g. a real
        // Mix of 25 normalizes to 0.25.
        mDelegate.GetParam(0)->InitDouble("Gain", 0.0, -60.0, 0.0, 0.01);
        mDelegate.GetParam(1)->InitDouble("Mix", 50.0, 0.0, 100.0, 0.01);
        // The factory stores each new canvas in mCanvas, so after a reopen mCanvas is the fresh
        // object, not the deleted one.
        mDelegate.SetMakeGraphicsFunc(
            [this]
            {
                mCanvas = new FakeCanvas(mDelegate, mLog, 1100, 760, 1.f);
                return mCanvas;
            });
    }

    std::vector<std::string>& Calls() { return mLog.mCalls; }

    // mLog and mCanvas are declared before mDelegate, so they are built before it and destroyed
    // after it; a canvas the delegate deletes on destruction can still write to mLog.
    FakeCanvas::Log mLog;
    FakeCanvas* mCanvas = nullptr;
    RecordingDelegate mDelegate;
};

// The first opening sends no Resize because nothing is remembered yet; closing stores 800x600
// @1.25, and the next opening replays that Resize before OpenWindow.
TEST_F(EditorDelegateTest, ReopeningRestoresTheLastSizeAndScale)
{
    int parent = 0;
    void* window = mDelegate.OpenWindow(&parent);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, &mCanvas->mNativeWindow);
    EXPECT_EQ(mCanvas->mParent, &parent);
    EXPECT_EQ(Calls(), std::vector<std::string>{"OpenWindow"}); // nothing remembered yet
    EXPECT_EQ(mDelegate.GetUI(), mCanvas);

    mCanvas->Resize(800, 600, 1.25f, false);
    mDelegate.CloseWindow();
    EXPECT_EQ(mLog.mDeleted, 1);
    EXPECT_EQ(mDelegate.GetUI(), nullptr);
    EXPECT_EQ(mDelegate.GetRememberedWidth(), 800);
    EXPECT_EQ(mDelegate.GetRememberedHeight(), 600);
    EXPECT_FLOAT_EQ(mDelegate.GetRememberedScale(), 1.25f);
    EXPECT_EQ(mDelegate.mEvents, std::vector<std::string>{"OnUIClose"});

    Calls().clear();
    mDelegate.OpenWindow(&parent);
    // mCreated counts factory calls, so 2 shows the delegate asks for a new canvas rather than
    // reusing the one it deleted.
    EXPECT_EQ(mLog.mCreated, 2); // a fresh graphics object
    // No window follows before it opens: it opens at that size.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Resize 800x600 @1.250000", "OpenWindow"}));
    EXPECT_EQ(mCanvas->Width(), 800);
}

// Traces the screen scale through closed and open states: invalid scales (0, negative, NaN) are
// dropped and the remembered value stays 0, while a valid one scales the reported editor size,
// e.g. 1100x760 at 1.5 gives 1650x1140.
TEST_F(EditorDelegateTest, AScreenScaleGivenWhileClosedIsTheOpeningsAndOutlivesAClose)
{
    mDelegate.SetEditorSize(1100, 760);
    for (const float bad : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()})
        mDelegate.SetScreenScale(bad);
    EXPECT_EQ(mDelegate.GetRememberedScreenScale(), 0.f);

    // A host sizes its window from the editor size before it attaches the editor.
    mDelegate.SetScreenScale(1.5f);
    EXPECT_EQ(mDelegate.GetEditorWidth(), 1650);
    EXPECT_EQ(mDelegate.GetEditorHeight(), 1140);
    EXPECT_TRUE(Calls().empty());

    mDelegate.OpenWindow(nullptr);
    // On opening the delegate first resizes at the remembered draw scale, then applies the screen
    // scale, then opens.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{
                  "Resize 1100x760 @1.000000", "SetScreenScale 1.500000", "OpenWindow"}));
    EXPECT_EQ(mCanvas->GetScreenScale(), 1.5f);
    EXPECT_EQ(mDelegate.GetEditorWidth(), 1650) << "no step on the way changed the size told";

    // Closed and opened again, the scale stands, at the draw scale the editor had.
    mCanvas->Resize(1100, 760, 1.25f, false);
    // 1100 * 1.25 * 1.5 = 2062.5 and 760 * 1.25 * 1.5 = 1425, the size the graphics reports at
    // draw scale 1.25 and screen scale 1.5.
    mDelegate.SetEditorSize(2062, 1425); // as the graphics tells it
    mDelegate.CloseWindow();
    EXPECT_EQ(mDelegate.GetRememberedScreenScale(), 1.5f);
    Calls().clear();
    mDelegate.OpenWindow(nullptr);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{
                  "Resize 1100x760 @1.250000", "SetScreenScale 1.500000", "OpenWindow"}));
    EXPECT_EQ(mDelegate.GetEditorWidth(), 2062);

    // Given while closed, the size told follows at the remembered draw scale.
    mDelegate.CloseWindow();
    // While closed the size follows the remembered draw scale 1.25: 1100 * 1.25 * 2 = 2750 and 760
    // * 1.25 * 2 = 1900.
    mDelegate.SetScreenScale(2.f);
    EXPECT_EQ(mDelegate.GetEditorWidth(), 2750);
    EXPECT_EQ(mDelegate.GetEditorHeight(), 1900);

    // The window followed its display's scale after the host gave its own: the display's
    // rules the next opening.
    mDelegate.OpenWindow(nullptr);
    // Calling the ICanvas base method directly stands for the display changing the scale; after
    // closing, the remembered screen scale drops to 0 and the next opening sends no
    // SetScreenScale.
    mCanvas->ICanvas::SetScreenScale(1.f);
    mDelegate.CloseWindow();
    EXPECT_EQ(mDelegate.GetRememberedScreenScale(), 0.f);
    Calls().clear();
    mDelegate.OpenWindow(nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Resize 1100x760 @1.250000", "OpenWindow"}));
    mDelegate.CloseWindow();
}

// With no factory set, OpenWindow yields null, yet CloseWindow still sends OnUIClose.
TEST_F(EditorDelegateTest, OpenWithoutFactoryReturnsNullAndCloseIsHarmless)
{
    RecordingDelegate bare(0);
    EXPECT_EQ(bare.OpenWindow(nullptr), nullptr);
    bare.CloseWindow();
    EXPECT_EQ(bare.mEvents, std::vector<std::string>{"OnUIClose"});
}

TEST_F(EditorDelegateTest, CloseDuringCloseIsIgnored)
{
    mDelegate.OpenWindow(nullptr);
    // The canvas's close hook calls CloseWindow again; the nested call is ignored, so the canvas
    // is deleted once and OnUIClose fires once.
    mCanvas->mOnClose = [this] { mDelegate.CloseWindow(); }; // the window closes itself too
    mDelegate.CloseWindow();
    EXPECT_EQ(mLog.mDeleted, 1);
    EXPECT_EQ(mDelegate.mEvents, std::vector<std::string>{"OnUIClose"});
}

TEST_F(EditorDelegateTest, DestructionDeletesAnOpenEditor)
{
    {
        RecordingDelegate d(1);
        // The lambda captures d by reference; d outlives the canvas because its destructor deletes
        // the open canvas.
        d.SetMakeGraphicsFunc([&] { return new FakeCanvas(d, mLog, 10, 10, 1.f); });
        d.OpenWindow(nullptr);
    }
    EXPECT_EQ(mLog.mCreated, 1);
    EXPECT_EQ(mLog.mDeleted, 1);
}

// While closed, control values, control messages, screen scale and parent resizes cause no canvas
// calls, but a parameter value still reaches OnParamChangeUI with the Editor Delegate source and
// MIDI still reaches OnMidiMsgUI.
TEST_F(EditorDelegateTest, ForwardingIsANoOpWhileClosedButValuesStillReachThePlugin)
{
    mDelegate.SendControlValueFromDelegate(3, 0.5);
    mDelegate.SendControlMsgFromDelegate(3, 7, 0, nullptr);
    mDelegate.SendParameterValueFromDelegate(1, 25.0, false);
    mDelegate.SetScreenScale(2.f);
    mDelegate.OnParentWindowResize(100, 100);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(mDelegate.mEvents, std::vector<std::string>{"ui 1 Editor Delegate"});

    mDelegate.mEvents.clear();
    mDelegate.SendMidiMsgFromDelegate(MidiMessage{0, 0x90, 60, 100});
    EXPECT_EQ(mDelegate.mEvents, std::vector<std::string>{"OnMidiMsgUI"});
}

TEST_F(EditorDelegateTest, ForwardingReachesTheOpenCanvas)
{
    mDelegate.OpenWindow(nullptr);
    Calls().clear();
    mDelegate.SendControlValueFromDelegate(3, 0.5);
    mDelegate.SendControlMsgFromDelegate(3, 7, 4, "abcd");
    mDelegate.SendMidiMsgFromDelegate(MidiMessage{0, 0x90, 60, 100});
    // Mix 25 on 0..100 is forwarded as 0.25; the next call passes 0.5 already normalized.
    mDelegate.SendParameterValueFromDelegate(1, 25.0, false); // real value, normalized first
    mDelegate.SendParameterValueFromDelegate(0, 0.5, true);
    // The NaN produces no ParamValue call on the canvas, yet the plug-in still gets the third "ui
    // 0" event.
    mDelegate.SendParameterValueFromDelegate(0, std::numeric_limits<double>::quiet_NaN(), true);
    mDelegate.SetScreenScale(2.f);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"ControlValue 3 0.500000",
                                        "ControlMsg 3 7 4",
                                        "Midi 144",
                                        "ParamValue 1 0.250000",
                                        "ParamValue 0 0.500000",
                                        "SetScreenScale 2.000000"}));
    // The NaN reached no control, only the plug-in.
    EXPECT_EQ(mDelegate.mEvents,
              (std::vector<std::string>{"OnMidiMsgUI",
                                        "ui 1 Editor Delegate",
                                        "ui 0 Editor Delegate",
                                        "ui 0 Editor Delegate"}));
}

// Closed, OnKeyDown answers false; open, each key goes to the canvas at its mouse position, logged
// as 12,34.
TEST_F(EditorDelegateTest, KeysGoToTheCanvasAtTheMousePosition)
{
    const canvas::IKeyEvent key{};
    EXPECT_FALSE(mDelegate.OnKeyDown(key)); // closed
    mDelegate.OpenWindow(nullptr);
    Calls().clear();
    EXPECT_TRUE(mDelegate.OnKeyDown(key));
    EXPECT_FALSE(mDelegate.OnKeyUp(key));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnKeyDown 12,34", "OnKeyUp 12,34"}));
    // The canvas receives the caller's key object itself, shown by the matching address.
    EXPECT_EQ(mCanvas->mLastKey, &key);
}

// The parent size is divided by the window scale, so 1000x700 at 2 becomes 500x350; a window scale
// of 0 produces no Resize.
TEST_F(EditorDelegateTest, ParentResizeUsesThePlatformWindowScale)
{
    mDelegate.OpenWindow(nullptr);
    Calls().clear();
    mCanvas->mWindowScale = 2.f;
    mDelegate.OnParentWindowResize(1000, 700);
    mCanvas->mWindowScale = 0.f; // a broken scale is not divided by
    mDelegate.OnParentWindowResize(1000, 700);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Resize 500x350 @1.000000"});
}

// The state chunk holds width, height and scale in 12 bytes, and UnserializeEditorState returns
// the position after them; a closed delegate serializes its remembered values byte for byte.
TEST_F(EditorDelegateTest, EditorStateRoundTripsAndAShortStateKeepsTheScaleUnapplied)
{
    mDelegate.OpenWindow(nullptr);
    mCanvas->Resize(900, 650, 1.5f, false);
    IStateChunk chunk;
    ASSERT_TRUE(mDelegate.SerializeEditorState(chunk));
    EXPECT_EQ(chunk.Size(), 12);
    mDelegate.CloseWindow();

    RecordingDelegate other(0);
    other.SetMakeGraphicsFunc([&]
                              { return mCanvas = new FakeCanvas(other, mLog, 1100, 760, 1.f); });
    EXPECT_EQ(other.UnserializeEditorState(chunk, 0), 12);
    IStateChunk again;
    other.SerializeEditorState(again); // closed: the remembered values
    EXPECT_EQ(std::memcmp(again.GetData(), chunk.GetData(), 12), 0);

    // 11 bytes: width and height read, the scale does not; the position is -1.
    IStateChunk shortChunk;
    // With 11 bytes the two 4-byte sizes fit but the 4-byte scale does not, so the read reports -1
    // while the width 900 is kept and the scale stays 0.
    shortChunk.PutBytes(chunk.GetData(), 11);
    RecordingDelegate third(0);
    third.SetMakeGraphicsFunc([&]
                              { return mCanvas = new FakeCanvas(third, mLog, 1100, 760, 1.f); });
    EXPECT_EQ(third.UnserializeEditorState(shortChunk, 0), -1);
    EXPECT_EQ(third.GetRememberedWidth(), 900);
    EXPECT_EQ(third.GetRememberedScale(), 0.f);
    Calls().clear();
    third.OpenWindow(nullptr);
    EXPECT_EQ(Calls(), std::vector<std::string>{"OpenWindow"}); // no resize to a 0 scale

    // Open: a complete state resizes the editor at once.
    Calls().clear();
    EXPECT_EQ(third.UnserializeEditorState(chunk, 0), 12);
    // While open, a complete state resizes at once, marked as a platform resize.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Resize 900x650 @1.500000 platform"});
}

// Each chunk is still consumed in full (return 12) but causes no Resize, whether the delegate is
// open or remembers the values for a later opening.
TEST_F(EditorDelegateTest, EditorStateWithANegativeSizeOrBrokenScaleIsNotApplied)
{
    struct Case
    {
        int32_t width, height;
        float scale;
    };
    const Case cases[] = {
        {-900, 650, 1.5f},
        {900, -1, 1.5f},
        {900, 650, -2.f},
        {900, 650, std::numeric_limits<float>::quiet_NaN()},
        {900, 650, std::numeric_limits<float>::infinity()},
    };
    mDelegate.OpenWindow(nullptr);
    for (const Case& c : cases)
    {
        IStateChunk chunk;
        chunk.PutInt32(c.width);
        chunk.PutInt32(c.height);
        chunk.PutFloat(c.scale);
        Calls().clear();
        EXPECT_EQ(mDelegate.UnserializeEditorState(chunk, 0), 12);
        EXPECT_TRUE(Calls().empty()) << c.width << "x" << c.height << " @" << c.scale;

        RecordingDelegate closed(0); // remembered, then not applied on opening
        closed.SetMakeGraphicsFunc([&] { return new FakeCanvas(closed, mLog, 1100, 760, 1.f); });
        closed.UnserializeEditorState(chunk, 0);
        closed.OpenWindow(nullptr);
        EXPECT_EQ(Calls(), std::vector<std::string>{"OpenWindow"});
    }
}

// ConstrainEditorResize clamps both sides in place and returns whether the request already lay
// within the limits; the default minimum width is 10, so 5 becomes 10.
TEST_F(EditorDelegateTest, ConstrainEditorResizeClampsIntoTheLimits)
{
    struct Case
    {
        int w, h;
        bool inside;
        int cw, ch;
    };
    const Case defaults[] = {{5, 50, false, 10, 50}, {10, 100000, true, 10, 100000}};
    for (const Case& c : defaults)
    {
        int w = c.w, h = c.h;
        EXPECT_EQ(mDelegate.ConstrainEditorResize(w, h), c.inside);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }
    mDelegate.SetSizeConstraints(3300, 366, 2280, 253); // swapped pairs still work
    int w = 4000, h = 100;
    // 4000 clamps to 3300 and 100 to 253, so the request was outside and the result is false.
    EXPECT_FALSE(mDelegate.ConstrainEditorResize(w, h));
    EXPECT_EQ(w, 3300);
    EXPECT_EQ(h, 253);
}

// A reset notifies each parameter in index order, OnParamChange then OnParamChangeUI with the
// Preset source.
TEST_F(EditorDelegateTest, ResetAndUiEditsNotifyInIndexOrder)
{
    mDelegate.OnParamReset(ParamSource::Preset);
    EXPECT_EQ(mDelegate.mEvents,
              (std::vector<std::string>{"change 0", "ui 0 Preset", "change 1", "ui 1 Preset"}));

    mDelegate.mEvents.clear();
    // The UI sends normalized values: 0.75 on Mix's 0..100 sets 75; a NaN leaves 75 yet still
    // sends a "ui 1 UI" notification.
    mDelegate.SendParameterValueFromUI(1, 0.75);
    EXPECT_EQ(mDelegate.GetParam(1)->Value(), 75.0);
    mDelegate.SendParameterValueFromUI(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(mDelegate.GetParam(1)->Value(), 75.0);
    EXPECT_EQ(mDelegate.mEvents, (std::vector<std::string>{"ui 1 UI", "ui 1 UI"}));

    mDelegate.mEvents.clear();
    // An arbitrary message reaches OnMessage with ctrlTag -1; the base control-message call, given
    // ctrlTag 4 and msgTag 8, is logged as msg 8 4.
    mDelegate.SendArbitraryMsgFromDelegate(9);
    mDelegate.IEditorDelegate::SendControlMsgFromDelegate(4, 8);
    EXPECT_EQ(mDelegate.mEvents, (std::vector<std::string>{"msg 9 -1", "msg 8 4"}));
}

} // namespace
