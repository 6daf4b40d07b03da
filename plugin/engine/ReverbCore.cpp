#include "plugin/engine/ReverbCore.h"

#include "plugin/engine/EngineMath.h"
#include "plugin/engine/SimdMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumenfall::engine
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The gate's envelope where it does not shape the tail.
constexpr float kUnity = 1.0f;
// One short run's LFO table: the sines before samples 0..kShortCoreBlock, in whole groups of four.
constexpr int kLfoRun = kShortCoreBlock + 4;
// Diffuser line capacity, seconds: the longest plate allpass (19.1 ms at Size 200 % and density
// scale 1.25, 0.042 s) fits.
constexpr double kDiffuserSeconds = 0.12;

// The plate's and the spring's block forms read their lines ahead over a short run at every
// setting (see ReachBeyondModulation): so a short run always takes the block form, and their long
// ones do once the lines have settled.
static_assert(ReachBeyondModulation(ReverbModel::Plate) >= kShortCoreBlock + 2 &&
              ReachBeyondModulation(ReverbModel::Spring) >= kShortCoreBlock + 2);

} // namespace

bool ReverbCore::Prepare(double sampleRate)
{
    mSampleRate = sampleRate;
    bool ok = mLines.Prepare(sampleRate);
    for (DelayLine& line : mDiffusers)
    {
        ok = line.Resize(DelayLine::CapacityFor(sampleRate, kDiffuserSeconds)) && ok;
    }
    ok = mEarly.Prepare(sampleRate) && ok;
    ok = mNetwork.Prepare() && ok;
    Reset(ReverbModel::Hall);
    return ok;
}

void ReverbCore::Reset(ReverbModel model)
{
    mModel = model;
    mLines.Reset();
    for (DelayLine& line : mDiffusers)
    {
        line.Clear();
    }
    mEarly.Reset(model);
    mNetwork.Reset(model);
    mOutput.Reset();
    mLfoPhase = 0.0;
    mSamplesSinceOnset = kNoOnset;
    mConstantsKey[0] = -1.0f; // the rate or the lines may have changed
}

void ReverbCore::UpdateBlockConstants(const CoreSettings& settings)
{
    const float key[3] = {settings.size, settings.diffusion, settings.density};
    if (std::equal(key, key + 3, mConstantsKey))
    {
        return;
    }
    std::copy(key, key + 3, mConstantsKey);
    // Only the model's own structures: a Reset (the one way to another model) drops the key.
    const LateStructure structure = LateStructureOf(mModel);
    if (structure != LateStructure::Spring)
    {
        mInputDiffusers = InputDiffusers(settings);
    }
    if (structure == LateStructure::Plate)
    {
        mPlate = PlateTank(settings);
    }
    if (structure == LateStructure::Spring)
    {
        mSpring = SpringChain(settings, mDiffusers);
    }
}

void ReverbCore::UpdateCoefficients(const EngineParameters& current)
{
    const CoreSettings settings = Settings(current);
    mNetwork.Update(settings);
    mLines.Update(settings, current);
    mOutput.Update(current, mSampleRate);
}

InstructionSet ReverbCore::SetInstructionSet(InstructionSet set)
{
    mInstructionSet = SupportedInstructionSet(set);
    return mInstructionSet;
}

void ReverbCore::CountOnset(bool onset)
{
    if (onset)
    {
        mSamplesSinceOnset = 0;
    }
    else if (mSamplesSinceOnset < kNoOnset)
    {
        ++mSamplesSinceOnset;
    }
}

