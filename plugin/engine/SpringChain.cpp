#include "plugin/engine/SpringChain.h"

#include "plugin/engine/SimdMath.h"

#include <algorithm>
#include <cmath>

namespace lumenfall::engine
{

namespace
{

// Allpass n of channel ch delays (n x step + first + ch x right offset) seconds at size and
// density scale 1.
constexpr float kAllpassStepSeconds = 0.00029f;
constexpr float kFirstAllpassSeconds = 0.00019f;
constexpr float kRightOffsetSeconds = 0.000047f;
constexpr float kCoefficientBase = 0.42f; // + E x the slope, - n x the step
constexpr float kCoefficientSlope = 0.36f;
constexpr float kCoefficientStep = 0.018f;
constexpr float kSwing[2] = {0.61f, -0.47f}; // each side's share of the modulation
constexpr float kDrive = 0.48f;              // input gain
constexpr float kReturnGain = 0.7f;          // of the line output
constexpr float kCrossfeed = 0.18f;          // of the other side

StereoSample Outputs(float returnL, float returnR)
{
    return {returnL + kCrossfeed * returnR, returnR + kCrossfeed * returnL};
}

} // namespace

SpringChain::SpringChain(const CoreSettings& settings, const DelayLine* diffusers)
{
    const float fs = static_cast<float>(settings.sampleRate);
    const float scale = settings.AllpassScale();
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int n = 0; n < kAllpasses; ++n)
        {
            const int k = ch * kAllpasses + n;
            const float seconds =
                n * kAllpassStepSeconds + kFirstAllpassSeconds + ch * kRightOffsetSeconds;
            const float d = RoundHalfAway(seconds * fs * settings.size * scale);
            mDelay[k] = std::max(std::min(d, diffusers[k].MaxDelay()), 1.0f);
            mCoefficient[k] =
                (settings.diffusion * kCoefficientSlope + kCoefficientBase) - n * kCoefficientStep;
        }
    }
}

StereoSample SpringChain::Step(FeedbackLines& lines,
                               DelayLine* diffusers,
                               float xL,
                               float xR,
                               float s0,
                               const CoreSettings& settings) const
{
    float r[2];
    float frame[FeedbackLines::kLines] = {};
    for (int ch = 0; ch < 2; ++ch)
    {
        const float o =
            lines.Bank().Read(ch, lines.CurrentLength(ch) + s0 * settings.depth * kSwing[ch]);
        const float f = lines.Damp(ch, o, settings.freeze);
        float x = (ch == 0 ? xL : xR) * kDrive * settings.open - f;
        for (int n = 0; n < kAllpasses; ++n)
        {
            const int k = ch * kAllpasses + n;
            DelayLine& line = diffusers[k];
            const float a = mCoefficient[k];
            // The delays are whole numbers held in range by the constructor.
            const float v = line.ReadInRange(mDelay[k]) - a * x;
            line.Write(v * a + x);
            x = SanitizeSample(v);
        }
        frame[ch] = x;
        r[ch] = kReturnGain * o;
    }
    lines.Bank().Write(frame);
    return Outputs(r[0], r[1]);
}

namespace
{

// The chain's allpasses over a run: each one's whole delay and coefficient, held, or at each
// sample while the settings glide.
struct ChainAllpasses
{
    DelayLine* lines;
    SampleRow whole[2 * SpringChain::kAllpasses];
    SampleRow coefficient[2 * SpringChain::kAllpasses];
};

// Channel ch's read delays over group g of a run: L_ch + s0 D w_ch, s0 the LFO sine before the
// sample's step.
template <class V>
struct SpringLineDelays
{
    const RunView& view;
    int ch;

