/*
 * Holds the editor's controls, feeds them values from the plug-in, draws the parts that changed,
 * routes pointer and key input to them, and resizes or rescales the editor. Controls live in an
 * ordered list whose first entry is the background and whose last is topmost; a tag map indexes
 * them, and the corner resizer and text entry control stay outside the list but are reached by
 * every ForEachControl pass. Drawing takes two steps: IsDirty gathers invalidated areas and dirty
 * controls into a DirtyRectList and clears their flags, then DrawDirtyRects draws each area inside
 * one BeginFrame/EndFrame pair. Captures are keyed by touch id and carry the host gestures a press
 * opened; per-parameter gesture counts make nested begins reach the host only once.
 */
#include "canvas/ICanvas.h"

#include "canvas/IControl.h"
#include "canvas/ICornerResizerControl.h"
#include "canvas/ITextEntryControl.h"
#include "plugkit/HeapString.h"
#include "plugkit/ICanvasEditorDelegate.h"
#include "plugkit/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plugkit::canvas
{

namespace
{
/// Padding around a control's bounds for its dirty area and its drawing clip.
constexpr float kDirtyPadding = 0.75f;

// Rejects NaN, infinities, zero and negatives; for example a scale of 0 makes the constructor fall
// back to 1.
bool IsUsableScale(float scale)
{
    return std::isfinite(scale) && scale > 0.f;
}
} // namespace

ICanvas::ICanvas(ICanvasEditorDelegate& dlg, int width, int height, int fps, float scale)
    : mWidth(width)
    , mHeight(height)
    , mFPS(fps)
    , mDrawScale(IsUsableScale(scale) ? scale : 1.f)
    , mDelegate(dlg)
{
    // Balanced by RemoveResourceCacheUsers in the destructor.
    AddResourceCacheUsers();
}

ICanvas::~ICanvas()
{
    // Controls go first: this ends their captures and gestures while the controls still exist,
    // before layers and shared resources are dropped.
    RemoveAllControls();
    mLayers.clear();
    RemoveResourceCacheUsers();
    // A gesture opened by hand and never closed still gets its end.
    for (int paramIdx = 0; paramIdx < static_cast<int>(mGestureCounts.size()); ++paramIdx)
    {
        // A count above one still gets a single end, matching the single begin the host was sent
        // when it went from zero to one.
        if (mGestureCounts[static_cast<std::size_t>(paramIdx)] > 0)
        {
            mGestureCounts[static_cast<std::size_t>(paramIdx)] = 0;
            Editor().EndInformHostOfParamChangeFromUI(paramIdx);
        }
    }
}

IEditorDelegate& ICanvas::Editor() const
{
    return mDelegate;
}

// ---- Platform

void ICanvas::HideMouseCursor(bool hide, bool lock)
{
    // Platforms count hides and shows; only changes of state reach them.
    if (hide == mCursorHidden)
        return;
    mCursorHidden = hide;
    PlatformHideMouseCursor(hide, lock);
}

ECursorShape ICanvas::SetMouseCursor(ECursorShape shape)
{
    // Only records the shape and hands back the previous one; no platform call is made here.
    const ECursorShape previous = mCursorShape;
    mCursorShape = shape;
    return previous;
}

// Does nothing here; a platform that has native text entry supplies its own.
void ICanvas::CreatePlatformTextEntry(int, const ITextStyle&, const IBounds&, int, const char*) {}

IPopupMenu* ICanvas::CreatePlatformPopupMenu(IPopupMenu&, const IBounds&, bool& isAsync)
{
    // Having no menu here, the call is reported as finished, not pending.
    isAsync = false;
    return nullptr;
}

// ---- Controls

IControl* ICanvas::AttachControl(IControl* control, int tag, const char* group)
{
    if (!control)
        return nullptr;
    // A negative tag skips the map; a tag already in use attaches nothing and returns nullptr,
    // leaving the control with the caller.
    if (tag >= 0 && !mTagMap.emplace(tag, control).second)
        return nullptr;
    // Owners are set before OnInit so the control can reach the editor and canvas while it
    // initialises.
    control->SetOwners(&Editor(), this);
    control->OnInit();
    control->OnResize();
    control->OnRescale();
    control->SetGroup(group);
    // Pushed before OnAttached, so during that call the control is already in the list and
    // GetControlIdx finds it.
    mControls.push_back(control);
    control->OnAttached();
    return control;
}

void ICanvas::AttachTextEntryControl()
{
    if (mTextEntryControl)
        return;
    // Created once and never added to mControls; it is reached only through ForEachControl and
    // hit-testing.
    mTextEntryControl = new ITextEntryControl();
    mTextEntryControl->SetOwners(&Editor(), this);
    mTextEntryControl->OnInit();
    mTextEntryControl->OnResize();
    mTextEntryControl->OnRescale();
}

void ICanvas::AttachCornerResizer(EUIResizerMode mode,
                                  bool layoutOnResize,
                                  const IArgbColor& idleColor,
                                  const IArgbColor& mouseOverColor,
                                  const IArgbColor& dragColor,
                                  float size)
{
    if (mCornerResizer)
        return;
    // Spans the whole editor at its unscaled size; the mode and layout flag saved below steer
    // Resize, ResizeByCornerDrag and EndCornerResize.
    mCornerResizer = new ICornerResizerControl(IBounds(0.f, 0.f, float(mWidth), float(mHeight)),
                                               size,
                                               idleColor,
                                               mouseOverColor,
                                               dragColor);
    mResizerMode = mode;
    mLayoutOnResize = layoutOnResize;
    mCornerResizer->SetOwners(&Editor(), this);
    mCornerResizer->OnInit();
    mCornerResizer->OnResize();
    mCornerResizer->OnRescale();
}

IControl* ICanvas::GetControlWithTag(int tag) const
{
    const auto it = mTagMap.find(tag);
    return it == mTagMap.end() ? nullptr : it->second;
}

IControl* ICanvas::GetControl(int idx) const
{
    // An index outside 0..NControls()-1 gives nullptr rather than failing.
    if (idx < 0 || idx >= NControls())
        return nullptr;
    return mControls[static_cast<std::size_t>(idx)];
}

int ICanvas::GetControlIdx(const IControl* control) const
{
    // Linear search; a control that is not in the list, including the resizer or the text entry,
    // gives -1.
    const auto it = std::find(mControls.begin(), mControls.end(), control);
    return it == mControls.end() ? -1 : static_cast<int>(it - mControls.begin());
}

bool ICanvas::IsBackground(const IControl* control) const
{
    // The background is whichever control was attached first.
    return !mControls.empty() && mControls.front() == control;
}

void ICanvas::ForStandardControls(const IControlFunc& func)
{
    // Only the list: the corner resizer and text entry control are left out.
    for (int i = 0; i < NControls(); ++i)
        func(*mControls[static_cast<std::size_t>(i)]);
}

void ICanvas::ForEachControl(const IControlFunc& func)
{
    // Resizer and text entry come after the list, so in each drawn area the text entry is drawn
    // last and ends up on top.
    ForStandardControls(func);
    if (mCornerResizer)
        func(*mCornerResizer);
    if (mTextEntryControl)
        func(*mTextEntryControl);
}

void ICanvas::SetAllControlsDirty()
{
    ForEachControl([](IControl& c) { c.SetDirty(false, kNoValIdx); });
}

void ICanvas::SetAllControlsClean()
{
    ForEachControl([](IControl& c) { c.SetClean(); });
}

void ICanvas::UpdatePeerControls(IControl* source, int valIdx)
{
    // An invalid value index or a value bound to no parameter leaves every other control
    // untouched.
    if (!source || valIdx < 0 || valIdx >= source->NVals())
        return;
    const int paramIdx = source->GetParamIdx(valIdx);
    if (paramIdx < 0)
        return;
    const double value = source->GetValue(valIdx);
    // Only list controls are updated, and the source is skipped so it keeps the value it produced.
    ForStandardControls(
        [&](IControl& c)
        {
            if (&c == source)
                return;
            const int peerIdx = c.GetValIdxForParam(paramIdx);
            if (peerIdx >= 0)
                c.SetValueFromDelegate(value, peerIdx);
        });
}

void ICanvas::RemoveAllControls()
{
    // A platform text entry is cancelled only when no entry control exists to handle the editing
    // itself.
    if (mTextEntryOwner && !mTextEntryControl)
        CancelPlatformTextEntry();
    // Done while the controls still exist, so gesture ends and OnCaptureLost reach live objects.
    ReleaseCaptures();
    mMouseOver = nullptr;
    mMouseOverIdx = -1;
    // No later menu or text callback may reach a deleted control.
    mTextEntryOwner = nullptr;
    mPopupOwner = nullptr;
    mResizingInProgress = false;

    DestroyControl(mTextEntryControl);
    mTextEntryControl = nullptr;
    DestroyControl(mCornerResizer);
    mCornerResizer = nullptr;
    mTagMap.clear();
    // Popped before being destroyed, so the list never holds a pointer to a deleted control.
    while (!mControls.empty())
    {
        IControl* control = mControls.back();
        mControls.pop_back();
        DestroyControl(control);
    }
}

// ---- Values and messages from the plug-in

void ICanvas::SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
{
    // Only value index 0 of the tagged control is set; an unknown tag is ignored.
    if (IControl* control = GetControlWithTag(ctrlTag))
        control->SetValueFromDelegate(normalizedValue, 0);
}

void ICanvas::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* pData)
{
    if (IControl* control = GetControlWithTag(ctrlTag))
        control->OnMsgFromDelegate(msgTag, dataSize, pData);
}