StereoSample
ReverbCore::ProcessSample(float xL, float xR, const EngineParameters& current, bool onset)
{
    mLines.Glide();
    CountOnset(onset);
    const CoreSettings s = Settings(current);
    const StereoSample early = mEarly.Step(xL, xR, s);

    const LateStructure structure = LateStructureOf(mModel);
    float dL = s.open * xL;
    float dR = s.open * xR;
    if (structure != LateStructure::Spring)
    {
        const InputDiffusers diffusers(s);
        dL = diffusers.Step(mDiffusers, 0, dL);
        dR = diffusers.Step(mDiffusers, 1, dR);
    }

    const float s0 = static_cast<float>(Sin(mLfoPhase));
    mLfoPhase += current[ParamId::ModulationRate] * kTwoPi / mSampleRate;
    if (mLfoPhase > kTwoPi)
    {
        mLfoPhase -= kTwoPi;
    }

    StereoSample late;
    switch (structure)
    {
    case LateStructure::Plate:
        late = PlateTank(s).Step(mLines, mDiffusers, dL, dR, mLfoPhase, s);
        break;
    case LateStructure::Spring:
        late = SpringChain(s, mDiffusers).Step(mLines, mDiffusers, xL, xR, s0, s);
        break;
    default:
        late = mNetwork.Step(mLines, dL, dR, mLfoPhase, s, current);
        break;
    }

    float envelope = 1.0f;
    if (mModel == ReverbModel::Gated || mModel == ReverbModel::Reverse)
    {
        const float m = GateEnvelope(mModel,
                                     static_cast<double>(mSamplesSinceOnset) / mSampleRate,
                                     current[ParamId::GateLength],
                                     current[ParamId::GateRelease],
                                     current[ParamId::EnvelopeShape]);
        envelope = m + (1.0f - m) * s.freeze; // a frozen tail is not gated
    }
    return mOutput.Step(late, early, envelope, current);
}

void ReverbCore::ProcessBlock(
    StereoIn x, const std::uint8_t* onsets, StereoOut wet, int n, const ParameterView& parameters)
{
    // A block with refreshes inside runs whole (n <= kCoreBlock): it takes them between its pieces.
    const int refreshPeriod =
        parameters[ParamId::Size].Glides() && n > kRefreshPeriod ? kRefreshPeriod : 0;
    int done = ProcessRun(x, onsets, wet, parameters, n, refreshPeriod);
    while (done < n)
    {
        const ParameterView shifted = parameters.From(done);
        done += ProcessRun({x.left + done, x.right + done},
                           onsets != nullptr ? onsets + done : nullptr,
                           {wet.left + done, wet.right + done},
                           shifted,
                           n - done,
                           refreshPeriod);
    }
}

CoreSettings ReverbCore::RunSettings(const ParameterView& parameters, int n) const
{
    CoreSettings s = CoreSettings::From(parameters.At(0), mModel, mSampleRate, mInstructionSet);
    const SampleRow depth = parameters[ParamId::ModulationDepth];
    if (depth.Glides())
    {
        s.depth = 0.0f;
        for (int t = 0; t < n; ++t)
        {
            s.depth = std::max(s.depth, CoreSettings::DepthOf(depth[t], mSampleRate, s.open));
        }
    }
    return s;
}

bool ReverbCore::ReadsAhead(const CoreSettings& s, int n) const
{
    switch (LateStructureOf(mModel))
    {
    case LateStructure::Plate:
        return PlateTank::ReadsAhead(mLines, s, n);
    case LateStructure::Spring:
        return SpringChain::ReadsAhead(mLines, s, n);
    default:
        return FeedbackNetwork::ReadsAhead(mLines, s, n);
    }
}

int ReverbCore::ProcessRun(StereoIn x,
                           const std::uint8_t* onsets,
                           StereoOut wet,
                           const ParameterView& parameters,
                           int n,
                           int refreshPeriod)
{
    RunView view(std::min(n, kCoreBlock), parameters);
    view.settings = RunSettings(parameters, view.n);
    // A run longer than the short one only where it gives what the short runs would: the block
    // form reads every line ahead.
    if (refreshPeriod == 0 && view.n > kShortCoreBlock &&
        !(mLines.Settled() && ReadsAhead(view.settings, view.n)))
    {
        view.n = kShortCoreBlock;
    }

    float earlyL[kCoreBlock];
    float earlyR[kCoreBlock];
    mEarly.Run(view, x, {earlyL, earlyR});

    float dL[kCoreBlock];
    float dR[kCoreBlock];
    DiffuseInput(view, x, {dL, dR});

    float lfo[3][kCoreBlock];
    RunLfo(view, lfo);

    float lengths[kLines][kCoreBlock];
    FeedbackLines::LineGains gains[kCoreBlock / kRefreshPeriod];
    GlideLines(view, lengths, gains, refreshPeriod);

    float lateL[kCoreBlock];
    float lateR[kCoreBlock];
    RunLate(view, x, {dL, dR}, {lateL, lateR});

    float envelope[kCoreBlock];
    mOutput.Run(view, {lateL, lateR}, {earlyL, earlyR}, RunGate(view, onsets, envelope), wet);
    return view.n;
}

