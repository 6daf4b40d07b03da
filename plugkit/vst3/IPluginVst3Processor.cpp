// The audio side of the VST3 adapter: IPluginVst3ProcessorBase (bus arrangements, processing
// set-up, the process context, rendering through the framework's channel buffers, MIDI output)
// and IPluginVst3's IAudioProcessor calls, which forward to it.
#include "plugkit/vst3/IPluginVst3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace plugkit
{
namespace
{
// MIDI-output capacity grows in multiples of this many messages; the constructor starts the list
// at one such block.
constexpr int kMidiOutGranularity = 512;
// Ceiling for the capacity ApplyProcessSetup asks for: 64 blocks of 512, that is 32768 messages.
constexpr int kMaxMidiOut = 64 * kMidiOutGranularity;

/// Zeroes channels `from` .. `to` - 1 of a host bus (those with a buffer).
void ZeroHostChannels(const AudioBusBuffers& bus, int from, int to, int frames, bool is64)
{
    // A negative `from` is raised to 0, but `to` is not checked, so callers pass at most the
    // host's numChannels. A channel with a null buffer is skipped, and the buffer array is chosen
    // by `is64`.
    for (int c = std::max(from, 0); c < to; ++c)
    {
        if (is64 && bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
            std::memset(bus.channelBuffers64[c], 0, sizeof(double) * static_cast<size_t>(frames));
        else if (!is64 && bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr)
            std::memset(bus.channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(frames));
    }
}

/// True when the bus has `channels` buffers, none of them null.
bool HasAllChannels(const AudioBusBuffers& bus, int channels, bool is64)
{
    // A null pointer array fails for any count, even 0. With a non-null array and a count of 0,
    // the answer is true.
    if (is64 ? bus.channelBuffers64 == nullptr : bus.channelBuffers32 == nullptr)
        return false;
    for (int c = 0; c < channels; ++c)
        if (is64 ? bus.channelBuffers64[c] == nullptr : bus.channelBuffers32[c] == nullptr)
            return false;
    return true;
}

// Counts the speakers in an arrangement by clearing its lowest set bit on each pass. For example,
// 0x3 takes two passes and gives 2.
int CountChannels(SpeakerArrangement arrangement)
{
    int n = 0;
    for (; arrangement != 0; arrangement &= arrangement - 1)
        ++n;
    return n;
}

} // namespace

// ApplyBusArrangements uses this for each bus it rebuilds. Counts without a case, such as 11 to 15
// or anything above 16, fall to the default.
SpeakerArrangement SpeakerArrangementForChannels(int channels)
{
    switch (channels)
    {
    case 1:
        return SpeakerArr::kMono;
    case 2:
        return SpeakerArr::kStereo;
    case 3:
        return 0x7;
    case 4:
        return 0xF00000;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0xF7;
    case 8:
        return 0x63F;
    case 9:
        return 0x7C000F00000;
    case 10:
        return 0x300063F;
    case 16:
        return 0x3FFC000F00000;
    default:
        return 0;
    }
}

// --- IPluginVst3ProcessorBase ---------------------------------------------------

IPluginVst3ProcessorBase::IPluginVst3ProcessorBase(const PluginConfig& config, IPluginVst3* plugin)
    : IPluginProcessor(config)
    , mPlugin(plugin)
    , mReportedLatency(config.mLatency)
{
    // Reserves room for 512 messages here, so SendMidiMsg has space before any set-up call.
    GrowMidiOutput(kMidiOutGranularity);
    // Every input and output channel starts connected; ApplyBusArrangements and RenderAudio
    // disconnect them again as needed.
    SetChannelConnections(kInput, 0, NChannels(kInput), true);
    SetChannelConnections(kOutput, 0, NChannels(kOutput), true);
    // Side-chain channels begin right after the widest input bus 0 can have, and RenderAudio maps
    // host input bus 1 from there.
    mSideChainFirstChannel = MaxChannelsForBus(kInput, 0);
    InitLatencyDelay();
    // Block size used until the host's setupProcessing supplies one.
    SetBlockSize(512);
}

IPluginVst3ProcessorBase::~IPluginVst3ProcessorBase()
{
    delete[] mMidiOut;
}

// The list only grows. A capacity at or below the current one keeps the list as it is. On a failed
// allocation it returns false and keeps the old list and count. Pending messages are copied into
// the new storage.
bool IPluginVst3ProcessorBase::GrowMidiOutput(int capacity)
{
    if (capacity <= mMidiOutCapacity)
        return true;
    auto* storage = new (std::nothrow) MidiMessage[static_cast<size_t>(capacity)];
    if (storage == nullptr)
        return false;
    for (int i = 0; i < mMidiOutCount; ++i)
        storage[i] = mMidiOut[i];
    delete[] mMidiOut;
    mMidiOut = storage;
    mMidiOutCapacity = capacity;
    return true;
}

// Messages before mMidiOutConsumed are done. Shifting the rest to index 0 frees room at the end
// without allocating. For example, a count of 5 with 3 consumed moves two messages to indices 0
// and 1 and leaves a count of 2.
void IPluginVst3ProcessorBase::DropConsumedMidiOutput()
{
    if (mMidiOutConsumed == 0)
        return;
    const int left = mMidiOutCount - mMidiOutConsumed;
    for (int i = 0; i < left; ++i)
        mMidiOut[i] = mMidiOut[mMidiOutConsumed + i];
    mMidiOutCount = left;
    mMidiOutConsumed = 0;
}

bool IPluginVst3ProcessorBase::SendMidiMsg(const MidiMessage& msg)
{
    // The list is compacted only once it is full.
    if (mMidiOutCount >= mMidiOutCapacity)
        DropConsumedMidiOutput();
    // Growing here would allocate on the audio thread: a full list drops the message.
    if (mMidiOutCount >= mMidiOutCapacity)
        return true;
    // This is one insertion-sort step. Later-offset messages shift up by one, stopping at the
    // consumed boundary so consumed messages never move. Equal offsets stay ahead of the new
    // message. For example, inserting offset 10 into 0, 10, 10, 20 places it at index 3, before
    // 20.
    int at = mMidiOutCount;
    while (at > mMidiOutConsumed && mMidiOut[at - 1].mOffset > msg.mOffset)
    {
        mMidiOut[at] = mMidiOut[at - 1];
        --at;
    }
    mMidiOut[at] = msg;
    ++mMidiOutCount;
    return true;
}

void IPluginVst3ProcessorBase::SetLatency(int samples)
{
    // The base class stores the value every time, even when no restart follows.
    IPluginProcessor::SetLatency(samples);
    if (samples == mReportedLatency)
        return;
    if (mInHostSetupCall)
    {
        mReportedLatency = samples; // the host reads getLatencySamples after its set-up call
        return;
    }
    // Without a handler, mReportedLatency stays unchanged, so a later call with the same value
    // tries the restart again.
    IComponentHandler* handler = mPlugin->getComponentHandler();
    if (handler == nullptr)
        return;
    IComponentHandler* restart = nullptr;
    if (handler->queryInterface(IComponentHandler::iid, reinterpret_cast<void**>(&restart)) ==
            kResultOk &&
        restart != nullptr)
    {
        // The reported value is updated only once a restart has been requested.
        mReportedLatency = samples;
        restart->restartComponent(kLatencyChanged);
        restart->release();
    }
}

bool IPluginVst3ProcessorBase::ApplyBusArrangements(const SpeakerArrangement* inputs,
                                                    int numIns,
                                                    const SpeakerArrangement* outputs,
                                                    int numOuts)
{
    // Ardour and Mixbus route to the buses as declared whatever they request: every request is
    // taken as it is, buses and channels untouched; rendering holds the host's channel counts
    // to the plug-in's.
    const int host = mPlugin->GetHost();
    if (host == kHostMixbus || host == kHostArdour)
        return true;

    // Negative counts, and null arrays with a positive count, are refused.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
        (numOuts > 0 && outputs == nullptr))
        return false;
    // Only mono and stereo buses: a 2-channel arrangement that is not stereo (L + LFE,
    // say) is refused, so the host asks again with one we render correctly.
    for (int i = 0; i < numIns; ++i)
        if (inputs[i] != SpeakerArr::kMono && inputs[i] != SpeakerArr::kStereo)
            return false;
    for (int i = 0; i < numOuts; ++i)
        if (outputs[i] != SpeakerArr::kMono && outputs[i] != SpeakerArr::kStereo)
            return false;

    // All channels are disconnected here; RenderAudio reconnects the ones each block feeds.
    SetChannelConnections(kInput, 0, NChannels(kInput), false);
    SetChannelConnections(kOutput, 0, NChannels(kOutput), false);
    if (numIns > MaxBusCount(kInput) || numOuts > MaxBusCount(kOutput))
        return false;

    // The fixed local arrays below bound how many buses a request may have.
    constexpr int kMaxBuses = 16;
    if (numIns > kMaxBuses || numOuts > kMaxBuses)
        return false;
    int inChannels[kMaxBuses] = {};
    int outChannels[kMaxBuses] = {};
    // Channel count per bus from its speaker bits, which gives 1 for mono and 2 for stereo.
    for (int i = 0; i < numIns; ++i)
        inChannels[i] = CountChannels(inputs[i]);
    for (int i = 0; i < numOuts; ++i)
        outChannels[i] = CountChannels(outputs[i]);
    // A negative index means no I/O configuration has exactly these counts per bus.
    const int config = FindIOConfig(inChannels, numIns, outChannels, numOuts);
    if (config < 0)
        return false;

    // Hosts may activate buses before they settle the arrangement: a rebuilt bus keeps the
    // activation of the bus it replaces, or it would render silence until activated again.
    bool wasActive[2][kMaxBuses] = {};
    // Records the activation of up to 16 buses per direction before removal. A bus that does not
    // exist reads false.
    for (int dir = kInput; dir <= kOutput; ++dir)
        for (int bus = 0; bus < kMaxBuses; ++bus)
            if (const AudioBus* old = mPlugin->GetAudioBus(static_cast<BusDirection>(dir), bus))
                wasActive[dir][bus] = old->isActive();

    mPlugin->RemoveAudioBuses();
    const ChannelIOConfig* io = GetIOConfig(config);
    for (int dir = kInput; dir <= kOutput; ++dir)
    {
        const auto direction = static_cast<ChannelDirection>(dir);
        // The chosen configuration's bus count, capped at 16 so it stays within wasActive.
        const int nBuses = std::min(io->NBuses(direction), kMaxBuses);
        for (int bus = 0; bus < nBuses; ++bus)
        {
            HeapString name;
            GetBusName(direction, bus, nBuses, name);
            String128 wide;
            WidenToString128(name.Get(), wide);
            // The arrangement comes from the configuration's channel count, not from the host's
            // request.
            const SpeakerArrangement arr =
                SpeakerArrangementForChannels(io->NChansOnBus(direction, bus));
            // Bus 0 is the main bus and is flagged default-active; every other bus is aux with no
            // flags.
            const BusType type = bus == 0 ? kMain : kAux;
            const int32 flags = bus == 0 ? Vst::BusInfo::kDefaultActive : 0;
            AudioBus* added =
                mPlugin->AddAudioBus(static_cast<BusDirection>(dir), wide, arr, type, flags);
            if (added == nullptr)
                return false;
            // This overrides the default-active flag. A new main bus whose predecessor was
            // inactive or absent starts inactive.
            added->setActive(wasActive[dir][bus]);
        }
    }
    return true;
}

bool IPluginVst3ProcessorBase::ApplyProcessSetup(const ProcessSetup& setup)
{
    // Sample sizes other than 32 and 64 bits are refused before any state changes.
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
        return false;
    SetSampleRate(setup.sampleRate);
    // A non-positive maximum block size falls back to 512.
    SetBlockSize(setup.maxSamplesPerBlock > 0 ? setup.maxSamplesPerBlock : 512);

    // Compacting first makes mMidiOutCount count only pending messages, and `wanted` never falls
    // below that.
    DropConsumedMidiOutput();
    // Room for one message per frame of the largest block, up to kMaxMidiOut (beyond that a
    // full list drops messages), so neither the rounding nor the allocation follows a host's
    // absurd block size.
    const int wanted = std::min(std::max(setup.maxSamplesPerBlock, mMidiOutCount), kMaxMidiOut);
    // Rounds up to whole blocks. For example, a maximum of 1000 samples gives (1000 + 511) / 512 *
    // 512 = 1024, while 100000 is capped at 32768.
    GrowMidiOutput((wanted + kMidiOutGranularity - 1) / kMidiOutGranularity * kMidiOutGranularity);

    // The reset runs after the new rate and block size are set.
    OnReset();
    return true;
}

void IPluginVst3ProcessorBase::ReadProcessContext(const ProcessData& data,
                                                  const ProcessSetup& setup)
{
    // A call without a context reuses the last copy. Before the first context, the transport keeps
    // its defaults.
    if (data.processContext != nullptr)
    {
        mProcessContext = *data.processContext;
        mHasProcessContext = true;
    }
    TransportInfo transport; // the defaults: 120 bpm, 4/4, positions unknown
    if (mHasProcessContext)
    {
        const ProcessContext& c = mProcessContext;
        // The sample position is taken without checking any flag.
        transport.mSamplePos = static_cast<double>(c.projectTimeSamples);
        // A non-finite or non-positive tempo keeps the default 120 bpm.
        if ((c.state & ProcessContext::kTempoValid) && std::isfinite(c.tempo) && c.tempo > 0.0)
            transport.mTempo = c.tempo;
        if (c.state & ProcessContext::kProjectTimeMusicValid)
            transport.mPPQPos = c.projectTimeMusic;
        if (c.state & ProcessContext::kBarPositionValid)
            transport.mLastBar = c.barPositionMusic;
        if (c.state & ProcessContext::kCycleValid)
        {
            transport.mCycleStart = c.cycleStartMusic;
            transport.mCycleEnd = c.cycleEndMusic;
        }
        // A zero or negative numerator or denominator keeps 4/4.
        if ((c.state & ProcessContext::kTimeSigValid) && c.timeSigNumerator > 0 &&
            c.timeSigDenominator > 0)
        {
            transport.mNumerator = c.timeSigNumerator;
            transport.mDenominator = c.timeSigDenominator;
        }
        transport.mPlaying = (c.state & ProcessContext::kPlaying) != 0;
        transport.mLooping = (c.state & ProcessContext::kCycleActive) != 0;
    }
    SetTransportInfo(transport);
    // Offline rendering follows the process mode from the set-up, not anything in this call.
    SetRenderingOffline(setup.processMode == kOffline);
}

void IPluginVst3ProcessorBase::RenderAudio(ProcessData& data, const ProcessSetup& setup)
{
    const bool is64 = setup.symbolicSampleSize == kSample64;
    if (setup.symbolicSampleSize != kSample32 && !is64)
        return;
    // On a mismatch the host's buffers are left untouched, not even zeroed.
    if (data.symbolicSampleSize != setup.symbolicSampleSize)
        return; // the buffers are not of the kind the host set up
    const int frames = data.numSamples;
    // Zero frames, or no output buses at all, renders nothing.
    if (frames <= 0 || data.numOutputs < 1 || data.outputs == nullptr)
        return;

    // Inputs: the host's main bus from channel 0 and, while the effect's input bus 1 is active,
    // its side-chain bus from the first side-chain channel on. Every other input channel is
    // disconnected and reads silence, never the previous call's host pointers.
    SetChannelConnections(kInput, 0, NChannels(kInput), false);
    const AudioBus* sideChain = mPlugin->GetAudioBus(kInput, 1);
    const bool sideChainActive = sideChain != nullptr && sideChain->isActive();
    // At most one input bus is read, or two while the side-chain bus is active. Null inputs give
    // none.
    const int nInputBuses =
        data.inputs != nullptr ? std::min(data.numInputs, sideChainActive ? 2 : 1) : 0;
    for (int bus = 0; bus < nInputBuses; ++bus)
    {
        const AudioBusBuffers& host = data.inputs[bus];
        const int first = bus == 0 ? 0 : mSideChainFirstChannel;
        // Bus 0 may fill only the channels below the side-chain start; the side-chain gets the
        // rest. For example, with 4 inputs and a side-chain start of 2, a 6-channel host main bus
        // still fills only channels 0 and 1.
        const int room = bus == 0 ? mSideChainFirstChannel : NChannels(kInput) - first;
        const int n = std::min(host.numChannels, room);
        // If any of the first n buffers is null, the whole bus stays disconnected and reads
        // silence.
        if (n < 1 || !HasAllChannels(host, n, is64))
            continue;
        SetChannelConnections(kInput, first, n, true);
        // The 64-bit attach also takes the frame count; 32-bit pointers attach as they are.
        if (is64)
            AttachDoubleBuffers(kInput, first, n, host.channelBuffers64, frames);
        else
            AttachBuffers(kInput, first, n, host.channelBuffers32);
    }

    // Outputs: each host bus from its running first channel. What the plug-in does not render
    // (an inactive bus, channels beyond its own) goes back to the host as silence.
    const int nOuts = NChannels(kOutput);
    // The running start advances by each host bus's full channel count, including buses that are
    // not rendered.
    int first = 0;
    for (int bus = 0; bus < data.numOutputs; ++bus)
    {
        const AudioBusBuffers& out = data.outputs[bus];
        const int n = std::max(out.numChannels, 0);
        // Rendered channels are the plug-in outputs left from `first`, capped at the host's count.
        // For example, with 2 plug-in outputs and two stereo host buses, bus 0 renders 2 channels
        // and bus 1 renders 0 and is zeroed.
        const int rendered = std::clamp(nOuts - first, 0, n);
        AudioBus* ours = mPlugin->GetAudioBus(kOutput, bus);
        const bool usable = ours != nullptr && ours->isActive() && rendered > 0 &&
                            HasAllChannels(out, rendered, is64);
        SetChannelConnections(kOutput, first, rendered, usable);
        // Plug-in outputs past this bus are disconnected; a later host bus reconnects its own
        // range.
        SetChannelConnections(kOutput, first + rendered, nOuts - (first + rendered), false);
        if (usable)
        {
            if (is64)
                AttachDoubleBuffers(kOutput, first, rendered, out.channelBuffers64, frames);
            else
                AttachBuffers(kOutput, first, rendered, out.channelBuffers32);
        }
        // A usable bus is zeroed from the first channel beyond those rendered; an unusable one is
        // zeroed entirely.
        ZeroHostChannels(out, usable ? rendered : 0, n, frames, is64);
        first += n;
    }

    // Bypass without latency copies the host's buffers directly. With latency, bypass goes through
    // the framework's pass-through of the attached buffers instead.
    if (GetBypassed() && GetLatency() == 0)
        PassThroughHostBuffers(data, setup);
    else if (GetBypassed())
    {
        if (is64)
            PassThroughDoubleBuffers(frames);
        else
            PassThroughBuffers(frames);
    }
    else if (is64)
        ProcessDoubleBuffers(frames);
    else
        ProcessBuffers(frames);
}

void IPluginVst3ProcessorBase::PassThroughHostBuffers(ProcessData& data, const ProcessSetup& setup)
{
    const bool is64 = setup.symbolicSampleSize == kSample64;
    const int frames = data.numSamples;
    // The checks are repeated because this method may be called on its own.
    if (data.symbolicSampleSize != setup.symbolicSampleSize || frames <= 0 || data.numOutputs < 1 ||
        data.outputs == nullptr)
        return;
    const AudioBusBuffers* in =
        data.numInputs > 0 && data.inputs != nullptr ? data.inputs : nullptr;
    // Input bus 0 counts only when all its buffers are present, capped at the plug-in's input
    // count; otherwise nothing is copied.
    const int nIn =
        in != nullptr && in->numChannels > 0 && HasAllChannels(*in, in->numChannels, is64)
            ? std::min(in->numChannels, NChannels(kInput))
            : 0;
    const std::size_t bytes =
        static_cast<std::size_t>(frames) * (is64 ? sizeof(double) : sizeof(float));
    for (int bus = 0; bus < data.numOutputs; ++bus)
    {
        const AudioBusBuffers& out = data.outputs[bus];
        const int n = std::max(out.numChannels, 0);
        const AudioBus* ours = mPlugin->GetAudioBus(kOutput, bus);
        // Only output bus 0, when active and with every buffer present, receives copies: the
        // smallest of the input, host output and plug-in output counts.
        const int copied =
            bus == 0 && ours != nullptr && ours->isActive() && HasAllChannels(out, n, is64)
                ? std::min({nIn, n, NChannels(kOutput)})
                : 0;
        for (int c = 0; c < copied; ++c)
        {
            void* dst = is64 ? static_cast<void*>(out.channelBuffers64[c])
                             : static_cast<void*>(out.channelBuffers32[c]);
            const void* src = is64 ? static_cast<const void*>(in->channelBuffers64[c])
                                   : static_cast<const void*>(in->channelBuffers32[c]);
            // A shared pointer means in-place buffers, so the copy is skipped; memmove also
            // tolerates overlapping buffers.
            if (src != dst)
                std::memmove(dst, src, bytes);
        }
        ZeroHostChannels(out, copied, n, frames, is64); // as rendering would hand them back
    }
}

// --- IPluginVst3: IAudioProcessor -----------------------------------------------

tresult PLUGIN_API IPluginVst3::setBusArrangements(SpeakerArrangement* inputs,
                                                   int32 numIns,
                                                   SpeakerArrangement* outputs,
                                                   int32 numOuts)
{
    try
    {
        // Exceptions from rebuilding buses become kResultFalse instead of reaching the host.
        return ApplyBusArrangements(inputs, numIns, outputs, numOuts) ? kResultOk : kResultFalse;
    }
    catch (...)
    {
        return kResultFalse;
    }
}

tresult PLUGIN_API IPluginVst3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultOk
                                                                              : kResultFalse;
}

