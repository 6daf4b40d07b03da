#pragma once

// What a comparison of one stage's block form with its per-sample Step needs: the run's view built
// as the core builds it, the loop over the instruction sets, and the comparison relative to the
// peak that names the first sample past the bound.

#include "plugin/engine/CoreSettings.h"
#include "plugin/engine/EngineMath.h"
#include "plugin/engine/Parameters.h"
#include "plugin/engine/RunView.h"
#include "tests/plugin/engine/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace lumenfall::test
{

/// `body(set)` on each instruction set this machine has, traced by its name.
template <class Body>
void ForEachInstructionSet(Body&& body)
{
    for (const engine::InstructionSet set : InstructionSetsHere())
    {
        SCOPED_TRACE(InstructionSetName(set));
        body(set);
    }
}

/// One run of a stage's block form, [start, start + n) of a case whose parameters at sample i are
/// at(i) (an EngineParameters), as the engine and the core hand it to the stage: the parameters
/// in `gliding` along rows of their values (filled on past n to kCoreBlock + 4, as the engine's
/// glide fills whole groups of lanes), the others held at their values at `start`; the settings
/// at the run's first sample with the run's deepest modulation. The LFO rows are RunLfo's.
class StageRun
{
public:
    template <class At>
    StageRun(At at,
             std::span<const engine::ParamId> gliding,
             int start,
             int n,
             engine::ReverbModel model,
             double sampleRate,
             engine::InstructionSet set)
        : mHeld(at(start))
        , mParameters(mHeld)
        , mView(n, mParameters)
    {
        using engine::ParamId;
        for (const ParamId id : gliding)
        {
            float* row = mRows[static_cast<int>(id)].data();
            for (int t = 0; t < kRowLength; ++t)
            {
                row[t] = at(start + t)[id];
            }
            mParameters.Glide(id, row);
        }
        engine::CoreSettings& s = mView.settings;
        s = engine::CoreSettings::From(mParameters.At(0), model, sampleRate, set);
        const engine::SampleRow depth = mParameters[ParamId::ModulationDepth];
        if (depth.Glides())
        {
            s.depth = 0.0f;
            for (int t = 0; t < n; ++t)
            {
                s.depth =
                    std::max(s.depth, engine::CoreSettings::DepthOf(depth[t], sampleRate, s.open));
            }
        }
    }

    StageRun(const StageRun&) = delete;
    StageRun& operator=(const StageRun&) = delete;

    engine::RunView& View() { return mView; }

    /// The view's LFO from `phase` (radians, advanced over the run) as the core runs it while its
    /// rate or depth glides, which gives the per-sample form's sines bit for bit: phase += 2 pi
    /// rate / fs at each sample, wrapped past 2 pi; the sines before and after each step and the
    /// cosines after it, scaled by the sample's depth over the run's deepest, 0 on to a whole
    /// short run. phasesAfter[t] (if given) is the phase after sample t's step, as the per-sample
    /// form hands it to a structure.
    void RunLfo(double& phase, double* phasesAfter = nullptr)
    {
        using engine::ParamId;
        const engine::RunView& v = mView;
        const engine::SampleRow rate = v.parameters[ParamId::ModulationRate];
        const engine::SampleRow depth = v.parameters[ParamId::ModulationDepth];
        std::fill(std::begin(mLfo[0]), std::end(mLfo[0]), 0.0f);
        std::fill(std::begin(mLfo[1]), std::end(mLfo[1]), 0.0f);
        std::fill(std::begin(mLfo[2]), std::end(mLfo[2]), 0.0f);
        constexpr double kTwoPi = 2.0 * std::numbers::pi;
        for (int t = 0; t < v.n; ++t)
        {
            const engine::CoreSettings& s = v.settings;
            const float share =
                s.depth > 0.0f
                    ? engine::CoreSettings::DepthOf(depth[t], s.sampleRate, s.open) / s.depth
                    : 1.0f;
            mLfo[0][t] = static_cast<float>(engine::Sin(phase)) * share;
            phase += rate[t] * kTwoPi / v.settings.sampleRate;
            if (phase > kTwoPi)
            {
                phase -= kTwoPi;
            }
            double sine = 0.0;
            double cosine = 0.0;
            engine::SinCos(phase, sine, cosine);
            mLfo[1][t] = static_cast<float>(sine) * share;
            mLfo[2][t] = static_cast<float>(cosine) * share;
            if (phasesAfter != nullptr)
            {
                phasesAfter[t] = phase;
            }
        }
        mView.sinBefore = mLfo[0];
        mView.sinAfter = mLfo[1];
        mView.cosAfter = mLfo[2];
    }

private:
    static constexpr int kRowLength = engine::kCoreBlock + 4;

    engine::EngineParameters mHeld;
    engine::ParameterView mParameters;
    engine::RunView mView;
    std::array<std::array<float, kRowLength>, engine::kParamCount> mRows{};
    float mLfo[3][engine::kCoreBlock] = {};
};

/// Whether `got` is `expected` within `relative` x the peak of `expected` (both channels of a
/// StereoBuffer); 0 asks for the same bits. The message names the first sample past the bound and
/// the largest difference.
inline ::testing::AssertionResult
WithinOfPeak(const std::vector<float>& got, const std::vector<float>& expected, float relative)
{
    if (got.size() != expected.size())
    {
        return ::testing::AssertionFailure()
               << "lengths " << got.size() << " and " << expected.size();
    }
    float peak = 0.0f;
    for (const float x : expected)
    {
        peak = std::max(peak, std::fabs(x));
    }
    const float bound = relative * peak;
    std::size_t first = got.size();
    std::size_t largestAt = 0;
    float largest = 0.0f;
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        const float d = std::fabs(got[i] - expected[i]);
        const bool past = relative == 0.0f ? got[i] != expected[i] : !(d <= bound);
        if (past && first == got.size())
        {
            first = i;
        }
        if (d > largest)
        {
            largest = d;
            largestAt = i;
        }
    }
    if (first == got.size())
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "first past " << relative << " x peak " << peak << " at sample " << first << " of "
           << got.size() << " (" << got[first] << " against " << expected[first]
           << "); largest difference " << largest << " at sample " << largestAt;
}

inline ::testing::AssertionResult
WithinOfPeak(const StereoBuffer& got, const StereoBuffer& expected, float relative)
{
    // Both channels against the peak of both.
    std::vector<float> a = got.left;
    std::vector<float> b = expected.left;
    a.insert(a.end(), got.right.begin(), got.right.end());
    b.insert(b.end(), expected.right.begin(), expected.right.end());
    const ::testing::AssertionResult r = WithinOfPeak(a, b, relative);
    if (r)
    {
        return r;
    }
    return ::testing::AssertionFailure() << "(samples from " << expected.Frames()
                                         << " on are the right channel's) " << r.message();
}

} // namespace lumenfall::test
