/*
 * Gives the editor delegate its default behaviour. The constructor fills the parameter list. Most
 * hooks do nothing, return false or return the position unchanged, or pass the call on to a
 * narrower hook: control and arbitrary messages go to OnMessage, MIDI and SysEx to their UI hooks,
 * and a state restore to OnUIOpen, which sends every value to the editor. Both parameter-value
 * senders end in OnParamChangeUI, tagged Delegate or UI. The size limits are kept as ordered
 * min/max pairs, so ConstrainEditorResize can clamp into them.
 */
#include "plugkit/IEditorDelegate.h"

#include "plugkit/IStateChunk.h"

#include <algorithm>
#include <new>

namespace plugkit
{

IEditorDelegate::IEditorDelegate(int nParams)
{
    for (int i = 0; i < nParams; ++i)
    {
        auto* param = new (std::nothrow) IParam;
        // If allocation or Add fails, the parameter that was not added is deleted and the loop
        // stops, so NParams can end up below nParams.
        if (!param || !mParams.Add(param))
        {
            delete param;
            break;
        }
    }
}

IEditorDelegate::~IEditorDelegate() = default; // the list deletes the parameters, last first

void* IEditorDelegate::OpenWindow(void*)
{
    OnUIOpen();
    return nullptr;
}

void IEditorDelegate::CloseWindow()
{
    OnUIClose();
}

void IEditorDelegate::OnParentWindowResize(int, int) {}

void IEditorDelegate::OnUIOpen()
{
    SendAllParamValuesFromDelegate();
}

void IEditorDelegate::OnUIClose() {}

void IEditorDelegate::OnParamChange(int) {}

void IEditorDelegate::OnParamChange(int paramIdx, ParamSource, int)
{
    OnParamChange(paramIdx);
}

void IEditorDelegate::OnParamChangeUI(int, ParamSource) {}

void IEditorDelegate::OnParamReset(ParamSource source)
{
    for (int i = 0; i < NParams(); ++i)
    {
        OnParamChange(i, source, -1);
        OnParamChangeUI(i, source);
    }
}

void IEditorDelegate::OnMidiMsgUI(const MidiMessage&) {}

void IEditorDelegate::OnSysexMsgUI(const SysExMessage&) {}

bool IEditorDelegate::OnMessage(int, int, int, const void*)
{
    return false;
}

void IEditorDelegate::OnRestoreState()
{
    OnUIOpen();
}

bool IEditorDelegate::OnKeyDown(const canvas::IKeyEvent&)
{
    return false;
}

bool IEditorDelegate::OnKeyUp(const canvas::IKeyEvent&)
{
    return false;
}

void IEditorDelegate::SendControlValueFromDelegate(int, double) {}

void IEditorDelegate::SendControlMsgFromDelegate(int ctrlTag,
                                                 int msgTag,
                                                 int dataSize,
                                                 const void* pData)
{
    // The tags are swapped here, because OnMessage takes the message tag first.
    OnMessage(msgTag, ctrlTag, dataSize, pData);
}

void IEditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* pData)
{
    OnMessage(msgTag, -1, dataSize, pData);
}

void IEditorDelegate::SendMidiMsgFromDelegate(const MidiMessage& msg)
{
    OnMidiMsgUI(msg);
}

void IEditorDelegate::SendSysexMsgFromDelegate(const SysExMessage& msg)
{
    OnSysexMsgUI(msg);
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double, bool)
{
    OnParamChangeUI(paramIdx, ParamSource::Delegate);
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
    // An index outside the list skips the set, but OnParamChangeUI still hears of it.
    if (IParam* param = GetParam(paramIdx))
        param->SetNormalized(normalizedValue);
    OnParamChangeUI(paramIdx, ParamSource::UI);
}

bool IEditorDelegate::EditorResizeFromUI(int, int, bool)
{
    return false;
}

bool IEditorDelegate::ConstrainEditorResize(int& width, int& height) const
{
    const bool inside =
        width >= mMinWidth && width <= mMaxWidth && height >= mMinHeight && height <= mMaxHeight;
    // With the default limits, a width of 5 and a height of 200 become 10 and 200, and the call
    // returns false.
    if (inside)
        return true;
    width = std::clamp(width, mMinWidth, mMaxWidth);
    height = std::clamp(height, mMinHeight, mMaxHeight);
    return false;
}

bool IEditorDelegate::ConstrainHostWindowSize(int& width, int& height) const
{
    return ConstrainEditorResize(width, height);
}

bool IEditorDelegate::SerializeEditorState(IStateChunk&) const
{
    return true;
}

int IEditorDelegate::UnserializeEditorState(const IStateChunk&, int startPos)
{
    // Nothing is read, so the caller carries on from the same position.
    return startPos;
}

void IEditorDelegate::SendAllParamValuesFromDelegate()
{
    // GetParam(i) cannot be null here, since i stays below NParams.
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::SetSizeConstraints(int widthA, int widthB, int heightA, int heightB)
{
    // Sorting each pair keeps min at or below max, which std::clamp needs. For example, widths
    // (800, 400) give min 400 and max 800.
    mMinWidth = std::min(widthA, widthB);
    mMaxWidth = std::max(widthA, widthB);
    mMinHeight = std::min(heightA, heightB);
    mMaxHeight = std::max(heightA, heightB);
}

} // namespace plugkit