void ICanvas::SendMidiMsgFromDelegate(const MidiMessage& msg)
{
    ForEachControl(
        [&](IControl& c)
        {
            if (c.GetWantsMidi())
                c.OnMidi(msg);
        });
}

// Every value index bound to the parameter is set; a control with two values both bound to
// parameter 3 gets both.
void ICanvas::SendParameterValueFromDelegate(int paramIdx, double normalizedValue)
{
    ForEachControl(
        [&](IControl& c)
        {
            for (int i = 0; i < c.NVals(); ++i)
                if (c.GetParamIdx(i) == paramIdx)
                    c.SetValueFromDelegate(normalizedValue, i);
        });
}

// ---- Host gestures

void ICanvas::BeginParamGesture(int paramIdx)
{
    // Out-of-range indices are dropped, so the count vector never grows beyond NParams entries.
    if (paramIdx < 0 || paramIdx >= Editor().NParams())
        return;
    // Grown lazily: the first gesture on parameter 5 makes the vector six entries long.
    if (paramIdx >= static_cast<int>(mGestureCounts.size()))
        mGestureCounts.resize(static_cast<std::size_t>(paramIdx) + 1, 0);
    // The host hears a begin only on the step from 0 to 1; two begins and one end on parameter 2
    // leave it inside the gesture with count 1.
    if (mGestureCounts[static_cast<std::size_t>(paramIdx)]++ == 0)
        Editor().BeginInformHostOfParamChangeFromUI(paramIdx);
}

