// What both forms share: the parameter glides, the coefficient refresh and the model change.

#include "plugin/engine/ReverbEngineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumenfall::engine
{

void ReverbEngineState::Reset()
{
    current = target;
    std::fill(std::begin(glideOffset), std::end(glideOffset), 0.0);
    gliding = 0;
    activeCore = 0;
    fadingCore = -1;
    crossfadeRemaining = 0;
    refreshCounter = 0;
    const ReverbModel model = ModelOf(target);
    cores[0].Reset(model);
    cores[1].Reset(model);
    preDelay[0].Clear();
    preDelay[1].Clear();
    inputEnvelope = 0.0f;
    onsetEnvelope = 0.0f;
    duckGain = 1.0f;
    bypassFade = target[ParamId::Bypass] >= 0.5f ? 1.0 : 0.0;
    samplesSinceOnset = kNoOnset;
    // Clearing refreshValid makes the next UpdateCoefficients redo both the core and the engine
    // part, whatever the stored keys hold.
    refreshValid = false;
    UpdateCoefficients();
    // This has to follow UpdateCoefficients, which computes targetPreDelay; the pre-delay then
    // starts at its target instead of gliding towards it.
    currentPreDelay = targetPreDelay;
}

void ReverbEngineState::UpdateCoefficients()
{
    float coreKey[kCoreRefreshReadCount];
    for (int k = 0; k < kCoreRefreshReadCount; ++k)
    {
        coreKey[k] = current[kCoreRefreshReads[k]];
    }
    float frameKey[kFrameRefreshReadCount + 2];
    for (int k = 0; k < kFrameRefreshReadCount; ++k)
    {
        frameKey[k] = current[kFrameRefreshReads[k]];
    }
    // Sync and division are read from target, not current, because they are not smoothed.
    frameKey[kFrameRefreshReadCount] = target[ParamId::PreDelaySync];
    frameKey[kFrameRefreshReadCount + 1] = target[ParamId::NoteDivision];
    const bool coresChanged =
        !refreshValid || !std::equal(coreKey, coreKey + kCoreRefreshReadCount, coreRefreshKey);
    // The tempo is compared too, since a synced pre-delay is derived from it.
    const bool frameChanged =
        !refreshValid || tempo != refreshTempo ||
        !std::equal(frameKey, frameKey + kFrameRefreshReadCount + 2, frameRefreshKey);
    refreshValid = true;
    if (coresChanged)
    {
        // Only the running cores: the other is reset and refreshed when a model change starts
        // it, and nothing reads it before.
        std::copy(coreKey, coreKey + kCoreRefreshReadCount, coreRefreshKey);
        cores[activeCore].UpdateCoefficients(current);
        if (fadingCore >= 0)
        {
            cores[fadingCore].UpdateCoefficients(current);
        }
    }
    if (!frameChanged)
    {
        return;
    }
    std::copy(frameKey, frameKey + kFrameRefreshReadCount + 2, frameRefreshKey);
    refreshTempo = tempo;
    // Converts decibels to a linear gain as 10^(dB/20); for example, -6 dB gives about 0.501.
    inputGain = static_cast<float>(Pow10(current[ParamId::InputTrim] * 0.05f));
    outputGain = static_cast<float>(Pow10(current[ParamId::OutputTrim] * 0.05f));
    double ms = current[ParamId::PreDelay];
    if (target[ParamId::PreDelaySync] >= 0.5f)
    {
        const int division =
            std::clamp(static_cast<int>(target[ParamId::NoteDivision]), 0, kNoteDivisionCount - 1);
        // One beat lasts 60000/tempo ms; at 120 BPM with a factor of 1, this is 500 ms.
        ms = 60000.0 / tempo * NoteDivisionFactors[division];
    }
    // Caps the delay in samples at kMaxPreDelaySeconds; 3000 ms at 48 kHz gives 144000 samples,
    // which is held at 96000.
    targetPreDelay =
        static_cast<float>(std::min(ms * 0.001 * sampleRate, kMaxPreDelaySeconds * sampleRate));
    // A one-pole release coefficient; a 100 ms release at 48 kHz gives exp(-1/4800).
    duckReleaseCoef =
        static_cast<float>(Exp(-1.0 / (current[ParamId::DuckRelease] * 0.001f * sampleRate)));
}

void ReverbEngineState::Smooth()
{
    const double k = smoothingCoef;
    // bits &= bits - 1 clears the lowest set bit, so only gliding parameters are visited, each
    // once.
    for (ParamMask bits = gliding; bits != 0; bits &= bits - 1)
    {
        const int i = __builtin_ctzll(bits);
        double offset = glideOffset[i] * k;
        // The offset shrinks geometrically; once it is under the snap distance it is zeroed and
        // its bit is cleared, so current lands exactly on target.
        if (std::abs(offset) < snapDistance[i])
        {
            offset = 0.0;
            gliding &= ~Bit(i);
        }
        glideOffset[i] = offset;
        current[i] = static_cast<float>(target[i] + offset);
    }
}

void ReverbEngineState::SetTarget(const EngineParameters& parameters)
{
    // An identical block changes nothing, so existing glides keep running undisturbed.
    if (std::memcmp(parameters.values.data(), target.values.data(), sizeof(target.values)) == 0)
    {
        return;
    }
    for (int i = 0; i < kParamCount; ++i)
    {
        if (ParamIsSmoothed(static_cast<ParamId>(i)) && parameters[i] != target[i])
        {
            // The glide goes on from where it stands, towards the new target.
            glideOffset[i] = (target[i] + glideOffset[i]) - parameters[i];
            gliding |= Bit(i);
            // This is recomputed for each new target, because parameters heard in ratios snap
            // relative to the target itself.
            snapDistance[i] = SnapDistance(i, parameters[i]);
        }
    }
    target = parameters;
}

bool ReverbEngineState::BlockReady(double bypassTarget) const
{
    // While a parameter that the block form holds over a run glides, or the bypass fades, the
    // per-sample form runs; the block form follows the pre-delay's glide itself.
    return (gliding & kHeldInRunsMask) == 0 && bypassFade == bypassTarget;
}

void ReverbEngineState::Refresh()
{
    const ReverbModel model = ModelOf(target);
    // A model change starts only when no crossfade is running; otherwise it waits for a later
    // Refresh after fadingCore returns to -1.
    if (model != cores[activeCore].Model() && fadingCore < 0)
    {
        fadingCore = activeCore;
        activeCore = 1 - activeCore;
        cores[activeCore].Reset(model);
        cores[activeCore].UpdateCoefficients(current);
        // The length is at least one sample; 0.06 s at 48 kHz gives 2880.
        crossfadeLength = std::max(1, static_cast<int>(sampleRate * kCrossfadeSeconds));
        crossfadeRemaining = crossfadeLength;
    }
    UpdateCoefficients();
}

} // namespace lumenfall::engine