uint32 PLUGIN_API IPluginVst3::getLatencySamples()
{
    const int latency = GetLatency();
    // A negative latency is reported as 0.
    return latency > 0 ? static_cast<uint32>(latency) : 0;
}

tresult PLUGIN_API IPluginVst3::setupProcessing(ProcessSetup& setup)
{
    // The setup is refused before it is stored, so mProcessSetup keeps the last accepted one.
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
        return kResultFalse;
    mProcessSetup = setup;
    // While this flag is set, SetLatency only records the value, since the host reads
    // getLatencySamples after this call.
    mInHostSetupCall = true;
    const bool ok = ApplyProcessSetup(setup);
    mInHostSetupCall = false;
    return ok ? kResultOk : kResultFalse;
}

tresult PLUGIN_API IPluginVst3::setProcessing(TBool state)
{
    // Only stopping resets, under the set-up flag, so latency changes made during the reset are
    // only recorded.
    if (!state)
    {
        mInHostSetupCall = true;
        OnReset();
        mInHostSetupCall = false;
    }
    return kResultOk;
}

void IPluginVst3::ApplyParameterChanges(ProcessData& data)
{
    ForEachLastParamValue(data,
                          [this](ParamID id, ParamValue value, int32 offset)
                          {
                              // A bypass value above 0.5 turns bypass on. Other ids are parameter
                              // indices, and ids at or beyond NParams are ignored.
                              if (id == kBypassParamId)
                                  SetBypassed(value > 0.5);
                              else if (id < static_cast<ParamID>(NParams()))
                                  if (IParam* param = GetParam(static_cast<int>(id)))
                                  {
                                      // The value is set first, then the change is signalled with
                                      // the block offset of the queue's last point.
                                      param->SetNormalized(value);
                                      OnParamChange(
                                          static_cast<int>(id), ParamSource::Host, offset);
                                  }
                          });
}

tresult PLUGIN_API IPluginVst3::process(ProcessData& data)
{
    // The context and this block's last parameter values are applied before rendering, so the
    // block renders with them.
    ReadProcessContext(data, mProcessSetup);
    ApplyParameterChanges(data);
    RenderAudio(data, mProcessSetup);
    return kResultOk;
}

uint32 PLUGIN_API IPluginVst3::getTailSamples()
{
    const int tail = GetTailSize();
    // A negative tail size is reported to the host as an infinite tail.
    return tail < 0 ? kInfiniteTail : static_cast<uint32>(tail);
}

} // namespace plugkit