void ICanvas::EndParamGesture(int paramIdx)
{
    // An end with no open gesture, or for an unknown index, is ignored, so the count never goes
    // below zero.
    if (GetOpenGestureCount(paramIdx) == 0)
        return;
    if (--mGestureCounts[static_cast<std::size_t>(paramIdx)] == 0)
        Editor().EndInformHostOfParamChangeFromUI(paramIdx);
}

int ICanvas::GetOpenGestureCount(int paramIdx) const
{
    if (paramIdx < 0 || paramIdx >= static_cast<int>(mGestureCounts.size()))
        return 0;
    return mGestureCounts[static_cast<std::size_t>(paramIdx)];
}

void ICanvas::SendParameterValueFromControl(int paramIdx, double normalizedValue)
{
    if (paramIdx < 0 || paramIdx >= Editor().NParams() || !std::isfinite(normalizedValue))
        return;
    // Inside an open gesture, such as a drag, the value joins it; otherwise it gets its own begin
    // and end so the host still sees a complete gesture.
    const bool ownGesture = GetOpenGestureCount(paramIdx) == 0;
    if (ownGesture)
        BeginParamGesture(paramIdx);
    Editor().SendParameterValueFromUI(paramIdx, normalizedValue);
    if (ownGesture)
        EndParamGesture(paramIdx);
}

// ---- Drawing cycle

void ICanvas::InvalidateArea(const IBounds& r)
{
    // Empty areas are dropped so they never add a rectangle.
    if (!r.Empty())
        mInvalidAreas.push_back(r);
}

