#pragma once

// The engine's private working state and the constants and helpers both of its forms share:
// included by the engine's own sources (and the tests' accessor), never by its users.

#include "plugin/engine/DelayLine.h"
#include "plugin/engine/EngineMath.h"
#include "plugin/engine/Parameters.h"
#include "plugin/engine/ReverbCore.h"
#include "plugin/engine/RunView.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace lumenfall::engine
{

/// The rows a segment records its gliding values in: a segment's samples and room for the last
/// group of four that a glide fills past them (see GlideSegment).
constexpr int kRowLength = kCoreBlock + 4;

constexpr double kSmoothingSeconds = 0.02; // time constant of the parameter and bypass glides
constexpr double kAttackSeconds = 0.005;   // of the followers and the ducker, rising
constexpr double kCrossfadeSeconds = 0.06; // a model change fades between the cores this long
constexpr double kPreDelayCapacitySeconds = 2.05;
constexpr double kMaxPreDelaySeconds = 2.0; // a synced pre-delay is held here
constexpr float kInputLimit = 64.0f;        // the reverb and the followers see |x| <= this
constexpr float kDuckDepth = 12.0f;         // duck gain 1 / (Ducking / 100 x envelope x this + 1)
// The onset detector: a pre-delayed peak above kOnsetLevel that rises kOnsetJump times above
// its follower (or comes out of near silence, below kOnsetQuiet), kOnsetHoldOffSeconds after
// the last onset at the earliest.
constexpr float kOnsetLevel = 0.006f;
constexpr float kOnsetQuiet = 0.002f;
constexpr float kOnsetJump = 3.5f;
constexpr double kOnsetHoldOffSeconds = 0.04;

/// Envelopes that decay towards 0 are flushed below this level: far under every threshold
/// they are compared with, and it keeps their arithmetic out of the denormal range.
constexpr float kEnvelopeFloor = 1e-25f;

using ParamMask = std::uint64_t;
static_assert(kParamCount <= 64, "a ParamMask has one bit per parameter");

constexpr ParamMask Bit(int index)
{
    return ParamMask{1} << index;
}

constexpr ParamMask Bit(ParamId id)
{
    return Bit(static_cast<int>(id));
}

template <std::size_t N>
constexpr ParamMask MaskOf(const ParamId (&ids)[N])
{
    ParamMask mask = 0;
    for (const ParamId id : ids)
    {
        mask |= Bit(id);
    }
    return mask;
}

// The parameters whose `reads` column (ParamRead) has one of `reads`.
constexpr ParamMask ReadBy(unsigned reads)
{
    ParamMask mask = 0;
    for (int i = 0; i < kParamCount; ++i)
    {
        mask |= (ParamReads(static_cast<ParamId>(i)) & reads) != 0 ? Bit(i) : 0;
    }
    return mask;
}

// While one of these glides the per-sample form runs: the block form holds them over a run.
constexpr ParamMask kHeldInRunsMask = ReadBy(kReadEverySampleHeld);
// What the refreshes read: while one of these glides, a segment ends at the next refresh.
constexpr ParamMask kCoreRefreshMask = ReadBy(kReadByCoreRefresh);
constexpr ParamMask kFrameRefreshMask = ReadBy(kReadByEngineRefresh);

// What the block form follows sample by sample: while one of these glides, each segment records
// its values in a row, and the view (ParameterView) hands the row to the stages that read it.
constexpr ParamMask kFollowedMask = ReadBy(kReadEverySample);
// "Size": a network's core takes the refreshes inside a run while it glides.
constexpr ParamMask kSizeMask = Bit(ParamId::Size);

/// A glide ends once it is within a thousandth of its parameter's range of the target: a step
/// that small is inaudible (0.1 % of Mix, 0.036 dB of the output trim, 0.1 % of an allpass or
/// filter coefficient's travel), and the glide ends within 7 time constants (140 ms) even after
/// a jump across the whole range, where an exact arrival takes twice as long. Decay, release and
/// gate times and filter frequencies are heard in ratios: theirs end within a thousandth of the
/// target itself where that is nearer (0.08 ms of a 0.08 s decay, 0.02 Hz of a 20 Hz low cut;
/// the LFO's rate is not, its phase runs on smoothly whatever the step). "Size" moves the early
/// taps' read positions continuously, the last one by fs x 0.254 s x 0.0075 per unit: it ends
/// within a millionth of its range, where that tap moves by 1/50 sample at 48 kHz.
constexpr double kSnapFraction = 1e-3;
constexpr double kSizeSnapFraction = 1e-6;
constexpr ParamId kHeardInRatios[] = {ParamId::Decay,
                                      ParamId::LowCut,
                                      ParamId::HighCut,
                                      ParamId::BassDecay,
                                      ParamId::TrebleDecay,
                                      ParamId::BassCrossover,
                                      ParamId::HFDamping,
                                      ParamId::DuckRelease,
                                      ParamId::GateLength,
                                      ParamId::GateRelease};

inline double SnapDistance(int index, float target)
{
    const double span = static_cast<double>(ParamMaximum(index)) - ParamMinimum(index);
    if (index == static_cast<int>(ParamId::Size))
    {
        return span * kSizeSnapFraction;
    }
    const double distance = std::max(1e-8, span * kSnapFraction);
    const bool ratio = (MaskOf(kHeardInRatios) & Bit(index)) != 0;
    return ratio ? std::min(distance, target * kSnapFraction) : distance;
}

/// One step of the pre-delay glide (32-bit, as both forms compute it). It ends at the target
/// when within a millionth of a sample (else it would creep through the denormal range towards
/// a target of 0) or when the step no longer changes the value: in 32 bits the glide stalls a
/// fraction of a float's spacing per step short of its target, which is up to 4 samples at a
/// 2 s pre-delay, and snapping across that is as inaudible as the stall.
inline float GlidePreDelay(float current, float target, float coefficient)
{
    const float next = target + (current - target) * coefficient;
    return next == current || std::fabs(next - target) < 1e-6f ? target : next;
}

// What the refreshes read, in ParamId order: the cores' coefficients follow the first, the
// engine's trims, pre-delay target and duck release the second (with the tempo and, unsmoothed,
// "Pre-delay Sync" and "Note Division"). A refresh whose inputs have not changed is skipped.
template <ParamMask kMask>
constexpr std::array<ParamId, std::popcount(kMask)> ParamsOf()
{
    std::array<ParamId, std::popcount(kMask)> ids{};
    int k = 0;
    for (int i = 0; i < kParamCount; ++i)
    {
        if ((kMask & Bit(i)) != 0)
        {
            ids[k++] = static_cast<ParamId>(i);
        }
    }
    return ids;
}
constexpr auto kCoreRefreshReads = ParamsOf<kCoreRefreshMask>();
constexpr auto kFrameRefreshReads = ParamsOf<kFrameRefreshMask>();
constexpr int kCoreRefreshReadCount = static_cast<int>(kCoreRefreshReads.size());
constexpr int kFrameRefreshReadCount = static_cast<int>(kFrameRefreshReads.size());
// Where "Size" stands among the cores' reads.
constexpr int kCoreRefreshSizeKey = std::popcount(kCoreRefreshMask & (Bit(ParamId::Size) - 1));
static_assert(kCoreRefreshReads[kCoreRefreshSizeKey] == ParamId::Size);

// The model a parameter block selects ("Reverb Type" is whole and in range once clamped).
inline ReverbModel ModelOf(const EngineParameters& parameters)
{
    const int model = static_cast<int>(parameters[ParamId::ReverbType]);
    return static_cast<ReverbModel>(std::clamp(model, 0, kReverbModelCount - 1));
}

inline float Clamp64(float x)
{
    return std::clamp(x, -kInputLimit, kInputLimit);
}

inline float ReadFinite(const float* channel, int i)
{
    const float x = channel != nullptr ? channel[i] : 0.0f;
    return std::isfinite(x) ? x : 0.0f;
}

struct BlockPeaks
{
    float input = 0.0f;
    float wet = 0.0f;
    float output = 0.0f;
    float duck = 0.0f;
};

/// What the input stage hands to the cores and to the output stage for one sample.
struct FrameInput
{
    float dryL = 0.0f;
    float dryR = 0.0f;
    float feedL = 0.0f;
    float feedR = 0.0f;
    float envelope = 0.0f;
    bool onset = false;
};

// How a segment of Process runs: its length, whether the block form takes it, and whether its
// first sample's smoothing step and refresh are done already.
struct Segment
{
    int n = 0;
    bool smoothed = false;
    bool refreshed = false;
    bool block = false;
};

/// The engine's working state: allocated once by the first Prepare.
struct ReverbEngineState
{
    double sampleRate = 48000.0;
    int channels = 2;
    int activeCore = 0;
    int fadingCore = -1;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;
    std::uint32_t refreshCounter = 0; // wraps; 2^32 is a multiple of the refresh period
    ReverbCore cores[2];
    DelayLine preDelay[2];
    EngineParameters current;
    EngineParameters target;
    // Each smoothed parameter's exact glide: how far its value still is from its target, which
    // shrinks by smoothingCoef per sample (current holds the value as a float).
    double glideOffset[kParamCount] = {};
    double smoothingPowers[kRowLength + 1] = {}; // smoothingCoef^t
    double tempo = 120.0;
    float smoothingCoef = 0.0f;
    float inputEnvelope = 0.0f;
    float onsetEnvelope = 0.0f;
    float duckGain = 1.0f;
    double bypassFade = 0.0;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float currentPreDelay = 0.0f;
    float targetPreDelay = 0.0f;
    float duckReleaseCoef = 0.0f;
    float attackCoef = 0.0f;
    std::int64_t samplesSinceOnset = kNoOnset;
    // Bit i: smoothed parameter i has not reached its target yet. A new target (SetTarget) sets
    // it, Smooth clears it when the value arrives; the others stay put, so Smooth skips them.
    ParamMask gliding = 0;
    double snapDistance[kParamCount] = {}; // for the current target, see SnapDistance
    // Samples the per-sample form ran outside the reference mode (a test seam: after a change,
    // it stops growing once every glide has ended).
    std::uint64_t sampleFormSamples = 0;

    // The inputs of the last refresh, of the cores' part and of the engine's (which also has the
    // tempo, "Pre-delay Sync" and "Note Division"): an unchanged part is skipped (it would
    // compute the same values again).
    float coreRefreshKey[kCoreRefreshReadCount] = {};
    float frameRefreshKey[kFrameRefreshReadCount + 2] = {};
    double refreshTempo = 0.0;
    bool refreshValid = false;

    // Block-form scratch, one refresh period long.
    float feedL[kCoreBlock] = {};
    float feedR[kCoreBlock] = {};
    float dryL[kCoreBlock] = {};
    float dryR[kCoreBlock] = {};
    float followers[2 * kCoreBlock + 2] = {}; // see RunFollowers
    std::uint8_t onset[kCoreBlock] = {};
    bool anyOnset = false; // some onset[k] is set
    float wetL[kCoreBlock] = {};
    float wetR[kCoreBlock] = {};
    float fadeL[kCoreBlock] = {};
    float fadeR[kCoreBlock] = {};
    // The output stage's gains and factors at each sample of the segment, from the view: "Width"
    // and "Ducking" as factors, the wet and dry gains from "Mix" and "Wet Solo".
    float widthAt[kRowLength] = {};
    bool duckingAtAll = false; // some duckingAt[t] is not 0
    float duckingAt[kRowLength] = {};
    float wetGainAt[kRowLength] = {};
    float dryGainAt[kRowLength] = {};
    // Every parameter at each sample of the segment: the parameters of kFollowedMask that glide at
    // its start (`followed`) along their rows here, the others held at their current values.
    ParameterView view{current};
    ParamMask followed = 0;
    float rows[kParamCount][kRowLength] = {};

    void Reset();
    void SetTarget(const EngineParameters& parameters);
    void UpdateCoefficients();
    void Smooth();
    bool BlockReady(double bypassTarget) const;
    int LongestRunAfterRefresh() const;
    void GlideSegment(int n);
    void OutputGains(int n);
    void Refresh();
    [[gnu::always_inline]] inline FrameInput
    InputStep(float left, float right, double bypassTarget, BlockPeaks& peaks);
    StereoSample Crossfade(StereoSample active, StereoSample fading);
    void InputBlock(const float* inL, const float* inR, int n, BlockPeaks& peaks);
    [[gnu::always_inline]] inline Segment
    BeginSegment(int remaining, double bypassTarget, bool reference);
    // The two forms, each over one segment: the reference form (ReverbEngineReference.cpp) takes
    // it sample by sample and is the oracle of the block form (ReverbEngineBlock.cpp).
    void SampleSegment(const float* inL,
                       const float* inR,
                       float* const* outputs,
                       int done,
                       const Segment& g,
                       double bypassTarget,
                       BlockPeaks& peaks);
    void BlockSegment(const float* inL,
                      const float* inR,
                      float* const* outputs,
                      int done,
                      int n,
                      BlockPeaks& peaks);
    // The steps of InputBlock and OutputBlock (see there), inlined as if written there.
    [[gnu::always_inline]] inline void ReadInput(const float* inL,
                                                 const float* inR,
                                                 int n,
                                                 float* fL,
                                                 float* fR,
                                                 float* level,
                                                 BlockPeaks& peaks);
    [[gnu::always_inline]] inline void FeedPreDelay(const float* fL, const float* fR, int n);
    [[gnu::always_inline]] inline void
    FeedSettledPreDelay(const float* fL, const float* fR, float* outL, float* outR, int n);
    [[gnu::always_inline]] inline void RunFollowers(const float* level, float* q, int n);
    [[gnu::always_inline]] inline void
    FindOnsetCandidates(const float* q, int n, std::uint64_t* candidates);
    [[gnu::always_inline]] inline void MarkOnsets(const std::uint64_t* candidates, int n);
    [[gnu::always_inline]] inline void
    OutputBlock(int fading, float* const* outputs, int offset, int n, BlockPeaks& peaks);
    [[gnu::always_inline]] inline void CrossfadeBlock(int fading);
    [[gnu::always_inline]] inline void DuckBlock(float* duck, int n, BlockPeaks& peaks);
    [[gnu::always_inline]] inline void
    MixBlock(const float* duck, float* const* outputs, int offset, int n, BlockPeaks& peaks);
    [[gnu::always_inline]] inline void OutputStep(
        StereoSample wet, const FrameInput& in, float* const* outputs, int i, BlockPeaks& peaks);
};

} // namespace lumenfall::engine
