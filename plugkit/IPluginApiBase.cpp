/*
 * Connects a host adapter to the editor and the processor. The constructor copies the plug-in's
 * configuration. A timer tick takes the MIDI and SysEx that the processor queued and passes them
 * on, then calls OnIdle. Edits made in the editor become calls to the virtual host hooks, which
 * the adapters override. Traffic in the other direction is not handled here directly: the
 * processor's parameter changes are only pushed onto mParamChangeFromProcessor, and editor MIDI
 * and SysEx are pushed onto the queues meant for the processor.
 */
#include "plugkit/IPluginApiBase.h"

#include <cmath>

namespace plugkit
{

namespace
{
constexpr int kMaxNameLength = 128;
}

IPluginApiBase::IPluginApiBase(const PluginConfig& config, PluginApi api)
    : IPluginBase(config.mNParams, config.mNPresets)
{
    mPluginName.Set(config.mPluginName, kMaxNameLength);
    mProductName.Set(config.mProductName, kMaxNameLength);
    mMakerName.Set(config.mMakerName, kMaxNameLength);
    mUniqueId = config.mUniqueId;
    mMakerId = config.mMakerId;
    mVersion = config.mVersion;
    mApi = api;
    mHasUI = config.mHasUI;
    mHostResize = config.mHostResize;
    mStateChunks = config.mStateChunks;
    mBundleId.Set(config.mBundleId);
    mAppGroupId.Set(config.mAppGroupId);

    // The editor knows its size from the start, not only after its first resize.
    SetEditorSize(config.mEditorWidth, config.mEditorHeight);
    // The arguments go in the order min width, max width, min height, max height, not width then
    // height for each bound.
    SetSizeConstraints(config.mMinWidth, config.mMaxWidth, config.mMinHeight, config.mMaxHeight);
}

IPluginApiBase::~IPluginApiBase()
{
    // The tick calls OnTimer through the captured this, so the timer is stopped before the object
    // it points to goes away.
    if (mTimer)
        mTimer->Stop();
    delete mTimer;
    mTimer = nullptr;
}

void IPluginApiBase::CreateTimer()
{
    // A second call replaces the first timer. The old one is deleted only after the new one is
    // created, so at most one timer stays stored.
    Timer* previous = mTimer;
    mTimer = Timer::Create([this](Timer& t) { OnTimer(t); }, kTimerIntervalMs);
    delete previous;
}

void IPluginApiBase::OnTimer(Timer&)
{
    // Each queue is emptied completely on every tick. All MIDI goes out before any SysEx, so a
    // SysEx queued before a MIDI message still reaches the editor after it.
    MidiMessage msg;
    while (mMidiMsgsFromProcessor.Pop(msg))
        SendMidiMsgFromDelegate(msg);

    SysExQueueEntry entry;
    while (mSysExDataFromProcessor.Pop(entry))
        SendSysexMsgFromDelegate(entry.AsMessage());

    OnIdle();
}

void IPluginApiBase::SetHost(const char* name, int version)
{
    mHostName.Set(name);
    // The host is identified from the name alone. OnHostIdentified runs last, so the hook can read
    // the name, the host and the version.
    mHost = LookUpHost(name);
    mHostVersion = version;
    OnHostIdentified();
}

void IPluginApiBase::GetHostVersionStr(HeapString& out) const
{
    // The version is packed as 16 bits of major, then 8 bits each of minor and patch. For example,
    // 0x00020A03 gives 2, 0x0A = 10 and 3, so the text is "v2.10.3".
    out.SetFormatted(32,
                     "v%d.%d.%d",
                     (mHostVersion >> 16) & 0xFFFF,
                     (mHostVersion >> 8) & 0xFF,
                     mHostVersion & 0xFF);
}

void IPluginApiBase::SetParameterValue(int paramIdx, double normalizedValue)
{
    IParam* param = GetParam(paramIdx);
    // SetNormalized refuses a non-finite value, and then neither the host nor OnParamChange hears
    // anything.
    if (!param || !param->SetNormalized(normalizedValue))
        return;
    // The host is sent the normalized value read back from the parameter after it was stored, not
    // the argument as it came in.
    InformHostOfParamChange(paramIdx, param->GetNormalized());
    OnParamChange(paramIdx, ParamSource::UI, -1);
}

void IPluginApiBase::InformHostOfAllParams()
{
    // Every index below NParams is expected to give a parameter; the pointer is not checked here.
    for (int i = 0; i < NParams(); ++i)
        InformHostOfParamChange(i, GetParam(i)->GetNormalized());
}

void IPluginApiBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
    BeginInformHostOfParamChange(paramIdx);
}

void IPluginApiBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
    // The value, the host and OnParamChange are all updated before the base class's own handling
    // runs.
    SetParameterValue(paramIdx, normalizedValue);
    IPluginBase::SendParameterValueFromUI(paramIdx, normalizedValue);
}

void IPluginApiBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
    EndInformHostOfParamChange(paramIdx);
}

bool IPluginApiBase::EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize)
{
    if (needsPlatformResize)
        return EditorResize(viewWidth, viewHeight);
    // The editor size is what the host reads back (a VST3 view's getSize): it must be the size
    // the editor has, however it got it.
    SetEditorSize(viewWidth, viewHeight);
    return true;
}

void IPluginApiBase::SendMidiMsgFromUI(const MidiMessage& msg)
{
    EnqueueMidiMsgFromUI(msg);
}

void IPluginApiBase::SendSysexMsgFromUI(const SysExMessage& msg)
{
    EnqueueSysexMsgFromUI(msg);
}

void IPluginApiBase::SendArbitraryMsgFromUI(int msgTag,
                                            int ctrlTag,
                                            int dataSize,
                                            const void* pData)
{
    OnMessage(msgTag, ctrlTag, dataSize, pData);
}

void IPluginApiBase::EnqueueMidiMsgFromUI(const MidiMessage& msg)
{
    mMidiMsgsFromEditor.Push(msg);
}

void IPluginApiBase::EnqueueSysexMsgFromUI(const SysExMessage& msg)
{
    SysExQueueEntry entry;
    // Assign can refuse a message, and then it is dropped without notice. A full queue drops it
    // too, since Push's answer is ignored.
    if (entry.Assign(msg))
        mSysExDataFromEditor.Push(entry);
}

bool IPluginApiBase::CompareState(const double* data, int startIdx) const
{
    // With no parameters any data matches, even a null pointer.
    if (NParams() == 0)
        return true;
    if (!data || startIdx < 0)
        return false;
    for (int i = 0; i < NParams(); ++i)
    {
        // The values are compared as floats. For example, 0.5 and 0.500001 differ by 1e-6, which
        // is under 1e-5, so they count as equal. A NaN on either side fails the test and gives
        // false.
        const float a = static_cast<float>(GetParam(i)->Value());
        const float b = static_cast<float>(data[startIdx + i]);
        if (!(std::fabs(a - b) < 0.00001f))
            return false;
    }
    return true;
}

void IPluginApiBase::SendParameterValueFromAPI(int paramIdx, double value, bool normalized)
{
    const IParam* param = GetParam(paramIdx);
    // Non-finite values are refused before any conversion, so they never reach the queue.
    if (!param || !std::isfinite(value))
        return;
    if (normalized)
        value = param->FromNormalized(value);
    mParamChangeFromProcessor.Push(ParamChange{paramIdx, value});
}

} // namespace plugkit