bool ICanvas::IsDirty(DirtyRectList& rects)
{
    // Animations run first so one that marks its control dirty is drawn in this same frame.
    ForEachControl([](IControl& c) { c.Animate(); });
    // Appends to the caller's list without clearing it, and reports invalidated areas even when no
    // control is dirty.
    bool dirty = !mInvalidAreas.empty();
    for (const IBounds& r : mInvalidAreas)
        rects.Add(r.GetPadded(kDirtyPadding));
    mInvalidAreas.clear();
    ForEachControl(
        [&](IControl& c)
        {
            if (!c.IsDirty())
                return;
            // A dirty control with empty bounds still makes the result true, though it adds no
            // area.
            dirty = true;
            // The area is queued now and painted by the window layer, so the flag is spent.
            if (!c.GetRECT().Empty())
                rects.Add(c.GetRECT().GetPadded(kDirtyPadding));
            c.SetClean();
        });
    return dirty;
}

void ICanvas::DrawDirtyRects(DirtyRectList& rects)
{
    // With nothing to draw, no frame is begun at all.
    if (rects.Empty())
        return;
    const float scale = GetTotalScale();
    BeginFrame();
    // Areas are pixel-aligned at the total scale before merging, so Optimize works on the
    // rectangles that will actually be cleared.
    rects.PixelAlign(scale);
    rects.Optimize();
    for (int i = 0; i < rects.Size(); ++i)
    {
        const IBounds area = rects.Get(i);
        // Every control is offered each area; DrawControl clips it there and skips those that do
        // not overlap.
        ForEachControl([&](IControl& c) { DrawControl(&c, area, scale); });
    }
    EndFrame();
}

void ICanvas::DrawControl(IControl* control, const IBounds& area, float scale)
{
    if (!control || control->GetRECT().Empty() || area.Empty())
        return;
    // A hidden background is still drawn so the areas behind other controls are refilled.
    if (control->IsHidden() && !IsBackground(control))
        return;
    // Padded and snapped like the dirty area, so a control's antialiased edge inside the area is
    // redrawn too.
    const IBounds clip =
        control->GetRECT().GetPadded(kDirtyPadding).GetPixelSnapped(scale).Intersect(area);
    if (clip.W() <= 0.f || clip.H() <= 0.f)
        return;
    // Transform and path are reset so nothing left by the previous control leaks into this one.
    PathTransformReset(true);
    PathClear();
    SetClipRegion(clip);
    // Exposes the clip to the control during its Draw.
    mDrawArea = clip;
    control->Draw(*this);
    OnControlDrawn(clip);
}

// ---- Input dispatch

IControl*
ICanvas::GetControlAtPoint(float x, float y, bool capture, bool mouseOver, int64_t touchId)
{
    // A touch already held by a control goes to that control wherever the pointer now is.
    const auto captured = mCaptures.find(touchId);
    if (captured != mCaptures.end() && captured->second.control)
        return captured->second.control;

    IControl* result = nullptr;
    int resultIdx = -1;
    // An entry being edited takes every event ahead of the resizer and the list.
    if (mTextEntryControl && mTextEntryControl->IsEditing())
        result = mTextEntryControl;
    else if (mCornerResizer && mCornerResizer->GetRECT().Contains(x, y))
        result = mCornerResizer;
    else if (!mouseOver || mEnableMouseOver)
    {
        // The background (index 0) takes presses but never mouse-over.
        const int lowest = mouseOver ? 1 : 0;
        // Searched from the last attached down, so the topmost control under the point wins.
        for (int i = NControls() - 1; i >= lowest; --i)
        {
            IControl* c = mControls[static_cast<std::size_t>(i)];
            if (c->IsHidden() || c->GetIgnoreMouse())
                continue;
            // A disabled control is hit only if it opted in for this kind of event, mouse-over or
            // press.
            if (c->IsDisabled() &&
                !(mouseOver ? c->GetMouseOverWhenDisabled() : c->GetMouseEventsWhenDisabled()))
                continue;
            // When capturing, a control already held by another touch is skipped unless it takes
            // multi-touch, so a second finger falls through to the control beneath.
            if (capture && !c->GetWantsMultiTouch() && IsControlCaptured(c))
                continue;
            if (!c->IsHit(x, y))
                continue;
            result = c;
            resultIdx = i;
            break;
        }
    }

    if (capture && result)
        mCaptures.emplace(touchId, Capture{result, {}});
    // Set to -1 when nothing is under the pointer.
    if (mouseOver)
        mMouseOverIdx = resultIdx;
    return result;
}

