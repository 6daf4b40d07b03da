/*
 * Implements one object that is at once the VST3 component, the audio processor and the edit
 * controller, built on EditControllerEx1. Four bus lists, audio and event for each direction, are
 * filled by AddAudioBus and AddEventBus. Every bus query goes through GetBusList, so an unknown
 * media type finds no list rather than a wrong one. setupProcessing keeps the host's setup only
 * when canProcessSampleSize accepts it, which here means kSample32 alone. terminate empties the
 * bus lists before the base class terminates. queryInterface answers the component, processor and
 * context-requirements interfaces itself and hands every other id to the base.
 */
#include "plugkit/vst3/SingleComponentEffect.h"

#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace plugkit
{
namespace
{
// The bus lists are std::vectors: a failed growth is caught here, at the boundary,
// and the bus is not added. The list's smart pointer owns the bus from the start, so a
// failed growth has already released it.
template <typename T>
T* AppendBus(BusList& list, T* bus)
{
    // A failed nothrow allocation arrives here as null, so the Add methods return null whether the
    // bus could not be created or the list could not grow.
    if (bus == nullptr)
        return nullptr;
    try
    {
        // Passing false adopts the reference the new expression created instead of adding another.
        list.push_back(IPtr<Vst::Bus>(bus, false));
    }
    catch (...)
    {
        return nullptr;
    }
    // The raw pointer stays usable only while the list holds the bus; RemoveAudioBuses,
    // RemoveEventBuses and terminate release it.
    return bus;
}
} // namespace

SingleComponentEffect::SingleComponentEffect()
    : mAudioInputs(kAudio, kInput)
    , mAudioOutputs(kAudio, kOutput)
    , mEventInputs(kEvent, kInput)
    , mEventOutputs(kEvent, kOutput)
{
    // These defaults are what GetProcessSetup returns until a host's setupProcessing succeeds.
    mProcessSetup.processMode = kRealtime;
    mProcessSetup.symbolicSampleSize = kSample32;
    mProcessSetup.maxSamplesPerBlock = 1024;
    mProcessSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

AudioBus* SingleComponentEffect::AddAudioBus(BusDirection dir,
                                             const TChar* name,
                                             SpeakerArrangement arrangement,
                                             BusType busType,
                                             int32 flags)
{
    // GetBusList never returns null for kAudio or kEvent, so dereferencing its result here is
    // sound.
    return AppendBus(*GetBusList(kAudio, dir),
                     new (std::nothrow) AudioBus(name, busType, flags, arrangement));
}

EventBus* SingleComponentEffect::AddEventBus(
    BusDirection dir, const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return AppendBus(*GetBusList(kEvent, dir),
                     new (std::nothrow) EventBus(name, busType, flags, channels));
}

void SingleComponentEffect::RemoveAudioBuses()
{
    // Clearing drops the only references the lists hold, so each bus is released through its smart
    // pointer.
    mAudioInputs.clear();
    mAudioOutputs.clear();
}

void SingleComponentEffect::RemoveEventBuses()
{
    mEventInputs.clear();
    mEventOutputs.clear();
}

AudioBus* SingleComponentEffect::GetAudioBus(BusDirection dir, int32 index) const
{
    // Any direction other than kInput selects the outputs.
    const BusList& list = dir == kInput ? mAudioInputs : mAudioOutputs;
    // Bounds are checked first, so an index of -1 or of the list's size yields null instead of
    // reading past the vector.
    if (index < 0 || index >= static_cast<int32>(list.size()))
        return nullptr;
    return FCast<AudioBus>(list[static_cast<size_t>(index)].get());
}

BusList* SingleComponentEffect::GetBusList(MediaType type, BusDirection dir)
{
    // A media type other than audio or event gets null, which getBusCount turns into a count of 0.
    if (type == kAudio)
        return dir == kInput ? &mAudioInputs : &mAudioOutputs;
    if (type == kEvent)
        return dir == kInput ? &mEventInputs : &mEventOutputs;
    return nullptr;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context)
{
    return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
    // Buses are released before the base class tears down its own state.
    RemoveAudioBuses();
    RemoveEventBuses();
    return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::setComponentState(IBStream*)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setControllerState(IBStream*)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getControllerState(IBStream*)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    // With two units, for example, index 2 is refused here as kInvalidArgument instead of reaching
    // the SDK lookup.
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kInvalidArgument;
    return EditControllerEx1::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode)
{
    return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
    const BusList* list = GetBusList(type, dir);
    return list != nullptr ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type,
                                                     BusDirection dir,
                                                     int32 index,
                                                     BusInfo& info)
{
    BusList* list = GetBusList(type, dir);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    Vst::Bus* bus = (*list)[static_cast<size_t>(index)].get();
    // Type and direction are filled from the request, and the bus's getInfo fills in the rest.
    info.mediaType = type;
    info.direction = dir;
    // An empty slot and a failed getInfo both give kResultFalse, unlike a bad index, which gives
    // kInvalidArgument.
    return bus != nullptr && bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type,
                                                      BusDirection dir,
                                                      int32 index,
                                                      TBool state)
{
    BusList* list = GetBusList(type, dir);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    Vst::Bus* bus = (*list)[static_cast<size_t>(index)].get();
    if (bus == nullptr)
        return kResultFalse;
    bus->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::getState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs,
                                                             int32 numIns,
                                                             SpeakerArrangement* outputs,
                                                             int32 numOuts)
{
    // The counts must match the existing audio buses exactly. With two inputs, a host passing one
    // is refused before any arrangement changes.
    if (numIns != static_cast<int32>(mAudioInputs.size()) ||
        numOuts != static_cast<int32>(mAudioOutputs.size()))
        return kResultFalse;
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    // Arrangements are applied by position, and a slot that does not hold an AudioBus is skipped.
    for (int32 i = 0; i < numIns; ++i)
        if (auto* bus = GetAudioBus(kInput, i))
            bus->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        if (auto* bus = GetAudioBus(kOutput, i))
            bus->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir,
                                                            int32 index,
                                                            SpeakerArrangement& arr)
{
    // A bad direction or index reaches here as null from GetAudioBus.
    AudioBus* bus = GetAudioBus(dir, index);
    if (bus == nullptr)
        return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples()
{
    return 0;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    // The whole setup is copied, replacing the constructor's defaults.
    mProcessSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&)
{
    return kNotImplemented;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples()
{
    return kNoTail;
}

uint32 PLUGIN_API SingleComponentEffect::getProcessContextRequirements()
{
    // This is 0 unless a subclass sets the protected field.
    return mProcessContextRequirements;
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj)
{
    // Each macro returns as soon as its id matches, so only unmatched ids reach the base class.
    QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
    QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    QUERY_INTERFACE(iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
    return EditControllerEx1::queryInterface(iid, obj);
}

} // namespace plugkit
