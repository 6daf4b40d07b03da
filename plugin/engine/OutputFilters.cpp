#include "plugin/engine/OutputFilters.h"

#include "plugin/engine/SimdMath.h"

#include <algorithm>
#include <iterator>

namespace lumenfall::engine
{

namespace
{

constexpr double kTiltHz = 1800.0;   // the tilt's low-pass, held below 0.45 fs
constexpr float kBrightGain = 0.65f; // "Tone" above 0 adds this much of h - k per unit
constexpr float kDarkGain = 0.8f;    // "Tone" below 0 adds this much of k - h per unit

// The three one-poles of both sides (lanes 0 and 1).
struct FilterState
{
    Lanes4 low;
    Lanes4 high;
    Lanes4 tilt;
};

// "Late Tail" or "Early Reflections" as a factor over a run: held, or at each sample.
struct HeldLevel
{
    float level;
    [[gnu::always_inline]] Lanes4 Lanes(int) const { return SplatLanes<Lanes4>(level); }
    [[gnu::always_inline]] float At(int) const { return level; }
};

struct LevelAlong
{
    SampleRow percent;
    [[gnu::always_inline]] Lanes4 Lanes(int t) const { return percent.Lanes<Lanes4>(t) * 0.01f; }
    [[gnu::always_inline]] float At(int t) const { return percent[t] * 0.01f; }
};

// The gate's envelope over a run: 1 (a multiplication that would change nothing), or at each
// sample.
struct NoEnvelope
{
    [[gnu::always_inline]] Lanes4 Apply(Lanes4 x, int) const { return x; }
    [[gnu::always_inline]] float Apply(float x, int) const { return x; }
};

struct EnvelopeAlong
{
    SampleRow m;
    [[gnu::always_inline]] Lanes4 Apply(Lanes4 x, int t) const { return x * m.Lanes<Lanes4>(t); }
    [[gnu::always_inline]] float Apply(float x, int t) const { return x * m[t]; }
};

// The filters' inputs along a run as (left, right) pairs, (late l + early e) m, four samples at a
// time.
template <class Level, class Envelope>
[[gnu::always_inline]] inline void MixPairs(StereoIn late,
                                            StereoIn early,
                                            Level lateLevel,
                                            Level earlyLevel,
                                            Envelope envelope,
                                            float* pairs,
                                            int n)
{
    int t = 0;
    for (; t + 4 <= n; t += 4)
    {
        const Lanes4 l = lateLevel.Lanes(t);
        const Lanes4 e = earlyLevel.Lanes(t);
        const Lanes4 left = envelope.Apply(
            LoadLanes<Lanes4>(late.left + t) * l + LoadLanes<Lanes4>(early.left + t) * e, t);
        const Lanes4 right = envelope.Apply(
            LoadLanes<Lanes4>(late.right + t) * l + LoadLanes<Lanes4>(early.right + t) * e, t);
        StoreLanes(pairs + 2 * t, ShuffleLanes<0, 4, 1, 5>(left, right));
        StoreLanes(pairs + 2 * t + 4, ShuffleLanes<2, 6, 3, 7>(left, right));
    }
    for (; t < n; ++t)
    {
        const float l = lateLevel.At(t);
        const float e = earlyLevel.At(t);
        pairs[2 * t] = envelope.Apply(late.left[t] * l + early.left[t] * e, t);
        pairs[2 * t + 1] = envelope.Apply(late.right[t] * l + early.right[t] * e, t);
    }
}

template <class Level>
[[gnu::always_inline]] inline void MixPairs(StereoIn late,
                                            StereoIn early,
                                            Level lateLevel,
                                            Level earlyLevel,
                                            const SampleRow& envelope,
                                            float* pairs,
                                            int n)
{
    if (!envelope.Glides() && envelope[0] == 1.0f)
    {
        MixPairs(late, early, lateLevel, earlyLevel, NoEnvelope{}, pairs, n);
    }
    else
    {
        MixPairs(late, early, lateLevel, earlyLevel, EnvelopeAlong{envelope}, pairs, n);
    }
}

// "Tone" as a factor: one for the block, or one at each sample.
struct HeldTone
{
    float tone;
    [[gnu::always_inline]] float operator()(int) const { return tone; }
};

struct ToneAlong
{
    const float* tones;
    [[gnu::always_inline]] float operator()(int t) const { return tones[t]; }
};

// The filters over (left, right) pairs in place, sample by sample; `toneAt(t)` gives "Tone" (as
// a factor) at sample t. h + (h - k) tone 0.65 for tone >= 0; for tone < 0, (k - h) (-tone) 0.8,
// which is the same product (h - k) tone times 0.8. Two lanes of four in either form: the AVX2
// one gains the three-operand encoding.
struct FilterPairs
{
    template <class V, class ToneAt>
    [[gnu::always_inline]] static void
    Run(float* pairs, int n, ToneAt toneAt, const Lanes4* coefficients, FilterState& state)
    {
        Lanes4 low = state.low;
        Lanes4 high = state.high;
        Lanes4 tilted = state.tilt;
        for (int t = 0; t < n; ++t)
        {
            const float tone = toneAt(t);
            const float toneScale = tone >= 0.0f ? kBrightGain : kDarkGain;
            Lanes4 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pairs + 2 * t)));
            x = x - OnePoleLanes(low, x, coefficients[0]);
            const Lanes4 h = OnePoleLanes(high, x, coefficients[1]);
            const Lanes4 k = OnePoleLanes(tilted, h, coefficients[2]);
            const Lanes4 y = SanitizeLanes(h + (h - k) * tone * toneScale);
            _mm_store_sd(reinterpret_cast<double*>(pairs + 2 * t), _mm_castps_pd(y));
        }
        state = {low, high, tilted};
    }
};

} // namespace

