/*
 * Stands in for a canvas in tests of an editor delegate: each override the delegate may call
 * appends a readable line to a shared Log instead of touching a window or drawing, while the
 * recording base class answers everything else. The constructor and destructor count lifetimes in
 * the same Log, so a test can check that every canvas made was also destroyed. The Log is held by
 * reference and written by the destructor, so it must outlive the canvas. Resize changes what
 * Width, Height and GetDrawScale return, and GetWindow reports a window only once OpenWindow has
 * stored a non-null parent.
 */
#pragma once

#include "canvas/ICanvas.h"
#include "plugkit/ICanvasEditorDelegate.h"
#include "plugkit/MidiMessage.h"
#include "tests/support/RecordingCanvas.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace plugkit::test
{

/// An `ICanvas` that records what the editor delegate asks of it, with no window and no drawing
/// (the recording back end answers everything else).
class FakeCanvas : public lumenfall::test::RecordingCanvas
{
public:
    // Owned by the test; mCalls keeps the calls in the order they arrived, and comparing mCreated
    // with mDeleted shows whether canvases were torn down.
    struct Log
    {
        int mCreated = 0;
        int mDeleted = 0;
        std::vector<std::string> mCalls;
    };

    // The base gets the same size and scale, and this class keeps its own copies so that Resize
    // can change what its getters report.
    FakeCanvas(canvas::ICanvasEditorDelegate& dlg, Log& log, int width, int height, float scale)
        : RecordingCanvas(dlg, width, height, scale)
        , mLog(log)
        , mWidth(width)
        , mHeight(height)
        , mScale(scale)
    {
        ++mLog.mCreated;
    }
    ~FakeCanvas() override { ++mLog.mDeleted; }

    // The returned handle is the address of mNativeWindow; only the address is used, never the
    // int's value.
    void* OpenWindow(void* pParent) override
    {
        Record("OpenWindow");
        mParent = pParent;
        return &mNativeWindow;
    }
    // mParent is not cleared here, so GetWindow keeps returning the handle; the hook runs after
    // the call is recorded.
    void CloseWindow() override
    {
        Record("CloseWindow");
        if (mOnClose)
            mOnClose();
    }
    void Resize(int width, int height, float scale, bool needsPlatformResize) override
    {
        // std::to_string prints floats with six decimals, so Resize(800, 600, 2.f, true) records
        // "Resize 800x600 @2.000000 platform".
        Record("Resize " + std::to_string(width) + "x" + std::to_string(height) + " @" +
               std::to_string(scale) + (needsPlatformResize ? " platform" : ""));
        mWidth = width;
        mHeight = height;
        mScale = scale;
    }
    void SetScreenScale(float scale) override
    {
        // A non-finite or non-positive scale is still recorded and forwarded but leaves
        // mWindowScale as it was, e.g. 0 after 1 keeps 1.
        Record("SetScreenScale " + std::to_string(scale));
        // As the editor window's, the platform window's scale is the screen scale.
        if (std::isfinite(scale) && scale > 0.f)
            mWindowScale = scale;
        RecordingCanvas::SetScreenScale(scale);
    }
    float GetPlatformWindowScale() const override { return mWindowScale; }
    int Width() const override { return mWidth; }
    int Height() const override { return mHeight; }
    float GetDrawScale() const override { return mScale; }
    // Fixed at (12, 34) so tests can expect exact coordinates in recorded key calls.
    bool GetMouseLocation(float& x, float& y) const override
    {
        x = 12.f;
        y = 34.f;
        return true;
    }
    // mLastKey points at the caller's event and is only valid while that event lives; coordinates
    // are truncated, so 12.7 is recorded as 12.
    bool OnKeyDown(float x, float y, const canvas::IKeyEvent& key) override
    {
        mLastKey = &key;
        Record("OnKeyDown " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return true;
    }
    // Answers false where OnKeyDown answers true, so a test sees both results reach the delegate.
    bool OnKeyUp(float x, float y, const canvas::IKeyEvent& key) override
    {
        mLastKey = &key;
        Record("OnKeyUp " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return false;
    }
    void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override
    {
        Record("ControlValue " + std::to_string(ctrlTag) + " " + std::to_string(normalizedValue));
    }
    void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void*) override
    {
        Record("ControlMsg " + std::to_string(ctrlTag) + " " + std::to_string(msgTag) + " " +
               std::to_string(dataSize));
    }
    void SendMidiMsgFromDelegate(const MidiMessage& msg) override
    {
        Record("Midi " + std::to_string(msg.mStatus));
    }
    void SendParameterValueFromDelegate(int paramIdx, double normalizedValue) override
    {
        Record("ParamValue " + std::to_string(paramIdx) + " " + std::to_string(normalizedValue));
    }

    // Null until OpenWindow has stored a non-null parent.
    void* GetWindow() override { return mParent ? &mNativeWindow : nullptr; }

    void Record(const std::string& call) { mLog.mCalls.push_back(call); }

    Log& mLog;
    int mWidth;
    int mHeight;
    float mScale;
    float mWindowScale = 1.f;
    void* mParent = nullptr;
    int mNativeWindow = 0;
    const canvas::IKeyEvent* mLastKey = nullptr;
    std::function<void()> mOnClose;
};

} // namespace plugkit::test