void ICanvas::BeginControlGestures(IControl& control, Capture& capture)
{
    for (int i = 0; i < control.NVals(); ++i)
    {
        const int paramIdx = control.GetParamIdx(i);
        if (paramIdx < 0 || paramIdx >= Editor().NParams())
            continue;
        BeginParamGesture(paramIdx);
        // The indices are stored so exactly these gestures end later, even if the control's
        // bindings change meanwhile.
        capture.gestures.push_back(paramIdx);
    }
}

void ICanvas::EndCaptureGestures(Capture& capture)
{
    for (int paramIdx : capture.gestures)
        EndParamGesture(paramIdx);
    capture.gestures.clear();
}

void ICanvas::OnMouseDown(const std::vector<IMouseEvent>& events)
{
    // The press position is kept only for single-pointer presses; ResizeByCornerDrag measures its
    // scale against it.
    if (events.size() == 1)
    {
        mMouseDownX = events.front().x;
        mMouseDownY = events.front().y;
    }
    for (const IMouseEvent& e : events)
    {
        IControl* control = GetControlAtPoint(e.x, e.y, true, false, e.ms.touchID);
        if (control && control == mTextEntryControl && !control->GetRECT().Contains(e.x, e.y))
        {
            // A press outside an open entry ends it (the entry commits its text) and then does
            // what it was for, as leaving a text box for a button does.
            mCaptures.erase(e.ms.touchID);
            control->OnMouseDown(e.x, e.y, e.ms);
            // The entry has committed and released its touch, so the hit test runs again and may
            // find the control beneath.
            control = GetControlAtPoint(e.x, e.y, true, false, e.ms.touchID);
        }
        if (!control)
            continue;
        int valIdx = control->GetValIdxForPos(e.x, e.y);
        if (valIdx < 0 || valIdx >= control->NVals())
            valIdx = 0;
        const int paramIdx = control->GetParamIdx(valIdx);
        if (e.ms.R && paramIdx >= 0)
        {
            ReleaseMouseCapture();
            ShowParamContextMenu(control, paramIdx, e.x, e.y);
            // The context menu replaces the press, and any further events in this batch are
            // dropped.
            return;
        }
        const auto captured = mCaptures.find(e.ms.touchID);
        if (captured != mCaptures.end() && captured->second.control == control)
        {
            // Gestures begin only when this touch's capture is for this control, and pressed marks
            // it to be told OnCaptureLost if released early.
            BeginControlGestures(*control, captured->second);
            captured->second.pressed = true;
        }
        // The press may release captures or even replace the controls: touch nothing after.
        control->OnMouseDown(e.x, e.y, e.ms);
    }
}

void ICanvas::OnMouseUp(const std::vector<IMouseEvent>& events)
{
    if (!mCaptures.empty())
    {
        for (const IMouseEvent& e : events)
        {
            auto captured = mCaptures.find(e.ms.touchID);
            if (captured == mCaptures.end())
                continue;
            captured->second.control->OnMouseUp(e.x, e.y, e.ms);
            // The release may have ended the capture itself (and with it the gestures).
            captured = mCaptures.find(e.ms.touchID);
            if (captured == mCaptures.end())
                continue;
            // Moved out and erased before the gestures end, so host callbacks made from those ends
            // find no capture for this touch.
            Capture ended = std::move(captured->second);
            mCaptures.erase(captured);
            EndCaptureGestures(ended);
        }
    }

    if (mResizingInProgress)
        EndCornerResize();

    // A mouse release (touch 0) refreshes hover, since the control under the pointer may have
    // changed during the drag.
    if (events.size() == 1 && events.front().ms.touchID == 0)
        OnMouseOver(events.front().x, events.front().y, events.front().ms);
}

void ICanvas::OnMouseDrag(const std::vector<IMouseEvent>& events)
{
    // Resizing follows only a single pointer; multi-touch drags during a resize are ignored.
    if (mResizingInProgress && events.size() == 1)
    {
        ResizeByCornerDrag(events.front().x, events.front().y);
        return;
    }
    if (mCaptures.empty())
        return;
    // An open platform text entry swallows every drag; an open entry control receives only its
    // own.
    const bool textEntryOpen = mTextEntryOwner != nullptr;
    if (textEntryOpen && !mTextEntryControl)
        return;
    for (const IMouseEvent& e : events)
    {
        const auto captured = mCaptures.find(e.ms.touchID);
        if (captured == mCaptures.end())
            continue;
        IControl* control = captured->second.control;
        if (textEntryOpen && control != mTextEntryControl)
            continue;
        // Drags that did not move are not passed on.
        if (e.dX == 0.f && e.dY == 0.f)
            continue;
        control->OnMouseDrag(e.x, e.y, e.dX, e.dY, e.ms);
    }
}