    [[gnu::always_inline]] V operator()(int g) const
    {
        constexpr int L = kLaneCount<V>;
        return view.lengths[ch].template Lanes<V>(L * g) +
               LoadLanes<V>(view.sinBefore + L * g) * view.settings.depth * kSwing[ch];
    }
};

// The whole block at once, each step along it: both line outputs (every read comes before the
// block's writes), the damped feedback sample by sample, each chain allpass along the block, the
// writes and the late pair.
struct RunBlock
{
    template <class V>
    [[gnu::always_inline]] static void Run(const RunView& view,
                                           FeedbackLines& lines,
                                           const ChainAllpasses& allpasses,
                                           StereoIn x,
                                           StereoOut late);
};

template <class V>
inline void RunBlock::Run(const RunView& view,
                          FeedbackLines& lines,
                          const ChainAllpasses& allpasses,
                          StereoIn x,
                          StereoOut late)
{
    constexpr int L = kLaneCount<V>;
    constexpr int kAllpasses = SpringChain::kAllpasses;
    const int n = view.n;
    const int groups = (n + L - 1) / L;
    alignas(32) float o[2][kCoreBlock];
    for (int ch = 0; ch < 2; ++ch)
    {
        ReadLineAlong<V>(lines.Bank(), ch, SpringLineDelays<V>{view, ch}, o[ch], groups);
    }
    // Each channel's chain input: the driven input less the damped feedback (negative feedback).
    alignas(32) float chain[2][kCoreBlock];
    lines.DampAlong(0, 1, o[0], o[1], view.settings.freeze, chain[0], chain[1], n);
    const float* input[2] = {x.left, x.right};
    const float open = view.settings.open;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int t = 0; t < n; ++t)
        {
            chain[ch][t] = input[ch][t] * kDrive * open - chain[ch][t];
        }
        for (int k = 0; k < kAllpasses; ++k)
        {
            const int j = ch * kAllpasses + k;
            AllpassAlongRuns<V>(
                allpasses.lines[j], allpasses.whole[j], allpasses.coefficient[j], chain[ch], n);
        }
    }
    const float* frames[2] = {chain[0], chain[1]};
    lines.WriteFrames(frames, 2, n);
    int t = 0;
    for (; t + L <= n; t += L)
    {
        const V r0 = kReturnGain * LoadLanes<V>(o[0] + t);
        const V r1 = kReturnGain * LoadLanes<V>(o[1] + t);
        StoreLanes(late.left + t, r0 + kCrossfeed * r1);
        StoreLanes(late.right + t, r1 + kCrossfeed * r0);
    }
    for (; t < n; ++t)
    {
        const StereoSample pair = Outputs(kReturnGain * o[0][t], kReturnGain * o[1][t]);
        late.left[t] = pair.left;
        late.right[t] = pair.right;
    }
}

} // namespace

bool SpringChain::ReadsAhead(const FeedbackLines& lines, const CoreSettings& settings, int n)
{
    return lines.LongerThan(2, std::fabs(settings.depth) * kSwing[0], n);
}

void SpringChain::Run(const RunView& view,
                      FeedbackLines& lines,
                      DelayLine* diffusers,
                      StereoIn x,
                      StereoOut late,
                      GlideRows& rows) const
{
    // While the size, the diffusion or the density glides, each sample's delays and
    // coefficients as its own settings give them.
    const SampleRow size = view.parameters[ParamId::Size];
    const SampleRow diffusion = view.parameters[ParamId::Diffusion];
    const SampleRow density = view.parameters[ParamId::Density];
    const bool glides = size.Glides() || diffusion.Glides() || density.Glides();
    if (glides)
    {
        CoreSettings at = view.settings;
        for (int t = 0; t < view.n; ++t)
        {
            at.size = CoreSettings::SizeFactor(size[t]);
            at.diffusion = diffusion[t] * 0.01f;
            at.density = density[t] * 0.01f;
            const SpringChain chain(at, diffusers);
            for (int k = 0; k < 2 * kAllpasses; ++k)
            {
                rows.whole[k][t] = chain.mDelay[k];
                rows.coefficient[k][t] = chain.mCoefficient[k];
            }
        }
    }
    // Each allpass reads one slot (its delay is whole: weight 0 on the second); the coefficients
    // follow the diffusion alone.
    ChainAllpasses allpasses{diffusers, {}, {}};
    for (int k = 0; k < 2 * kAllpasses; ++k)
    {
        allpasses.whole[k] = glides ? SampleRow::Along(rows.whole[k]) : SampleRow::Held(&mDelay[k]);
        allpasses.coefficient[k] = diffusion.Glides() ? SampleRow::Along(rows.coefficient[k])
                                                      : SampleRow::Held(&mCoefficient[k]);
    }
    RunOn<RunBlock>(view.settings.instructionSet, view, lines, allpasses, x, late);
}

} // namespace lumenfall::engine