// d = the late structure's input: x times the gate's opening, through the input diffusers (but
// for the spring, which disperses on its own).
void ReverbCore::DiffuseInput(const RunView& view, StereoIn x, StereoOut d)
{
    const float open = view.settings.open;
    for (int t = 0; t < view.n; ++t)
    {
        d.left[t] = open * x.left[t];
        d.right[t] = open * x.right[t];
    }
    UpdateBlockConstants(view.settings);
    if (LateStructureOf(mModel) != LateStructure::Spring)
    {
        mInputDiffusers.Run(view, mDiffusers, d);
    }
}

// The view's LFO, in lfo[0..2]: steady, or sample by sample while its rate or depth glides.
void ReverbCore::RunLfo(RunView& view, float (*lfo)[kCoreBlock])
{
    const SampleRow rate = view.parameters[ParamId::ModulationRate];
    if (rate.Glides() || view.parameters[ParamId::ModulationDepth].Glides())
    {
        RunGlidingLfo(view, lfo[0], lfo[1], lfo[2]);
    }
    else
    {
        RunSteadyLfo(rate[0] * kTwoPi / mSampleRate, lfo[0], lfo[1], lfo[2], view.n);
    }
    view.sinBefore = lfo[0];
    view.sinAfter = lfo[1];
    view.cosAfter = lfo[2];
}

// The view's lines: while the lengths glide, each line's length at each sample, after that sample's
// glide step as ProcessSample takes it (and the last one on to the end of the last group of
// lanes), else each held where it stands. With refreshes inside the run (the network's models)
// each is taken at its sample before that sample's step, as the per-sample form takes it, with
// the gains from there on.
void ReverbCore::GlideLines(RunView& view,
                            float (*lengths)[kCoreBlock],
                            FeedbackLines::LineGains* gains,
                            int refreshPeriod)
{
    const int n = view.n;
    const int period = refreshPeriod > 0 ? refreshPeriod : n;
    view.gains = &mLines.Gains();
    view.gainsPeriod = n;
    if (period == n && mLines.Settled())
    {
        for (int i = 0; i < kLines; ++i)
        {
            view.lengths[i] = SampleRow::Held(mLines.CurrentLengths() + i);
        }
        return;
    }
    const int whole = std::min(kCoreBlock, (n + 7) / 8 * 8);
    for (int c = 0; c < n; c += period)
    {
        const int m = std::min(period, n - c);
        if (c > 0)
        {
            // Only the size has moved of what the refresh reads, and only the lines follow it.
            CoreSettings at = view.settings;
            at.size = CoreSettings::SizeFactor(view.parameters[ParamId::Size][c]);
            mLines.UpdateSize(at);
        }
        if (period < n)
        {
            gains[c / period] = mLines.Gains();
        }
        mLines.GlideAlong(
            &lengths[0][c], m, c + m < n ? m : whole - c, view.settings.instructionSet);
    }
    if (period < n)
    {
        view.gains = gains;
        view.gainsPeriod = period;
    }
    for (int i = 0; i < kLines; ++i)
    {
        view.lengths[i] = SampleRow::Along(lengths[i]);
    }
}