void ICanvas::EndCornerResize()
{
    mResizingInProgress = false;
    // In Size mode only the resizer is repainted, since Resize already dirtied everything; in
    // scale mode every control rescales and is dirtied.
    if (mResizerMode == EUIResizerMode::Size)
    {
        if (mCornerResizer)
            mCornerResizer->SetDirty(false, kNoValIdx);
    }
    else
    {
        ForEachControl([](IControl& c) { c.OnRescale(); });
        SetAllControlsDirty();
    }
}

void ICanvas::ResizeByCornerDrag(float x, float y)
{
    // Non-finite pointer positions are ignored.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (mResizerMode == EUIResizerMode::Size)
    {
        // Held first so the conversion to int is defined; the delegate's limits apply after.
        constexpr float kMaxExtent = 1.0e6f;
        // For example x = -5 gives 0 and x = 2e6 gives 1000000; the delegate then constrains the
        // size.
        Resize(static_cast<int>(std::clamp(x, 0.f, kMaxExtent)),
               static_cast<int>(std::clamp(y, 0.f, kMaxExtent)),
               mDrawScale,
               true);
        return;
    }
    // The scale follows the pointer's distance from the editor's top-left corner relative
    // to that at the press, the smaller axis deciding.
    if (!(mMouseDownX > 0.f && mMouseDownY > 0.f))
        return;
    // For example scale 1, a press at (400, 300) and the pointer at (600, 360) give min(1.2, 1.5)
    // = 1.2, which Resize then clamps to the scale limits.
    const float scale = std::min(mDrawScale * y / mMouseDownY, mDrawScale * x / mMouseDownX);
    Resize(mWidth, mHeight, scale, true);
}

bool ICanvas::OnMouseDblClick(float x, float y, const IMouseModifiers& mod)
{
    // This takes the capture for touch 0; the double-click path releases it right after the
    // control has handled the click.
    IControl* control = GetControlAtPoint(x, y, true, false, 0);
    if (!control)
        return false;
    if (control->GetDblAsSingleClick())
    {
        IMouseEvent e;
        e.x = x;
        e.y = y;
        e.ms = mod;
        e.ms.touchID = 0;
        OnMouseDown({e});
    }
    else
    {
        control->OnMouseDblClick(x, y, mod);
        ReleaseMouseCapture();
    }
    return true;
}

bool ICanvas::OnMouseOver(float x, float y, const IMouseModifiers& mod)
{
    IControl* control = GetControlAtPoint(x, y, false, true, 0);
    if (control != mMouseOver)
    {
        if (mMouseOver)
            mMouseOver->OnMouseOut();
        mMouseOver = control;
    }
    if (control)
        control->OnMouseOver(x, y, mod);
    return control != nullptr;
}

void ICanvas::OnMouseOut()
{
    mCursorShape = SetMouseCursor(ECursorShape::Arrow);
    // Every control hears the mouse leave, not only the hovered one.
    ForEachControl([](IControl& c) { c.OnMouseOut(); });
    mMouseOver = nullptr;
    mMouseOverIdx = -1;
}

bool ICanvas::OnMouseWheel(float x, float y, const IMouseModifiers& mod, float delta)
{
    IControl* control = GetControlAtPoint(x, y, false, false, 0);
    if (!control)
        return false;
    control->OnMouseWheel(x, y, mod, delta);
    return true;
}

bool ICanvas::OnKeyDown(float x, float y, const IKeyEvent& key)
{
    IControl* control = GetControlAtPoint(x, y, false, false, 0);
    // The background never receives keys; otherwise the control under the point decides whether
    // the key was used.
    return control && !IsBackground(control) && control->OnKeyDown(x, y, key);
}

bool ICanvas::OnKeyUp(float x, float y, const IKeyEvent& key)
{
    IControl* control = GetControlAtPoint(x, y, false, false, 0);
    return control && !IsBackground(control) && control->OnKeyUp(x, y, key);
}

void ICanvas::OnDrop(const char* path, float x, float y)
{
    if (IControl* control = GetControlAtPoint(x, y, false, false, 0))
        control->OnDrop(path);
}

