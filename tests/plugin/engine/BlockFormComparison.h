#pragma once

#include "tests/plugin/engine/EngineRender.h"
#include "tests/plugin/engine/ReverbEngineTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lumenfall::test
{

/// The block form's output against the per-sample reference form's, over the same input.
struct FormDifference
{
    float largest = 0.0f; ///< the largest difference on either channel
    std::size_t at = 0;   ///< the frame where it lies
    float peak = 0.0f;    ///< the reference output's peak
    double rms = 0.0;     ///< the difference's RMS over the reference's (0 for silence)
};

inline FormDifference CompareForms(const StereoBuffer& block, const StereoBuffer& reference)
{
    FormDifference d;
    double differenceEnergy = 0.0;
    double referenceEnergy = 0.0;
    for (std::size_t i = 0; i < reference.Frames(); ++i)
    {
        const float left = block.left[i] - reference.left[i];
        const float right = block.right[i] - reference.right[i];
        const float difference = std::max(std::fabs(left), std::fabs(right));
        if (difference > d.largest)
        {
            d.largest = difference;
            d.at = i;
        }
        d.peak = std::max({d.peak, std::fabs(reference.left[i]), std::fabs(reference.right[i])});
        differenceEnergy += static_cast<double>(left) * left + static_cast<double>(right) * right;
        referenceEnergy += static_cast<double>(reference.left[i]) * reference.left[i] +
                           static_cast<double>(reference.right[i]) * reference.right[i];
    }
    d.rms = referenceEnergy > 0.0 ? std::sqrt(differenceEnergy / referenceEnergy) : 0.0;
    return d;
}

/// The reference form is the oracle of the block form: expects the two outputs to differ (they
/// round differently, so equal output would mean that the block form never ran) by no more
/// than `relative` x max(1, the reference's peak) + `absolute`.
inline FormDifference ExpectBlockFormMatchesReference(const StereoBuffer& block,
                                                      const StereoBuffer& reference,
                                                      float relative = 2e-5f,
                                                      float absolute = 0.0f)
{
    const FormDifference d = CompareForms(block, reference);
    EXPECT_GT(d.largest, 0.0f) << "the block form must run";
    EXPECT_LE(d.largest, relative * std::max(1.0f, d.peak) + absolute) << "at frame " << d.at;
    return d;
}

/// How the forms run: the rate and channels they are prepared for and the block form's
/// instruction sets (one block-form engine per set, each against the one reference).
struct FormSetup
{
    double sampleRate = 48000.0;
    int channels = 2;
    std::vector<engine::InstructionSet> sets = {engine::DetectInstructionSet()};
};

/// The reference form's output and each block-form engine's, in the order of FormSetup::sets.
struct FormOutputs
{
    StereoBuffer reference;
    std::vector<StereoBuffer> block;
    std::vector<std::uint64_t> sampleFormSamples; ///< each block-form engine's, see BothForms
};

/// The forms over the same input and the same automation, in lockstep: each processes `input` in
/// blocks of `lengthOf(block)` frames (cut at the end), with `automate(block, start, p, bpm)`
/// setting the parameters and the tempo before each block.
template <typename LengthOf, typename Automate>
FormOutputs RunForms(const StereoBuffer& input,
                     engine::EngineParameters p,
                     const FormSetup& setup,
                     LengthOf lengthOf,
                     Automate automate)
{
    const std::size_t count = setup.sets.size() + 1; // the reference last
    std::vector<std::unique_ptr<engine::ReverbEngine>> engines;
    std::vector<StereoBuffer> outs;
    double bpm = 120.0;
    for (std::size_t k = 0; k < count; ++k)
    {
        engines.push_back(std::make_unique<engine::ReverbEngine>());
        engine::ReverbEngine& e = *engines.back();
        if (k < setup.sets.size())
        {
            e.SetInstructionSet(setup.sets[k]);
        }
        else
        {
            e.SetReferenceProcessing(true);
        }
        e.SetParameters(p);
        e.SetTempo(bpm);
        e.Prepare(setup.sampleRate, setup.channels);
        outs.emplace_back(input.Frames());
    }
    std::size_t start = 0;
    for (int block = 0; start < input.Frames(); ++block)
    {
        const int n = std::min<int>(lengthOf(block), static_cast<int>(input.Frames() - start));
        automate(block, start, p, bpm);
        for (std::size_t k = 0; k < count; ++k)
        {
            engines[k]->SetParameters(p);
            engines[k]->SetTempo(bpm);
            ProcessAt(*engines[k], input, outs[k], start, n);
        }
        start += static_cast<std::size_t>(n);
    }
    FormOutputs result;
    result.reference = std::move(outs.back());
    outs.pop_back();
    result.block = std::move(outs);
    for (std::size_t k = 0; k < setup.sets.size(); ++k)
    {
        result.sampleFormSamples.push_back(
            engine::ReverbEngineTestAccess::SampleFormSamples(*engines[k]));
    }
    return result;
}

/// The two forms over the same input and the same automation: the block form (on `set`) and
/// the per-sample reference form each process `input` at 48 kHz in stereo in blocks of
/// `lengthOf(block)` frames (cut at the end), with `automate(block, start, p)` setting the
/// parameters before each block.
struct BothForms
{
    StereoBuffer block;
    StereoBuffer reference;
    std::uint64_t sampleFormSamples = 0; ///< the block-form engine's samples in the per-sample form
};

template <typename LengthOf, typename Automate>
BothForms RunBothForms(const StereoBuffer& input,
                       engine::EngineParameters p,
                       engine::InstructionSet set,
                       LengthOf lengthOf,
                       Automate automate)
{
    FormSetup setup;
    setup.sets = {set};
    FormOutputs outs = RunForms(input,
                                p,
                                setup,
                                lengthOf,
                                [&automate](int block, std::size_t start, auto& q, double&)
                                { automate(block, start, q); });
    return {std::move(outs.block[0]), std::move(outs.reference), outs.sampleFormSamples[0]};
}

} // namespace lumenfall::test