// The LFO over n samples at `step` radians per sample: the phase runs on exactly as per sample; the
// sines come from rotating phasors seeded at the start of each short run (where the engine
// refreshes, so a long block gives what its short runs would; angle addition gives the line
// phases): the first four a step apart, each then turned four steps at a time. sinBefore[t] is the
// sine before sample t's step, sinAfter[t] and cosAfter[t] after it; whole runs are filled whatever
// n is, for block forms that read whole groups of lanes.
void ReverbCore::RunSteadyLfo(
    double step, float* sinBefore, float* sinAfter, float* cosAfter, int n)
{
    if (step != mLfoStep)
    {
        mLfoStep = step;
        SinCos(step, mLfoStepSin, mLfoStepCos);
        SinCos(4.0 * step, mLfoStep4Sin, mLfoStep4Cos);
    }
    // Four samples at a time, in two halves of two: this file is built for the baseline set, where
    // four-double vectors went through memory at every step.
    const __m128d cos4 = _mm_set1_pd(mLfoStep4Cos);
    const __m128d sin4 = _mm_set1_pd(mLfoStep4Sin);
    for (int c = 0; c < n; c += kShortCoreBlock)
    {
        double s[4];
        double co[4];
        SinCos(mLfoPhase, s[0], co[0]);
        for (int j = 1; j < 4; ++j)
        {
            s[j] = s[j - 1] * mLfoStepCos + co[j - 1] * mLfoStepSin;
            co[j] = co[j - 1] * mLfoStepCos - s[j - 1] * mLfoStepSin;
        }
        __m128d sn[2] = {_mm_setr_pd(s[0], s[1]), _mm_setr_pd(s[2], s[3])};
        __m128d cs[2] = {_mm_setr_pd(co[0], co[1]), _mm_setr_pd(co[2], co[3])};
        float sines[kLfoRun];
        float cosines[kLfoRun];
        for (int k = 0; k < kLfoRun; k += 4)
        {
            _mm_storeu_ps(sines + k, _mm_movelh_ps(_mm_cvtpd_ps(sn[0]), _mm_cvtpd_ps(sn[1])));
            _mm_storeu_ps(cosines + k, _mm_movelh_ps(_mm_cvtpd_ps(cs[0]), _mm_cvtpd_ps(cs[1])));
            for (int h = 0; h < 2; ++h)
            {
                const __m128d next = _mm_add_pd(_mm_mul_pd(sn[h], cos4), _mm_mul_pd(cs[h], sin4));
                cs[h] = _mm_sub_pd(_mm_mul_pd(cs[h], cos4), _mm_mul_pd(sn[h], sin4));
                sn[h] = next;
            }
        }
        std::copy_n(sines, kShortCoreBlock, sinBefore + c);
        std::copy_n(sines + 1, kShortCoreBlock, sinAfter + c);
        std::copy_n(cosines + 1, kShortCoreBlock, cosAfter + c);
        for (int t = c; t < std::min(n, c + kShortCoreBlock); ++t)
        {
            mLfoPhase += step;
            if (mLfoPhase > kTwoPi)
            {
                mLfoPhase -= kTwoPi;
            }
        }
    }
}

namespace
{

// sines[t] and cosines[t] of phases[t] for t < n, four at a time (the phases filled to a whole
// group); the same in either lane width, the doubles four wide.
struct SinesAlong
{
    template <class V>
    [[gnu::always_inline]] static void
    Run(const double* phases, float* sines, float* cosines, int n)
    {
        for (int t = 0; t < n; t += 4)
        {
            Doubles4 x;
            std::memcpy(&x, phases + t, sizeof(x));
            Doubles4 sine;
            Doubles4 cosine;
            SinCosLanes(x, sine, cosine);
            alignas(16) float s[4];
            alignas(16) float c[4];
            StoreLanes(s, __builtin_convertvector(sine, Lanes4));
            StoreLanes(c, __builtin_convertvector(cosine, Lanes4));
            std::copy_n(s, std::min(4, n - t), sines + t);
            std::copy_n(c, std::min(4, n - t), cosines + t);
        }
    }
};

} // namespace

