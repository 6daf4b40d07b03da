#include "plugin/engine/PlateTank.h"

#include "plugin/engine/EngineMath.h"
#include "plugin/engine/SimdMath.h"

#include <algorithm>
#include <cmath>

namespace lumenfall::engine
{

namespace
{

constexpr int kTankLines = 4;
constexpr double kLinePhaseOffset = 1.47; // rad, line i reads the LFO at phase + i x this
// The allpass delays A0..A3 at size and density scale 1, seconds.
constexpr float kAllpassSeconds[4] = {0.0097f, 0.0121f, 0.0173f, 0.0191f};
constexpr float kLoopCoefficientBase = 0.22f; // A0, A1: + E x the slope
constexpr float kLoopCoefficientSlope = 0.45f;
constexpr float kLineCoefficientBase = 0.18f; // A2, A3
constexpr float kLineCoefficientSlope = 0.43f;
constexpr float kInputGain = 0.45f;
constexpr float kCrossTap = 0.35f; // the opposite side's first line, subtracted
constexpr float kOutputGain = 0.42f;

// sin and cos of each line's LFO phase offset, for angle addition in the block form.
struct PhaseOffsets
{
    float sine[kTankLines];
    float cosine[kTankLines];
};

// Constant: the block form reads them on the audio thread, which must not wait for a first
// use's initialisation.
constexpr PhaseOffsets kOffsets = []
{
    PhaseOffsets o{};
    for (int i = 0; i < kTankLines; ++i)
    {
        double sine = 0.0;
        double cosine = 0.0;
        SinCos(i * kLinePhaseOffset, sine, cosine);
        o.sine[i] = static_cast<float>(sine);
        o.cosine[i] = static_cast<float>(cosine);
    }
    return o;
}();

StereoSample Outputs(const float* o)
{
    return {(o[0] + o[1] - kCrossTap * o[2]) * kOutputGain,
            (o[2] + o[3] - kCrossTap * o[0]) * kOutputGain};
}

} // namespace

PlateTank::PlateTank(const CoreSettings& settings)
{
    const float fs = static_cast<float>(settings.sampleRate);
    const float scale = settings.AllpassScale();
    for (int k = 0; k < 4; ++k)
    {
        mDelay[k] = RoundHalfAway(fs * kAllpassSeconds[k] * settings.size * scale);
    }
    mLoopCoefficient = settings.diffusion * kLoopCoefficientSlope + kLoopCoefficientBase;
    mLineCoefficient = settings.diffusion * kLineCoefficientSlope + kLineCoefficientBase;
}

StereoSample PlateTank::Step(FeedbackLines& lines,
                             DelayLine* diffusers,
                             float dL,
                             float dR,
                             double phase,
                             const CoreSettings& settings) const
{
    DelayLine* allpass = diffusers + kFirstAllpass;
    const float freeze = settings.freeze;
    float o[kTankLines];
    for (int i = 0; i < kTankLines; ++i)
    {
        const float sine = static_cast<float>(Sin(i * kLinePhaseOffset + phase));
        o[i] = lines.Bank().Read(i, sine * settings.depth + lines.CurrentLength(i));
    }
    const float p = mLoopCoefficient;
    const float q = mLineCoefficient;
    float frame[FeedbackLines::kLines] = {};
    frame[0] = AllpassStep(allpass[0], lines.Damp(0, o[3], freeze) + kInputGain * dL, mDelay[0], p);
    frame[2] = AllpassStep(allpass[1], lines.Damp(2, o[1], freeze) + kInputGain * dR, mDelay[1], p);
    frame[1] = AllpassStep(allpass[2], o[0], mDelay[2], q);
    frame[3] = AllpassStep(allpass[3], o[2], mDelay[3], q);
    lines.Bank().Write(frame);
    return Outputs(o);
}

namespace
{

// The tank's four allpasses over a run: each one's whole delay and coefficient, held, or at each
// sample while the settings glide.
struct TankAllpasses
{
    DelayLine* lines; // A0..A3
    SampleRow whole[4];
    SampleRow coefficient[4];
};

// The whole block at once, each step along it: the four line outputs (every read comes before
// the block's writes), the damped loop inputs sample by sample, each allpass along the block,
// the writes and the late pair.
struct RunBlock
{
    template <class V>
    [[gnu::always_inline]] static void Run(const RunView& view,
                                           FeedbackLines& lines,
                                           const TankAllpasses& allpasses,
                                           StereoIn d,
                                           StereoOut late);
};

template <class V>
inline void RunBlock::Run(const RunView& view,
                          FeedbackLines& lines,
                          const TankAllpasses& allpasses,
                          StereoIn d,
                          StereoOut late)
{
    constexpr int L = kLaneCount<V>;
    const int n = view.n;
    const int groups = (n + L - 1) / L;
    alignas(32) float o[kTankLines][kCoreBlock];
    for (int i = 0; i < kTankLines; ++i)
    {
        ReadLineAlong<V>(lines.Bank(),
                         i,
                         OffsetLineDelays<V>{view, i, kOffsets.sine[i], kOffsets.cosine[i]},
                         o[i],
                         groups);
    }
    // Allpass inputs: the damped outputs of lines 3 and 1 (with the states of lines 0 and 2) plus
    // 0.45 dL and dR, then o0 and o2.
    alignas(32) float in[4][kCoreBlock];
    lines.DampAlong(0, 2, o[3], o[1], view.settings.freeze, in[0], in[1], n);
    for (int t = 0; t < n; ++t)
    {
        in[0][t] = in[0][t] + kInputGain * d.left[t];
        in[1][t] = in[1][t] + kInputGain * d.right[t];
    }
    std::copy_n(o[0], n, in[2]);
    std::copy_n(o[2], n, in[3]);
    for (int k = 0; k < 4; ++k)
    {
        AllpassAlongRuns<V>(
            allpasses.lines[k], allpasses.whole[k], allpasses.coefficient[k], in[k], n);
    }
    // A0..A3 feed lines 0, 2, 1 and 3.
    const float* frames[kTankLines] = {in[0], in[2], in[1], in[3]};
    lines.WriteFrames(frames, kTankLines, n);
    int t = 0;
    for (; t + L <= n; t += L)
    {
        const V o0 = LoadLanes<V>(o[0] + t);
        const V o1 = LoadLanes<V>(o[1] + t);
        const V o2 = LoadLanes<V>(o[2] + t);
        const V o3 = LoadLanes<V>(o[3] + t);
        StoreLanes(late.left + t, (o0 + o1 - kCrossTap * o2) * kOutputGain);
        StoreLanes(late.right + t, (o2 + o3 - kCrossTap * o0) * kOutputGain);
    }
    for (; t < n; ++t)
    {
        const float outputs[kTankLines] = {o[0][t], o[1][t], o[2][t], o[3][t]};
        const StereoSample pair = Outputs(outputs);
        late.left[t] = pair.left;
        late.right[t] = pair.right;
    }
}

} // namespace

bool PlateTank::ReadsAhead(const FeedbackLines& lines, const CoreSettings& settings, int n)
{
    return lines.LongerThan(kTankLines, std::fabs(settings.depth), n);
}

void PlateTank::Run(const RunView& view,
                    FeedbackLines& lines,
                    DelayLine* diffusers,
                    StereoIn d,
                    StereoOut late) const
{
    DelayLine* allpass = diffusers + kFirstAllpass;
    // AllpassStep's clamp; a whole delay reads one slot (weight 0 on the second).
    const auto wholeOf = [&](const PlateTank& tank, int k)
    { return std::floor(std::max(std::min(tank.mDelay[k], allpass[k].MaxDelay()), 1.0f)); };
    float whole[4];
    for (int k = 0; k < 4; ++k)
    {
        whole[k] = wholeOf(*this, k);
    }
    const float coefficient[4] = {
        mLoopCoefficient, mLoopCoefficient, mLineCoefficient, mLineCoefficient};
    // While the size, the diffusion or the density glides, each sample's delays and
    // coefficients as its own settings give them.
    const SampleRow size = view.parameters[ParamId::Size];
    const SampleRow diffusion = view.parameters[ParamId::Diffusion];
    const SampleRow density = view.parameters[ParamId::Density];
    const bool glides = size.Glides() || diffusion.Glides() || density.Glides();
    float wholeAt[4][kCoreBlock];
    float coefficientAt[4][kCoreBlock];
    if (glides)
    {
        CoreSettings at = view.settings;
        for (int t = 0; t < view.n; ++t)
        {
            at.size = CoreSettings::SizeFactor(size[t]);
            at.diffusion = diffusion[t] * 0.01f;
            at.density = density[t] * 0.01f;
            const PlateTank tank(at);
            for (int k = 0; k < 4; ++k)
            {
                wholeAt[k][t] = wholeOf(tank, k);
                coefficientAt[k][t] = k < 2 ? tank.mLoopCoefficient : tank.mLineCoefficient;
            }
        }
    }
    TankAllpasses allpasses{allpass, {}, {}};
    for (int k = 0; k < 4; ++k)
    {
        // The coefficients follow the diffusion alone.
        allpasses.whole[k] = glides ? SampleRow::Along(wholeAt[k]) : SampleRow::Held(&whole[k]);
        allpasses.coefficient[k] = diffusion.Glides() ? SampleRow::Along(coefficientAt[k])
                                                      : SampleRow::Held(&coefficient[k]);
    }
    RunOn<RunBlock>(view.settings.instructionSet, view, lines, allpasses, d, late);
}

} // namespace lumenfall::engine