void ICanvas::OnDropMultiple(const std::vector<const char*>& paths, float x, float y)
{
    if (IControl* control = GetControlAtPoint(x, y, false, false, 0))
        control->OnDropMultiple(paths);
}

void ICanvas::ReleaseMouseCapture()
{
    ReleaseCaptures();
    // The release of a corner drag will not come now: without this the next drag, wherever
    // it starts, would go on resizing the editor.
    if (mResizingInProgress)
        EndCornerResize();
}

void ICanvas::ReleaseCaptures()
{
    if (!mCaptures.empty())
    {
        // Swapped into a local first, so callbacks that capture or release again do not touch the
        // map being walked.
        std::unordered_map<int64_t, Capture> released;
        released.swap(mCaptures);
        std::vector<IControl*> told;
        for (auto& [touchId, capture] : released)
        {
            EndCaptureGestures(capture);
            // Each control is told once even if it held several touches, and only for captures a
            // press completed.
            if (capture.pressed &&
                std::find(told.begin(), told.end(), capture.control) == told.end())
                told.push_back(capture.control);
        }
        for (IControl* control : told)
            control->OnCaptureLost();
    }
    // A cursor hidden during the capture is shown again.
    if (mCursorHidden)
        HideMouseCursor(false, true);
}

bool ICanvas::IsControlCaptured(const IControl* control) const
{
    for (const auto& [touchId, capture] : mCaptures)
        if (capture.control == control)
            return true;
    return false;
}

void ICanvas::EnableTooltips(bool enable)
{
    mEnableTooltips = enable;
    // Tooltips need mouse-over, so enabling them turns it on; disabling them leaves mouse-over as
    // it was.
    if (enable)
        mEnableMouseOver = true;
}

// ---- Size and scale

void ICanvas::Resize(int width, int height, float scale, bool needsPlatformResize)
{
    // A non-finite scale keeps the current one.
    if (!std::isfinite(scale))
        scale = mDrawScale;
    Editor().ConstrainEditorResize(width, height);
    // Clamped to the limits; with limits 0.5..2, a requested 3 becomes 2.
    const float newScale = std::min(mMaxScale, std::max(mMinScale, scale));
    // Nothing changed, so nothing is released, resized or redrawn.
    if (width == mWidth && height == mHeight && newScale == mDrawScale)
        return;

    // Captures end, but a corner drag that may be driving this resize goes on.
    ReleaseCaptures();
    mWidth = width;
    mHeight = height;
    mDrawScale = newScale;
    if (mCornerResizer)
        mCornerResizer->OnRescale();
    // The window is resized before the controls hear OnResize, so they see the new size.
    ResizeWindowToEditor(needsPlatformResize);

    ForEachControl([](IControl& c) { c.OnResize(); });
    SetAllControlsDirty();
    DrawResize();
    // Layout runs again only if the corner resizer asked for it.
    if (mLayoutOnResize)
        mDelegate.LayoutUI(this);
    OnResizeComplete();
}

void ICanvas::SetScreenScale(float scale)
{
    // Unusable scales are ignored and nothing is redrawn.
    if (!IsUsableScale(scale))
        return;
    mScreenScale = scale;
    ResizeWindowToEditor(true);
    ForEachControl([](IControl& c) { c.OnRescale(); });
    SetAllControlsDirty();
    DrawResize();
}

void ICanvas::ResizeWindowToEditor(bool needsPlatformResize)
{
    const float windowScale = GetPlatformWindowScale();
    // The editor size is truncated after draw scaling and again after window scaling: 1100 at 1.25
    // gives 1375, and at a window scale of 1.5 gives 2062.
    const int viewWidth = static_cast<int>(windowScale * static_cast<int>(mWidth * mDrawScale));
    const int viewHeight = static_cast<int>(windowScale * static_cast<int>(mHeight * mDrawScale));
    PlatformResize(Editor().EditorResizeFromUI(viewWidth, viewHeight, needsPlatformResize));
}

void ICanvas::SetScaleConstraints(float a, float b)
{
    if (!IsUsableScale(a) || !IsUsableScale(b))
        return;
    // The arguments may come in either order; the current scale is not re-clamped until the next
    // Resize.
    mMinScale = std::min(a, b);
    mMaxScale = std::max(a, b);
}

} // namespace plugkit::canvas
