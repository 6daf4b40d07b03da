#pragma once

#include "plugkit/IEditorDelegate.h"

#include <functional>

namespace plugkit::canvas
{

class ICanvas;

/// Makes a new graphics object for each opening of the editor (the delegate owns it).
using ICanvasFactoryFunc = std::function<ICanvas*()>;
/// Attaches the editor's controls to a new graphics object.
using ICanvasLayoutFunc = std::function<void(ICanvas*)>;

/// The graphics editor delegate: owns the editor's `ICanvas` while the editor is open, creates
/// it through the make-graphics callback, and remembers its size and draw scale while it is
/// closed, and the screen scale a host gave (before the first opening too). Every forwarding
/// operation is a no-op while closed, except that parameter values still reach
/// `OnParamChangeUI`. UI thread only.
class ICanvasEditorDelegate : public IEditorDelegate
{
public:
    explicit ICanvasEditorDelegate(int nParams);
    ~ICanvasEditorDelegate() override;

    /// [ui-thread] Creates the graphics when there is none (resized to the remembered size and
    /// scale when all are non-zero, given the remembered screen scale) and opens it in
    /// `pParent`. The host was told the size it opens at (the editor size): getting the new
    /// graphics there asks the host for nothing.
    void* OpenWindow(void* pParent) override;
    /// [ui-thread] Remembers the size and scale, and the host's screen scale while the editor
    /// still had it (a change of the display's since then rules instead); closes and deletes the
    /// graphics. A close while one runs is ignored.
    void CloseWindow() override;
    /// [ui-thread] Resizes to (width, height) / the platform window scale, at scale 1.
    void OnParentWindowResize(int width, int height) override;
    /// [ui-thread] The key to the graphics at the mouse position; false while closed.
    bool OnKeyDown(const IKeyEvent& key) override;
    /// [ui-thread] As OnKeyDown.
    bool OnKeyUp(const IKeyEvent& key) override;
    /// [ui-thread]
    void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;
    /// [ui-thread]
    void SendControlMsgFromDelegate(int ctrlTag,
                                    int msgTag,
                                    int dataSize = 0,
                                    const void* pData = nullptr) override;
    /// [ui-thread] To every control that wants MIDI, then OnMidiMsgUI.
    void SendMidiMsgFromDelegate(const MidiMessage& msg) override;
    /// [ui-thread] Finite values to the bound controls (normalized first), then, open or
    /// closed, OnParamChangeUI with source "Editor Delegate".
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
    /// [ui-thread] Width and height (int32) and draw scale (float) of the open editor, else the
    /// remembered ones; true when all three were written.
    bool SerializeEditorState(IStateChunk& chunk) const override;
    /// [ui-thread] Reads what `SerializeEditorState` wrote; a size or scale of 0 (or below) is
    /// not applied.
    int UnserializeEditorState(const IStateChunk& chunk, int startPos) override;
    /// [ui-thread] A screen scale the host gives (not a positive number: ignored): to the open
    /// graphics, and remembered for the next opening. While closed, the editor size becomes the
    /// one the editor will open at, since a host sizes its window from it before it attaches.
    void SetScreenScale(float scale) override;

    /// [ui-thread] The make-graphics callback's result; null when no callback is set.
    virtual ICanvas* CreateGraphics();
    /// [ui-thread] Runs the layout callback on `pGraphics`.
    virtual void LayoutUI(ICanvas* pGraphics);

    void SetMakeGraphicsFunc(ICanvasFactoryFunc func) { mMakeGraphicsFunc = std::move(func); }
    void SetLayoutFunc(ICanvasLayoutFunc func) { mLayoutFunc = std::move(func); }

    /// The open graphics object; null while the editor is closed.
    ICanvas* GetUI() const { return mGraphics; }

    /// What the next opening will restore (0 until the first close or restored state, or until a
    /// screen scale given while closed fixes the configured editor size at draw scale 1).
    int GetRememberedWidth() const { return mLastWidth; }
    int GetRememberedHeight() const { return mLastHeight; }
    float GetRememberedScale() const { return mLastScale; }
    /// The screen scale the host gave that the next opening takes; 0 for none.
    float GetRememberedScreenScale() const { return mScreenScale; }

private:
    /// While closed with a screen scale remembered: the editor size becomes the one it opens at.
    void StoreClosedEditorSize();

    ICanvasFactoryFunc mMakeGraphicsFunc;
    ICanvasLayoutFunc mLayoutFunc;
    ICanvas* mGraphics = nullptr;
    int mLastWidth = 0;
    int mLastHeight = 0;
    float mLastScale = 0.f;
    float mScreenScale = 0.f;
    bool mClosing = false;
};

} // namespace plugkit::canvas

namespace plugkit
{
using canvas::ICanvasEditorDelegate;
} // namespace plugkit
