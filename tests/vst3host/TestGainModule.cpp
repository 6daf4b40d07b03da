// A small gain effect built from the adapter's SDK classes, so the test host can be
// tried against a module whose every answer is known: one stereo bus each way, one
// parameter "Gain" (id 0, gain = 2 x normalized), an 8-byte state.
#include "plugkit/vst3/SingleComponentEffect.h"
#include "plugkit/vst3/Vst3Module.h"

#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Processor and controller in one object: process reads parameter changes into mGain, and getState
// and setState carry mGain as raw bytes.
class GainEffect : public plugkit::SingleComponentEffect
{
public:
    // mGain starts at 1.0, which equals 2 x the parameter's default 0.5, so an untouched parameter
    // and the processed gain agree.
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        if (SingleComponentEffect::initialize(context) != kResultOk)
            return kResultFalse;
        AddAudioBus(kInput, STR16("In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        AddAudioBus(kOutput, STR16("Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        parameters.addParameter(STR16("Gain"), STR16(""), 0, 0.5, ParameterInfo::kCanAutomate, 0);
        return kResultOk;
    }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        // Only a queue's last point counts and its sample offset is ignored, so points 0.25 then
        // 0.75 give mGain 1.5 for the whole block.
        if (IParameterChanges* changes = data.inputParameterChanges)
            for (int32 i = 0; i < changes->getParameterCount(); ++i)
            {
                IParamValueQueue* queue = changes->getParameterData(i);
                int32 offset = 0;
                ParamValue value = 0;
                if (queue != nullptr && queue->getParameterId() == 0 &&
                    queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
                    mGain = 2.0 * value;
            }
        // Parameter changes are applied before this check, so a call without buses still updates
        // the gain.
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        const AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        // Only 32-bit buffers are written; output channels beyond the input's count are filled
        // with silence.
        for (int32 c = 0; c < out.numChannels; ++c)
            for (int32 s = 0; s < data.numSamples; ++s)
                out.channelBuffers32[c][s] =
                    c < in.numChannels ? static_cast<float>(in.channelBuffers32[c][s] * mGain)
                                       : 0.0f;
        return kResultOk;
    }

    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }

    tresult PLUGIN_API getState(IBStream* state) override
    {
        // The state is mGain's bytes in the machine's byte order; a short write reports
        // kResultFalse.
        int32 written = 0;
        return state != nullptr && state->write(&mGain, sizeof(mGain), &written) == kResultOk &&
                       written == sizeof(mGain)
                   ? kResultOk
                   : kResultFalse;
    }

    tresult PLUGIN_API setState(IBStream* state) override
    {
        // Reading into a local leaves mGain unchanged when the read fails or is short; the value
        // is not range-checked.
        double gain = 0;
        int32 read = 0;
        if (state == nullptr || state->read(&gain, sizeof(gain), &read) != kResultOk ||
            read != sizeof(gain))
            return kResultFalse;
        mGain = gain;
        return kResultOk;
    }

private:
    double mGain = 1.0;
};

FUnknown* CreateGain(void*)
{
    // nothrow new turns allocation failure into a null result for the factory.
    auto* effect = new (std::nothrow) GainEffect();
    return effect != nullptr ? static_cast<IAudioProcessor*>(effect) : nullptr;
}
} // namespace

// The exported entry point a host looks up by name; the four codes together make the class's
// 16-byte id.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    plugkit::Vst3ModuleDescription d;
    d.vendor = "TEST VENDOR";
    d.classId[0] = plugkit::FourCharCode("TEST");
    d.classId[1] = plugkit::FourCharCode("GAIN");
    d.classId[2] = plugkit::FourCharCode("Tsln");
    d.classId[3] = plugkit::FourCharCode("Gain");
    d.category = kVstAudioEffectClass;
    d.name = "TESTGAIN";
    d.subCategories = "Fx";
    d.version = "1.0.0";
    d.sdkVersion = "VST 3.8.1";
    d.create = &CreateGain;
    return plugkit::GetModuleFactory(d);
}
