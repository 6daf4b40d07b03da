// The late structures' block forms (FeedbackNetwork::Run, PlateTank::Run, SpringChain::Run, each
// on its FeedbackLines) against their per-sample Steps, one stage at a time. Each case drives two
// copies of the stage from the same input and parameters: one per sample as the reference form
// does (a refresh every kRefreshPeriod samples, the lines' glide and the LFO before each sample),
// the other in the runs the engine cuts and with each run's view filled as ReverbCore fills it.

#include "plugin/engine/EngineMath.h"
#include "plugin/engine/FeedbackNetwork.h"
#include "plugin/engine/PlateTank.h"
#include "plugin/engine/SpringChain.h"

#include "tests/plugin/engine/StageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace lumenfall::engine
{
namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kDiffusers = 12;
constexpr double kDiffuserSeconds = 0.12; // the core's diffuser lines, which the plate and the
                                          // spring run their allpasses on

// One parameter gliding over the whole case along a raised cosine, `from` to `to`; or, with
// `every` seconds, jumping between them that often and following as the engine's smoothing does
// (a 20 ms one-pole), the fastest a parameter moves.
struct Glide
{
    ParamId id;
    float from;
    float to;
    double every = 0.0;
};

struct Held
{
    ParamId id;
    float value;
};

// How far the forms may differ, relative to the reference's peak.
enum class Bound
{
    // The same bits: the plate's and the spring's block forms do their steps' arithmetic in the
    // same order wherever no LFO moves a read.
    SameBits,
    // 1e-6: the network's block form sums the output taps in another order (about 1e-7 apart);
    // the sums do not feed back. Vintage Digital's steps of 1/8192 may then round a half step
    // apart: one step more.
    Rounding,
    // The LFO moves the reads: the block form takes each line's sine by angle addition in floats,
    // the step in doubles, an ulp of the sine apart; times the depth and added to the length, the
    // read position can round one ulp of itself apart. The signal (noise) moves by up to about its
    // peak per sample, and the loop carries the difference round over the decay: four ulps of the
    // longest read position, relative to the peak.
    Modulated,
};

struct LateCase
{
    const char* name;
    ReverbModel model;
    double sampleRate;
    std::vector<Held> held;
    std::vector<Glide> glides;
    double seconds;
    Bound bound;
};

// Host segments asked for in turn: single samples, odd lengths, a short run, a core block and
// lengths between; the engine's cut (NextSegment) shortens them at its refreshes.
constexpr int kAskedRuns[] = {1, 7, kShortCoreBlock, kCoreBlock, 33, 100, 5, 64, 127, 31, 96, 128};

// The parameters at each sample of a case of `frames` samples.
std::vector<EngineParameters> ParametersOf(const LateCase& c, int frames)
{
    EngineParameters p;
    p[ParamId::ReverbType] = static_cast<float>(c.model);
    p[ParamId::ModulationDepth] = 0.0f;
    for (const Held& h : c.held)
    {
        p[h.id] = h.value;
    }
    for (const Glide& g : c.glides)
    {
        p[g.id] = g.from;
    }
    const float follow = static_cast<float>(std::exp(-1.0 / (c.sampleRate * 0.02)));
    std::vector<EngineParameters> along(frames);
    for (int i = 0; i < frames; ++i)
    {
        for (const Glide& g : c.glides)
        {
            if (g.every > 0.0)
            {
                const bool back = static_cast<int>(i / (c.sampleRate * g.every)) % 2 != 0;
                const float target = back ? g.from : g.to;
                p[g.id] = target + (p[g.id] - target) * follow;
            }
            else
            {
                const double x = 0.5 - 0.5 * std::cos(std::numbers::pi * i / frames);
                p[g.id] = static_cast<float>(g.from + (g.to - g.from) * x);
            }
        }
        along[i] = p;
    }
    return along;
}

bool GlidesIn(const LateCase& c, ParamId id)
{
    return std::any_of(
        c.glides.begin(), c.glides.end(), [&](const Glide& g) { return g.id == id; });
}

// The late structure of one core: its lines, the diffuser lines the plate and the spring run their
// allpasses on, the network, and the LFO's phase.
struct LateStage
{
    ReverbModel model;
    double sampleRate;
    FeedbackLines lines;
    DelayLine diffusers[kDiffusers];
    FeedbackNetwork network;
    std::unique_ptr<SpringChain::GlideRows> springRows = std::make_unique<SpringChain::GlideRows>();
    double phase = 0.0;

    LateStage(ReverbModel m, double fs)
        : model(m)
        , sampleRate(fs)
    {
        EXPECT_TRUE(lines.Prepare(fs));
        for (DelayLine& line : diffusers)
        {
            EXPECT_TRUE(line.Resize(DelayLine::CapacityFor(fs, kDiffuserSeconds)));
        }
        EXPECT_TRUE(network.Prepare());
        // Loud old samples in every slot of every line, then the reset: they must read as silence
        // until written again.
        const float loud[FeedbackLines::kLines] = {40, -40, 30, -30, 20, -20, 10, -10};
        for (int i = 0; i <= lines.Bank().Mask(); ++i)
        {
            lines.Bank().Write(loud);
        }
        for (DelayLine& line : diffusers)
        {
            for (int i = 0; i <= line.Mask(); ++i)
            {
                line.Write(-35.0f);
            }
            line.Clear();
        }
        lines.Reset();
        network.Reset(m);
    }

    LateStructure Structure() const { return LateStructureOf(model); }

    CoreSettings Settings(const EngineParameters& p, InstructionSet set) const
    {
        return CoreSettings::From(p, model, sampleRate, set);
    }

    // ReverbCore::UpdateCoefficients, for what the late stages read.
    void Refresh(const EngineParameters& p, InstructionSet set)
    {
        const CoreSettings s = Settings(p, set);
        network.Update(s);
        lines.Update(s, p);
    }

    // ReverbCore::ProcessSample's late part: the glide, the LFO step, the structure's Step.
    StereoSample Step(float xL, float xR, const EngineParameters& p)
    {
        lines.Glide();
        const CoreSettings s = Settings(p, InstructionSet::Sse2);
        const float s0 = static_cast<float>(Sin(phase));
        phase += p[ParamId::ModulationRate] * kTwoPi / sampleRate;
        if (phase > kTwoPi)
        {
            phase -= kTwoPi;
        }
        const float dL = s.open * xL;
        const float dR = s.open * xR;
        switch (Structure())
        {
        case LateStructure::Plate:
            return PlateTank(s).Step(lines, diffusers, dL, dR, phase, s);
        case LateStructure::Spring:
            return SpringChain(s, diffusers).Step(lines, diffusers, xL, xR, s0, s);
        default:
            return network.Step(lines, dL, dR, phase, s, p);
        }
    }

    // ReverbCore::ProcessBlock's late part over the n samples of a segment from `start`.
    void Block(StereoIn x,
               StereoOut late,
               const std::vector<EngineParameters>& parameters,
               const std::vector<ParamId>& gliding,
               int start,
               int n,
               InstructionSet set)
    {
        const bool sizeGlides =
            std::find(gliding.begin(), gliding.end(), ParamId::Size) != gliding.end();
        const int refreshPeriod = sizeGlides && n > kRefreshPeriod ? kRefreshPeriod : 0;
        for (int done = 0; done < n;)
        {
            // The rows run on past the segment's end; the last parameters hold there.
            const auto at = [&](int i)
            { return parameters[std::min<std::size_t>(start + done + i, parameters.size() - 1)]; };
            done += Run({x.left + done, x.right + done},
                        {late.left + done, late.right + done},
                        at,
                        gliding,
                        n - done,
                        refreshPeriod,
                        set);
        }
    }

    // ReverbCore::ProcessRun's late part: the run's view (the test fixture's StageRun, cut to a
    // short run where the core cuts it), the lines' lengths and gains, and the structure's Run;
    // returns the run's length. at(i): the parameters at sample `start` + i of the segment.
    template <class At>
    int Run(StereoIn x,
            StereoOut late,
            At at,
            const std::vector<ParamId>& gliding,
            int n,
            int refreshPeriod,
            InstructionSet set)
    {
        std::optional<test::StageRun> run;
        run.emplace(at, gliding, 0, std::min(n, kCoreBlock), model, sampleRate, set);
        RunView& view = run->View();
        const ParameterView& parameters = view.parameters;
        if (refreshPeriod == 0 && view.n > kShortCoreBlock &&
            !(lines.Settled() && ReadsAhead(view.settings, view.n)))
        {
            view.n = kShortCoreBlock;
        }
        const int n1 = view.n;
        run->RunLfo(phase);

        // The lines as ReverbCore::GlideLines gives them: held once settled, else along the glide,
        // with the refreshes inside the run taken at their samples (only "Size" moves then).
        float lengths[FeedbackLines::kLines][kCoreBlock];
        FeedbackLines::LineGains gains[kCoreBlock / kRefreshPeriod];
        const int period = refreshPeriod > 0 ? refreshPeriod : n1;
        view.gains = &lines.Gains();
        view.gainsPeriod = n1;
        if (period == n1 && lines.Settled())
        {
            for (int i = 0; i < FeedbackLines::kLines; ++i)
            {
                view.lengths[i] = SampleRow::Held(lines.CurrentLengths() + i);
            }
        }
        else
        {
            const int whole = std::min(kCoreBlock, (n1 + 7) / 8 * 8);
            for (int c = 0; c < n1; c += period)
            {
                const int m = std::min(period, n1 - c);
                if (c > 0)
                {
                    CoreSettings at = view.settings;
                    at.size = CoreSettings::SizeFactor(parameters[ParamId::Size][c]);
                    lines.UpdateSize(at);
                }
                if (period < n1)
                {
                    gains[c / period] = lines.Gains();
                }
                lines.GlideAlong(&lengths[0][c], m, c + m < n1 ? m : whole - c, set);
            }
            if (period < n1)
            {
                view.gains = gains;
                view.gainsPeriod = period;
            }
            for (int i = 0; i < FeedbackLines::kLines; ++i)
            {
                view.lengths[i] = SampleRow::Along(lengths[i]);
            }
        }

        float dL[kCoreBlock];
        float dR[kCoreBlock];
        for (int t = 0; t < n1; ++t)
        {
            dL[t] = view.settings.open * x.left[t];
            dR[t] = view.settings.open * x.right[t];
        }
        switch (Structure())
        {
        case LateStructure::Plate:
            PlateTank(view.settings).Run(view, lines, diffusers, {dL, dR}, late);
            break;
        case LateStructure::Spring:
            SpringChain(view.settings, diffusers).Run(view, lines, diffusers, x, late, *springRows);
            break;
        default:
            network.Run(view, lines, {dL, dR}, late);
            break;
        }
        return n1;
    }

    bool ReadsAhead(const CoreSettings& s, int n) const
    {
        switch (Structure())
        {
        case LateStructure::Plate:
            return PlateTank::ReadsAhead(lines, s, n);
        case LateStructure::Spring:
            return SpringChain::ReadsAhead(lines, s, n);
        default:
            return FeedbackNetwork::ReadsAhead(lines, s, n);
        }
    }
};

// The engine's next segment from sample `start` when `asked` are left (ReverbEngineState::
// BeginSegment): up to the next refresh, or a core block from a refresh while nothing a refresh
// reads glides, or only "Size" on a network (whose core takes those refreshes inside the run).
int NextSegment(const LateCase& c, int start, int asked)
{
    const int phase = start % kRefreshPeriod;
    const bool refreshReadGlides =
        GlidesIn(c, ParamId::Density) ||
        (GlidesIn(c, ParamId::Size) && LateStructureOf(c.model) != LateStructure::Network);
    if (phase == 0 && !refreshReadGlides)
    {
        return std::min(asked, kCoreBlock);
    }
    return std::min(asked, kRefreshPeriod - phase);
}

// The structure's lines: the network's eight, the plate's four, the spring's two.
int LinesOf(ReverbModel model)
{
    switch (LateStructureOf(model))
    {
    case LateStructure::Plate:
        return 4;
    case LateStructure::Spring:
        return 2;
    default:
        return FeedbackLines::kLines;
    }
}

void RunCase(const LateCase& c)
{
    SCOPED_TRACE(c.name);
    const int frames = static_cast<int>(c.sampleRate * c.seconds);
    // Noise bursts with silences between, so that the tails ring on their own too.
    const test::StereoBuffer noise = test::Noise(frames, 0.5f, 11);
    test::StereoBuffer x(frames);
    const int burst = static_cast<int>(c.sampleRate * 0.15);
    for (int i = 0; i < frames; ++i)
    {
        const bool on = (i / burst) % 3 == 0;
        x.left[i] = on ? noise.left[i] : 0.0f;
        x.right[i] = on ? noise.right[i] : 0.0f;
    }
    const std::vector<EngineParameters> parameters = ParametersOf(c, frames);
    std::vector<ParamId> gliding;
    for (const Glide& g : c.glides)
    {
        gliding.push_back(g.id);
    }

    test::StereoBuffer expected(frames);
    float reach = 0.0f; // the longest read position, samples
    {
        LateStage reference(c.model, c.sampleRate);
        for (int i = 0; i < frames; ++i)
        {
            if (i % kRefreshPeriod == 0)
            {
                reference.Refresh(parameters[i], InstructionSet::Sse2);
            }
            const StereoSample y = reference.Step(x.left[i], x.right[i], parameters[i]);
            expected.left[i] = y.left;
            expected.right[i] = y.right;
            const float depth = reference.Settings(parameters[i], InstructionSet::Sse2).depth;
            for (int line = 0; line < LinesOf(c.model); ++line)
            {
                reach = std::max(reach, reference.lines.CurrentLength(line) + depth);
            }
        }
    }
    float peak = 0.0f;
    for (const std::vector<float>* side : {&expected.left, &expected.right})
    {
        for (const float y : *side)
        {
            peak = std::max(peak, std::fabs(y));
        }
    }
    ASSERT_GT(peak, 0.01f);
    float relative = 0.0f;
    switch (c.bound)
    {
    case Bound::SameBits:
        break;
    case Bound::Rounding:
        relative = 1e-6f;
        if (c.model == ReverbModel::VintageDigital)
        {
            relative += 1.0f / 8192.0f / peak;
        }
        break;
    case Bound::Modulated:
        relative = 4.0f * (std::nextafter(reach, 2.0f * reach) - reach);
        break;
    }

    std::vector<test::StereoBuffer> got;
    test::ForEachInstructionSet(
        [&](InstructionSet set)
        {
            LateStage block(c.model, c.sampleRate);
            test::StereoBuffer out(frames);
            for (int start = 0, b = 0; start < frames; ++b)
            {
                const int asked = kAskedRuns[b % std::size(kAskedRuns)];
                const int n = NextSegment(c, start, std::min(asked, frames - start));
                if (start % kRefreshPeriod == 0)
                {
                    block.Refresh(parameters[start], set);
                }
                block.Block({x.left.data() + start, x.right.data() + start},
                            {out.left.data() + start, out.right.data() + start},
                            parameters,
                            gliding,
                            start,
                            n,
                            set);
                start += n;
            }
            EXPECT_TRUE(test::WithinOfPeak(out, expected, relative));
            got.push_back(std::move(out));
        });
    // The instruction sets give the same bits.
    for (const test::StereoBuffer& other : got)
    {
        EXPECT_EQ(other.left, got[0].left);
        EXPECT_EQ(other.right, got[0].right);
    }
}

TEST(LateStageFormsTest, NetworkBlockFormGivesItsStep)
{
    using P = ParamId;
    using M = ReverbModel;
    const LateCase cases[] = {
        {"steady, Hall", M::Hall, 48000.0, {}, {}, 0.8, Bound::Rounding},
        {"Size glides, Hall",
         M::Hall,
         48000.0,
         {},
         {{P::Size, 60.0f, 160.0f}},
         0.8,
         Bound::Rounding},
        {"Size glides, short lines",
         M::Ambience,
         22050.0,
         {},
         {{P::Size, 10.0f, 30.0f}},
         1.0,
         Bound::Rounding},
        {"Density glides",
         M::Chamber,
         48000.0,
         {},
         {{P::Density, 0.0f, 100.0f}},
         0.8,
         Bound::Rounding},
        {"Vintage Digital",
         M::VintageDigital,
         48000.0,
         {},
         {{P::Density, 100.0f, 20.0f}},
         0.6,
         Bound::Rounding},
        {"Shimmer Amount glides",
         M::Shimmer,
         48000.0,
         {},
         {{P::ShimmerAmount, 0.0f, 100.0f}},
         0.6,
         Bound::Rounding},
        {"Shimmer, Size glides",
         M::Shimmer,
         48000.0,
         {},
         {{P::Size, 150.0f, 90.0f}},
         0.5,
         Bound::Rounding},
        {"deep modulation",
         M::Hall,
         48000.0,
         {{P::ModulationDepth, 90.0f}},
         {},
         0.8,
         Bound::Modulated},
        {"Modulation Depth glides",
         M::Studio,
         48000.0,
         {},
         {{P::ModulationDepth, 0.0f, 100.0f}},
         0.8,
         Bound::Modulated},
        {"Modulation Rate glides",
         M::Hall,
         96000.0,
         {{P::ModulationDepth, 70.0f}},
         {{P::ModulationRate, 0.05f, 5.0f}},
         0.4,
         Bound::Modulated},
        {"planned reads, Density glides",
         M::Ambience,
         22050.0,
         {{P::Size, 10.0f}, {P::ModulationDepth, 100.0f}},
         {{P::Density, 100.0f, 0.0f, 0.1}},
         1.0,
         Bound::Modulated},
        {"all at once, short lines",
         M::Ambience,
         22050.0,
         {},
         {{P::Size, 10.0f, 40.0f},
          {P::Density, 20.0f, 90.0f},
          {P::ModulationDepth, 100.0f, 40.0f},
          {P::ModulationRate, 5.0f, 0.5f}},
         1.0,
         Bound::Modulated},
    };
    for (const LateCase& c : cases)
    {
        RunCase(c);
    }
}

// The plate and the spring read the same parameters per sample: one table for both. Their depth
// glide is the one that once drifted furthest apart (long decay, deep modulation gliding).
TEST(LateStageFormsTest, PlateAndSpringBlockFormsGiveTheirSteps)
{
    using P = ParamId;
    for (const ReverbModel m : {ReverbModel::Plate, ReverbModel::Spring})
    {
        SCOPED_TRACE(m == ReverbModel::Plate ? "Plate" : "Spring");
        const LateCase cases[] = {
            {"steady", m, 48000.0, {}, {}, 0.8, Bound::SameBits},
            {"Size glides, short lines",
             m,
             22050.0,
             {},
             {{P::Size, 10.0f, 60.0f}},
             1.0,
             Bound::SameBits},
            {"Diffusion glides",
             m,
             48000.0,
             {},
             {{P::Diffusion, 0.0f, 100.0f}},
             0.8,
             Bound::SameBits},
            {"Density glides", m, 22050.0, {}, {{P::Density, 100.0f, 0.0f}}, 1.0, Bound::SameBits},
            {"Modulation Depth glides, long decay",
             m,
             48000.0,
             {{P::Decay, 25.0f}},
             {{P::ModulationDepth, 60.0f, 72.0f}},
             0.8,
             Bound::Modulated},
            {"all at once",
             m,
             22050.0,
             {},
             {{P::Size, 200.0f, 10.0f},
              {P::Diffusion, 30.0f, 100.0f},
              {P::Density, 0.0f, 100.0f},
              {P::ModulationDepth, 100.0f, 30.0f},
              {P::ModulationRate, 0.2f, 5.0f}},
             1.0,
             Bound::Modulated},
        };
        for (const LateCase& c : cases)
        {
            RunCase(c);
        }
    }
}

} // namespace
} // namespace lumenfall::engine