void OutputFilters::Reset()
{
    std::fill(std::begin(mLow), std::end(mLow), 0.0f);
    std::fill(std::begin(mHigh), std::end(mHigh), 0.0f);
    std::fill(std::begin(mTilt), std::end(mTilt), 0.0f);
}

void OutputFilters::Update(const EngineParameters& current, double sampleRate)
{
    // Each coefficient only when what it follows has changed: while one cut glides, a refresh
    // works out that one alone.
    const bool rateChanged = !mKeyValid || sampleRate != mKey[2];
    mKeyValid = true;
    if (rateChanged)
    {
        mKey[2] = sampleRate;
        mTiltCoefficient = OnePoleCoefficient(
            static_cast<float>(std::min(kTiltHz, 0.45 * sampleRate)), sampleRate);
    }
    if (rateChanged || current[ParamId::LowCut] != mKey[0])
    {
        mKey[0] = current[ParamId::LowCut];
        mLowCutCoefficient = OnePoleCoefficient(current[ParamId::LowCut], sampleRate);
    }
    if (rateChanged || current[ParamId::HighCut] != mKey[1])
    {
        mKey[1] = current[ParamId::HighCut];
        mHighCutCoefficient = OnePoleCoefficient(current[ParamId::HighCut], sampleRate);
    }
}

StereoSample OutputFilters::Step(StereoSample late,
                                 StereoSample early,
                                 float envelope,
                                 const EngineParameters& current)
{
    const float lateLevel = current[ParamId::LateTail] * 0.01f;
    const float earlyLevel = current[ParamId::EarlyReflections] * 0.01f;
    const float tone = current[ParamId::Tone] * 0.01f;
    const float in[2] = {late.left * lateLevel + early.left * earlyLevel,
                         late.right * lateLevel + early.right * earlyLevel};
    float out[2];
    for (int side = 0; side < 2; ++side)
    {
        float x = in[side] * envelope;
        x = x - OnePoleStep(mLow[side], x, mLowCutCoefficient);
        const float h = OnePoleStep(mHigh[side], x, mHighCutCoefficient);
        const float k = OnePoleStep(mTilt[side], h, mTiltCoefficient);
        const float y =
            tone >= 0.0f ? h + (h - k) * tone * kBrightGain : h + (k - h) * (-tone) * kDarkGain;
        out[side] = SanitizeSample(y);
    }
    return {out[0], out[1]};
}

void OutputFilters::Run(
    const RunView& view, StereoIn late, StereoIn early, const SampleRow& envelope, StereoOut wet)
{
    const int n = view.n;
    // The filters' inputs along the run, as (left, right) pairs: the one-poles then step both
    // sides at once (lanes 0 and 1), and the outputs go back to their sides along the run.
    const SampleRow lateTail = view.parameters[ParamId::LateTail];
    const SampleRow reflections = view.parameters[ParamId::EarlyReflections];
    const SampleRow tone = view.parameters[ParamId::Tone];
    alignas(16) float pairs[2 * kCoreBlock + 4];
    if (lateTail.Glides() || reflections.Glides())
    {
        MixPairs(late, early, LevelAlong{lateTail}, LevelAlong{reflections}, envelope, pairs, n);
    }
    else
    {
        MixPairs(late,
                 early,
                 HeldLevel{lateTail[0] * 0.01f},
                 HeldLevel{reflections[0] * 0.01f},
                 envelope,
                 pairs,
                 n);
    }

    FilterState state{{mLow[0], mLow[1], 0.0f, 0.0f},
                      {mHigh[0], mHigh[1], 0.0f, 0.0f},
                      {mTilt[0], mTilt[1], 0.0f, 0.0f}};
    const Lanes4 coefficients[3] = {SplatLanes<Lanes4>(mLowCutCoefficient),
                                    SplatLanes<Lanes4>(mHighCutCoefficient),
                                    SplatLanes<Lanes4>(mTiltCoefficient)};
    const InstructionSet set = view.settings.instructionSet;
    if (tone.Glides())
    {
        float tones[kCoreBlock];
        for (int k = 0; k < n; ++k)
        {
            tones[k] = tone[k] * 0.01f;
        }
        RunOn<FilterPairs>(set, pairs, n, ToneAlong{tones}, coefficients, state);
    }
    else
    {
        RunOn<FilterPairs>(set, pairs, n, HeldTone{tone[0] * 0.01f}, coefficients, state);
    }
    for (int side = 0; side < 2; ++side)
    {
        mLow[side] = state.low[side];
        mHigh[side] = state.high[side];
        mTilt[side] = state.tilt[side];
    }

    int t = 0;
    for (; t + 4 <= n; t += 4)
    {
        const Lanes4 a = LoadLanes<Lanes4>(pairs + 2 * t);
        const Lanes4 b = LoadLanes<Lanes4>(pairs + 2 * t + 4);
        StoreLanes(wet.left + t, ShuffleLanes<0, 2, 4, 6>(a, b));
        StoreLanes(wet.right + t, ShuffleLanes<1, 3, 5, 7>(a, b));
    }
    for (; t < n; ++t)
    {
        wet.left[t] = pairs[2 * t];
        wet.right[t] = pairs[2 * t + 1];
    }
}

} // namespace lumenfall::engine
