// Each stage's block form against its per-sample Step, on its own: the input diffusers, the output
// filters and the gate. Each case runs the reference Step sample by sample and the block form on
// every instruction set over runs of uneven lengths, each run's view built as the core builds it.

#include "plugin/engine/DelayLine.h"
#include "plugin/engine/InputDiffusers.h"
#include "plugin/engine/OutputFilters.h"
#include "plugin/engine/ReverbCore.h"
#include "tests/plugin/engine/ReverbEngineTestAccess.h"
#include "tests/plugin/engine/StageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumenfall::engine
{
namespace
{

using test::StereoBuffer;

// The block forms' runs, in turn: one sample, odd lengths, the short and the whole core block and
// lengths between; over a case they cross the end of every line's storage at many offsets.
constexpr int kRunLengths[] = {1, 7, kShortCoreBlock, kCoreBlock, 33, 64, 127, 5, 96, 31};

// Calls body(start, n) for each run of a case of `frames` samples.
template <class Body>
void ForEachRun(int frames, Body body)
{
    for (int start = 0, k = 0; start < frames; ++k)
    {
        const int n = std::min(kRunLengths[k % std::size(kRunLengths)], frames - start);
        body(start, n);
        start += n;
    }
}

// A parameter gliding from `from` to `to` along a raised cosine over a case, then held.
struct Sweep
{
    ParamId id;
    float from;
    float to;
};

// The parameters of a case at each sample: `held`, with each sweep's parameter along its sweep.
struct CaseParameters
{
    EngineParameters held;
    std::vector<Sweep> sweeps;
    int frames = 1;

    EngineParameters operator()(int i) const
    {
        EngineParameters p = held;
        const double x = 0.5 - 0.5 * std::cos(3.14159265358979 * std::min(i, frames) / frames);
        for (const Sweep& s : sweeps)
        {
            p[s.id] = static_cast<float>(s.from + (s.to - s.from) * x);
        }
        return p;
    }
};

// The run [start, start + n) of `at`, its sweeps' parameters along rows.
std::unique_ptr<test::StageRun> MakeRun(const CaseParameters& at,
                                        int start,
                                        int n,
                                        ReverbModel model,
                                        double sampleRate,
                                        InstructionSet set)
{
    std::vector<ParamId> gliding;
    for (const Sweep& s : at.sweeps)
    {
        gliding.push_back(s.id);
    }
    return std::make_unique<test::StageRun>(at, gliding, start, n, model, sampleRate, set);
}

struct DiffuserCase
{
    const char* name;
    double sampleRate;
    float size;
    float diffusion;
    std::vector<Sweep> sweeps;
    bool stale; // the lines hold loud old samples, cleared by a reset, when the case begins
};

// The core's twelve diffuser lines, sized as it sizes them; `stale` as in DiffuserCase.
std::unique_ptr<DelayLine[]> DiffuserLines(double sampleRate, bool stale)
{
    auto lines = std::make_unique<DelayLine[]>(ReverbCore::kDiffusers);
    for (int j = 0; j < ReverbCore::kDiffusers; ++j)
    {
        EXPECT_TRUE(lines[j].Resize(DelayLine::CapacityFor(sampleRate, 0.12)));
        if (stale)
        {
            for (int i = 0; i < lines[j].Capacity() + 100; ++i)
            {
                lines[j].Write(i % 2 == 0 ? 40.0f : -40.0f);
            }
            lines[j].Clear();
        }
    }
    return lines;
}

// The diffusers' block form reads what their Step reads at each sample, steady and while "Size"
// (which moves each allpass's whole delay within a run) and "Diffusion" (the coefficient and the
// blend) glide, on lines short (22.05 kHz, Size 10 %) and long, across their storage's end, and
// after a reset that leaves old samples behind. Every delay is whole, so a read is one slot and
// each allpass does the Step's operations in its order: the forms give the same bits.
TEST(StageFormsTest, InputDiffusersRunAsTheirStepDoes)
{
    const DiffuserCase cases[] = {
        {"steady", 48000.0, 100.0f, 80.0f, {}, false},
        {"Size glides", 48000.0, 30.0f, 0.0f, {{ParamId::Size, 30.0f, 190.0f}}, false},
        {"Diffusion glides", 48000.0, 100.0f, 0.0f, {{ParamId::Diffusion, 0.0f, 100.0f}}, true},
        {"both glide, 96 kHz",
         96000.0,
         0.0f,
         0.0f,
         {{ParamId::Size, 200.0f, 10.0f}, {ParamId::Diffusion, 100.0f, 20.0f}},
         true},
        {"short lines, steady", 22050.0, 10.0f, 60.0f, {}, true},
        {"short lines, Size glides", 22050.0, 10.0f, 70.0f, {{ParamId::Size, 10.0f, 25.0f}}, true},
    };
    for (const DiffuserCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Long enough to wrap each line's storage (0.12 s, a power of two) more than twice.
        const int frames = static_cast<int>(c.sampleRate * 0.4);
        CaseParameters at;
        at.held[ParamId::Size] = c.size;
        at.held[ParamId::Diffusion] = c.diffusion;
        at.sweeps = c.sweeps;
        at.frames = frames;
        const StereoBuffer x = test::Noise(frames, 0.5f, 3);

        StereoBuffer expected(frames);
        {
            const auto lines = DiffuserLines(c.sampleRate, c.stale);
            for (int i = 0; i < frames; ++i)
            {
                const CoreSettings s = CoreSettings::From(
                    at(i), ReverbModel::Hall, c.sampleRate, InstructionSet::Sse2);
                const InputDiffusers diffusers(s);
                expected.left[i] = diffusers.Step(lines.get(), 0, s.open * x.left[i]);
                expected.right[i] = diffusers.Step(lines.get(), 1, s.open * x.right[i]);
            }
        }
        test::ForEachInstructionSet(
            [&](InstructionSet set)
            {
                const auto lines = DiffuserLines(c.sampleRate, c.stale);
                StereoBuffer got(frames);
                ForEachRun(frames,
                           [&](int start, int n)
                           {
                               const auto run =
                                   MakeRun(at, start, n, ReverbModel::Hall, c.sampleRate, set);
                               const RunView& view = run->View();
                               float* l = got.left.data() + start;
                               float* r = got.right.data() + start;
                               for (int t = 0; t < n; ++t)
                               {
                                   l[t] = view.settings.open * x.left[start + t];
                                   r[t] = view.settings.open * x.right[start + t];
                               }
                               // As the core keeps them: worked out at the run's first sample.
                               InputDiffusers(view.settings).Run(view, lines.get(), {l, r});
                           });
                EXPECT_TRUE(test::WithinOfPeak(got, expected, 0.0f));
            });
    }
}

struct FilterCase
{
    const char* name;
    double sampleRate;
    float tone;
    std::vector<Sweep> sweeps;
    bool gated; // the gate's envelope at each sample, else 1 held
};

// The gate's envelope along a case, as the core hands it over: swells, exact zeros and a sag.
float EnvelopeAt(int i)
{
    const int t = i % 2400;
    return t < 1500 ? std::pow(t / 1500.0f, 3.0f) : std::max(0.0f, 1.0f - (t - 1500) / 600.0f);
}

// The output filters' block form reads what their Step reads at each sample: "Late Tail", "Early
// Reflections" and "Tone" (through 0, where the tilt's gain changes) held and gliding, one at a
// time and all at once, with the gate's envelope at each sample or held at 1, while the refreshes
// between runs move the cuts. The one-poles step both sides in lanes of one vector, each lane as
// the Step does, and (h - k) tone 0.8 is the Step's (k - h) (-tone) 0.8 exactly: the same bits.
TEST(StageFormsTest, OutputFiltersRunAsTheirStepDoes)
{
    const FilterCase cases[] = {
        {"steady", 48000.0, 40.0f, {}, false},
        {"steady, darker, gated", 44100.0, -60.0f, {}, true},
        {"Tone glides through 0", 48000.0, 0.0f, {{ParamId::Tone, -100.0f, 100.0f}}, false},
        {"Late Tail glides", 48000.0, 20.0f, {{ParamId::LateTail, 100.0f, 0.0f}}, true},
        {"Early Reflections glides",
         96000.0,
         -20.0f,
         {{ParamId::EarlyReflections, 0.0f, 100.0f}},
         false},
        {"all glide, gated, the cuts move",
         22050.0,
         0.0f,
         {{ParamId::Tone, 80.0f, -70.0f},
          {ParamId::LateTail, 30.0f, 95.0f},
          {ParamId::EarlyReflections, 90.0f, 10.0f}},
         true},
    };
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int frames = static_cast<int>(c.sampleRate * 0.25);
        CaseParameters at;
        at.held[ParamId::Tone] = c.tone;
        at.held[ParamId::LowCut] = 120.0f;
        at.held[ParamId::HighCut] = 9000.0f;
        at.sweeps = c.sweeps;
        at.frames = frames;
        // The cuts move from refresh to refresh (between runs) in the last case.
        const bool cutsMove = c.sweeps.size() > 1;
        const auto refreshAt = [&](int i)
        {
            EngineParameters p = at(i);
            if (cutsMove)
            {
                p[ParamId::LowCut] = 20.0f + 800.0f * i / frames;
                p[ParamId::HighCut] = 20000.0f - 18000.0f * i / frames;
            }
            return p;
        };
        const StereoBuffer late = test::Noise(frames, 1.0f, 5);
        const StereoBuffer early = test::Noise(frames, 0.5f, 6);
        std::vector<float> envelope(frames + kCoreBlock, 1.0f);
        for (int i = 0; c.gated && i < frames; ++i)
        {
            envelope[i] = EnvelopeAt(i);
        }
        std::vector<bool> runStarts(frames, false);
        ForEachRun(frames, [&](int start, int) { runStarts[start] = true; });

        StereoBuffer expected(frames);
        {
            OutputFilters filters;
            filters.Reset();
            for (int i = 0; i < frames; ++i)
            {
                if (runStarts[i])
                {
                    filters.Update(refreshAt(i), c.sampleRate);
                }
                const StereoSample y = filters.Step({late.left[i], late.right[i]},
                                                    {early.left[i], early.right[i]},
                                                    envelope[i],
                                                    at(i));
                expected.left[i] = y.left;
                expected.right[i] = y.right;
            }
        }
        test::ForEachInstructionSet(
            [&](InstructionSet set)
            {
                OutputFilters filters;
                filters.Reset();
                StereoBuffer got(frames);
                static constexpr float kUnity = 1.0f;
                ForEachRun(frames,
                           [&](int start, int n)
                           {
                               filters.Update(refreshAt(start), c.sampleRate);
                               const auto run =
                                   MakeRun(at, start, n, ReverbModel::Gated, c.sampleRate, set);
                               const SampleRow m = c.gated
                                                       ? SampleRow::Along(envelope.data() + start)
                                                       : SampleRow::Held(&kUnity);
                               filters.Run(run->View(),
                                           {late.left.data() + start, late.right.data() + start},
                                           {early.left.data() + start, early.right.data() + start},
                                           m,
                                           {got.left.data() + start, got.right.data() + start});
                           });
                EXPECT_TRUE(test::WithinOfPeak(got, expected, 0.0f));
            });
    }
}

struct GateCase
{
    const char* name;
    double sampleRate;
    ReverbModel model;
    float length; // "Gate Length", ms
    float release;
    float shape;
    std::vector<Sweep> sweeps;
};

// The gate's envelope in the core's block form against the per-sample form's, held and while
// "Gate Length", "Gate Release" and "Envelope Shape" glide (one at a time and all at once), with
// onsets at run starts and ends, in the middle of runs and on consecutive samples, before a gate
// has ended and after its release. The envelope is a stage of the core with no buffers of its own,
// so the core runs whole (each form its own), without modulation and with "Late Tail" at 0: only
// the early taps reach the envelope, and they round their sixteen-tap sums apart by up to 5e-7 of
// the peak here (measured), hence 2e-6. An envelope one sample late moves the output by a tenth of
// the peak and more.
TEST(StageFormsTest, GateEnvelopeRunsAsItsStepDoes)
{
    const GateCase cases[] = {
        {"Gated, sagging", 48000.0, ReverbModel::Gated, 120.0f, 60.0f, 60.0f, {}},
        {"Reverse, steepest swell", 48000.0, ReverbModel::Reverse, 2000.0f, 300.0f, 100.0f, {}},
        {"Gated, Gate Length glides",
         48000.0,
         ReverbModel::Gated,
         0.0f,
         40.0f,
         30.0f,
         {{ParamId::GateLength, 300.0f, 60.0f}}},
        {"Reverse, Gate Release glides",
         44100.0,
         ReverbModel::Reverse,
         80.0f,
         0.0f,
         0.0f,
         {{ParamId::GateRelease, 20.0f, 400.0f}}},
        {"Reverse, Envelope Shape glides",
         48000.0,
         ReverbModel::Reverse,
         150.0f,
         100.0f,
         0.0f,
         {{ParamId::EnvelopeShape, -100.0f, 100.0f}}},
        {"Gated, all glide, 22.05 kHz",
         22050.0,
         ReverbModel::Gated,
         0.0f,
         0.0f,
         0.0f,
         {{ParamId::GateLength, 60.0f, 250.0f},
          {ParamId::GateRelease, 300.0f, 30.0f},
          {ParamId::EnvelopeShape, 100.0f, 20.0f}}},
    };
    for (const GateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int frames = static_cast<int>(c.sampleRate * 0.6);
        CaseParameters at;
        at.held = test::TailParameters(c.model, 1.5f);
        at.held[ParamId::EarlyReflections] = 60.0f;
        at.held[ParamId::LateTail] = 0.0f;
        at.held[ParamId::GateLength] = c.length;
        at.held[ParamId::GateRelease] = c.release;
        at.held[ParamId::EnvelopeShape] = c.shape;
        at.sweeps = c.sweeps;
        at.frames = frames;
        const StereoBuffer x = test::Noise(frames, 0.5f, 9);
        // Onsets: the first sample, two in a row, and others at run starts and within runs.
        std::vector<std::uint8_t> onsets(frames, 0);
        for (const double seconds : {0.0, 0.05, 0.21, 0.33, 0.45})
        {
            onsets[static_cast<int>(seconds * c.sampleRate)] = 1;
        }
        onsets[static_cast<int>(0.05 * c.sampleRate) + 1] = 1;
        std::vector<bool> runStarts(frames, false);
        ForEachRun(frames, [&](int start, int) { runStarts[start] = true; });

        StereoBuffer expected(frames);
        {
            const auto core = std::make_unique<ReverbCore>();
            ASSERT_TRUE(core->Prepare(c.sampleRate));
            core->Reset(c.model);
            for (int i = 0; i < frames; ++i)
            {
                if (runStarts[i])
                {
                    core->UpdateCoefficients(at(i));
                }
                const StereoSample y =
                    core->ProcessSample(x.left[i], x.right[i], at(i), onsets[i] != 0);
                expected.left[i] = y.left;
                expected.right[i] = y.right;
            }
        }
        test::ForEachInstructionSet(
            [&](InstructionSet set)
            {
                const auto core = std::make_unique<ReverbCore>();
                ASSERT_TRUE(core->Prepare(c.sampleRate));
                core->SetInstructionSet(set);
                core->Reset(c.model);
                StereoBuffer got(frames);
                ForEachRun(
                    frames,
                    [&](int start, int n)
                    {
                        core->UpdateCoefficients(at(start));
                        const auto run = MakeRun(at, start, n, c.model, c.sampleRate, set);
                        // As the engine hands them over: none where the run has none.
                        const std::uint8_t* o = onsets.data() + start;
                        const bool any = std::any_of(o, o + n, [](auto k) { return k != 0; });
                        core->ProcessBlock({x.left.data() + start, x.right.data() + start},
                                           any ? o : nullptr,
                                           {got.left.data() + start, got.right.data() + start},
                                           n,
                                           run->View().parameters);
                    });
                EXPECT_TRUE(test::WithinOfPeak(got, expected, 2e-6f));
            });
    }
}

// The engine's onset detector in the block form against the per-sample form, at the edge of its
// hold-off: clicks a hold-off plus one sample apart, where the per-sample form lets every second
// one through (after an onset at sample 0 the count at sample k is k - 1, and an onset needs it
// above the hold-off), and clicks one sample further apart, which all pass. The reverse swell
// starts again at each onset, so an onset marked where the per-sample form has none changes the
// output at once, by most of the peak. With "Late Tail" at 0 and no modulation the forms differ
// only in the early taps' sums, by up to 2e-7 of the peak (measured).
TEST(StageFormsTest, OnsetsKeepTheirHoldOffInBothForms)
{
    for (const double sampleRate : {48000.0, 22050.0})
    {
        SCOPED_TRACE(sampleRate);
        const int holdOff = static_cast<int>(sampleRate * kOnsetHoldOffSeconds);
        const int frames = 24 * holdOff;
        StereoBuffer clicks(frames);
        for (int i = 0, k = 0; i < frames; i += holdOff + 1 + (k++ >= 12 ? 1 : 0))
        {
            clicks.left[i] = 0.5f;
            clicks.right[i] = -0.4f;
        }
        EngineParameters p = test::TailParameters(ReverbModel::Reverse, 1.0f);
        p[ParamId::EarlyReflections] = 60.0f;
        p[ParamId::LateTail] = 0.0f;
        p[ParamId::GateLength] = 300.0f;
        const auto render = [&](bool reference, InstructionSet set)
        {
            ReverbEngine engine;
            engine.SetParameters(p);
            engine.Prepare(sampleRate, 2);
            engine.SetReferenceProcessing(reference);
            engine.SetInstructionSet(set);
            return test::Render(engine, clicks, 301);
        };
        const StereoBuffer expected = render(true, InstructionSet::Sse2);
        test::ForEachInstructionSet(
            [&](InstructionSet set)
            { EXPECT_TRUE(test::WithinOfPeak(render(false, set), expected, 1e-6f)); });
    }
}

} // namespace
} // namespace lumenfall::engine