void ReverbCore::RunGlidingLfo(const RunView& view,
                               float* sinBefore,
                               float* sinAfter,
                               float* cosAfter)
{
    const int n = view.n;
    const CoreSettings& s = view.settings;
    const SampleRow rate = view.parameters[ParamId::ModulationRate];
    const SampleRow depth = view.parameters[ParamId::ModulationDepth];
    // The phase after each sample's step, as per sample; then their sines and cosines four at a
    // time (SinCosLanes gives SinCos's bits). Sample t's sine before its step is sample t - 1's
    // after it.
    sinBefore[0] = static_cast<float>(Sin(mLfoPhase));
    alignas(32) double phases[kCoreBlock + 3];
    for (int t = 0; t < n; ++t)
    {
        mLfoPhase += rate[t] * kTwoPi / mSampleRate;
        if (mLfoPhase > kTwoPi)
        {
            mLfoPhase -= kTwoPi;
        }
        phases[t] = mLfoPhase;
    }
    for (int t = n; t % 4 != 0; ++t)
    {
        phases[t] = 0.0; // the last group's spare lanes
    }
    RunOn<SinesAlong>(s.instructionSet, phases, sinAfter, cosAfter, n);
    std::copy_n(sinAfter, n - 1, sinBefore + 1);
    // Each sample's depth as a share of the block's: the structures scale by s.depth.
    if (s.depth > 0.0f)
    {
        for (int t = 0; t < n; ++t)
        {
            const float share = CoreSettings::DepthOf(depth[t], mSampleRate, s.open) / s.depth;
            sinBefore[t] *= share;
            sinAfter[t] *= share;
            cosAfter[t] *= share;
        }
    }
    // Whole runs for the block forms that read whole groups of lanes: reads at the lines' lengths.
    const int whole =
        std::min(kCoreBlock, (n + kShortCoreBlock - 1) / kShortCoreBlock * kShortCoreBlock);
    std::fill(sinBefore + n, sinBefore + whole, 0.0f);
    std::fill(sinAfter + n, sinAfter + whole, 0.0f);
    std::fill(cosAfter + n, cosAfter + whole, 0.0f);
}

// late = the model's late structure over the run.
void ReverbCore::RunLate(const RunView& view, StereoIn x, StereoIn d, StereoOut late)
{
    switch (LateStructureOf(mModel))
    {
    case LateStructure::Plate:
        mPlate.Run(view, mLines, mDiffusers, d, late);
        break;
    case LateStructure::Spring:
        mSpring.Run(view, mLines, mDiffusers, x, late, mSpringRows);
        break;
    default:
        mNetwork.Run(view, mLines, d, late);
        break;
    }
}

// The onset count over the run, and the gate's envelope: where the gate shapes the tail, its gain
// at each sample (in `envelope`), else 1.
SampleRow ReverbCore::RunGate(const RunView& view, const std::uint8_t* onsets, float* envelope)
{
    const int n = view.n;
    const float freeze = view.settings.freeze;
    const SampleRow length = view.parameters[ParamId::GateLength];
    const SampleRow release = view.parameters[ParamId::GateRelease];
    const SampleRow shape = view.parameters[ParamId::EnvelopeShape];
    const GateShape gate(mModel, length[0], release[0], shape[0]);
    if (gate.Shapes() && (length.Glides() || release.Glides() || shape.Glides()))
    {
        // The gate's values glide: the envelope of each sample's own, as ProcessSample takes it.
        for (int t = 0; t < n; ++t)
        {
            CountOnset(onsets != nullptr && onsets[t] != 0);
            const float m = GateEnvelope(mModel,
                                         static_cast<double>(mSamplesSinceOnset) / mSampleRate,
                                         length[t],
                                         release[t],
                                         shape[t]);
            envelope[t] = m + (1.0f - m) * freeze;
        }
        return SampleRow::Along(envelope);
    }
    if (gate.Shapes())
    {
        for (int t = 0; t < n; ++t)
        {
            CountOnset(onsets != nullptr && onsets[t] != 0);
            const float m = gate.At(static_cast<double>(mSamplesSinceOnset) / mSampleRate);
            envelope[t] = m + (1.0f - m) * freeze;
        }
        return SampleRow::Along(envelope);
    }
    // Only the count: from the run's last onset, or on from where it stood.
    int last = n - 1;
    while (onsets != nullptr && last >= 0 && onsets[last] == 0)
    {
        --last;
    }
    if (onsets != nullptr && last >= 0)
    {
        mSamplesSinceOnset = n - 1 - last;
    }
    else
    {
        mSamplesSinceOnset =
            std::min(mSamplesSinceOnset + n, std::max(mSamplesSinceOnset, kNoOnset));
    }
    return SampleRow::Held(&kUnity);
}

} // namespace lumenfall::engine
