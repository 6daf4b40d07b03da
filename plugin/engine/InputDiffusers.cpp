#include "plugin/engine/InputDiffusers.h"

#include "plugin/engine/SimdMath.h"

#include <algorithm>
#include <array>

namespace lumenfall::engine
{

namespace
{

// Allpass j delays (j x step + first) seconds at size 1, plus the right offset on the right.
constexpr float kStepSeconds = 0.00217f;
constexpr float kFirstSeconds = 0.0023f;
constexpr float kRightOffsetSeconds = 0.00043f;
constexpr float kCoefficientBase = 0.12f; // a = base + E x slope
constexpr float kCoefficientSlope = 0.62f;

// A side's four delays at size factor c, samples (one allpass per lane).
Lanes4 SideDelays(int side, float fs, float c)
{
    const Lanes4 j = {0.0f, 1.0f, 2.0f, 3.0f};
    const float offset = side == 0 ? 0.0f : kRightOffsetSeconds;
    return RoundHalfAwayLanes((j * kStepSeconds + kFirstSeconds + offset) * fs * c);
}

} // namespace

InputDiffusers::InputDiffusers(const CoreSettings& settings)
{
    static_assert(kPerSide == 4);
    const float fs = static_cast<float>(settings.sampleRate);
    for (int side = 0; side < 2; ++side)
    {
        StoreLanes(mDelay[side], SideDelays(side, fs, settings.size));
    }
    mCoefficient = settings.diffusion * kCoefficientSlope + kCoefficientBase;
    mBlend = settings.diffusion;
}

float InputDiffusers::Step(DelayLine* diffusers, int side, float x) const
{
    const float a = mCoefficient;
    const float e = mBlend;
    for (int j = 0; j < kPerSide; ++j)
    {
        DelayLine& line = diffusers[side * kPerSide + j];
        const float v = line.Read(mDelay[side][j]) - a * x;
        line.Write(a * v + x);
        const float y = SanitizeSample(v);
        x = e * y + (1.0f - e) * x;
    }
    return x;
}

namespace
{

// Each allpass's pieces of a block over which its whole delay holds still: allpass j runs
// samples starts[j][p] .. starts[j][p + 1] - 1 at wholes[j][p], for p < counts[j].
struct ChainPieces
{
    int counts[InputDiffusers::kPerSide];
    int starts[InputDiffusers::kPerSide][kCoreBlock + 1];
    int wholes[InputDiffusers::kPerSide][kCoreBlock];
};

// The whole delay an allpass of `line` takes for `delay` samples.
int WholeDelay(const DelayLine& line, float delay)
{
    return static_cast<int>(std::max(std::min(delay, line.MaxDelay()), 1.0f));
}

// One piece each: the whole block at the delays `delays`.
ChainPieces WholeBlock(const DelayLine* lines, const float* delays, int n)
{
    ChainPieces pieces;
    for (int j = 0; j < InputDiffusers::kPerSide; ++j)
    {
        pieces.counts[j] = 1;
        pieces.starts[j][0] = 0;
        pieces.starts[j][1] = n;
        pieces.wholes[j][0] = WholeDelay(lines[j], delays[j]);
    }
    return pieces;
}

// The pieces of a block over which each allpass of a side's chain holds its whole delay while the
// size glides (sizes[t] "Size" at sample t). The size moves one way over a block (it glides
// towards one target), so each whole delay does too: an allpass whose delay is the same at both
// ends holds still throughout, and the ends of the others' pieces are found by halving.
ChainPieces
PiecesAlongSizes(const DelayLine* lines, int side, float fs, const SampleRow& sizes, int n)
{
    const auto wholesAt = [&](int t)
    {
        alignas(16) float delays[InputDiffusers::kPerSide];
        StoreLanes(delays, SideDelays(side, fs, CoreSettings::SizeFactor(sizes[t])));
        std::array<int, InputDiffusers::kPerSide> wholes;
        for (int j = 0; j < InputDiffusers::kPerSide; ++j)
        {
            wholes[j] = WholeDelay(lines[j], delays[j]);
        }
        return wholes;
    };
    ChainPieces pieces;
    const auto first = wholesAt(0);
    const auto last = wholesAt(n - 1);
    for (int j = 0; j < InputDiffusers::kPerSide; ++j)
    {
        int count = 0;
        int t = 0;
        int whole = first[j];
        while (true)
        {
            pieces.starts[j][count] = t;
            pieces.wholes[j][count] = whole;
            ++count;
            if (whole == last[j])
            {
                break;
            }
            int low = t; // the delay is `whole` here, and differs at high
            int high = n - 1;
            while (high - low > 1)
            {
                // Selected rather than branched on: which way each step goes is a coin toss.
                const int middle = low + (high - low) / 2;
                const bool same = wholesAt(middle)[j] == whole;
                low = same ? middle : low;
                high = same ? high : middle;
            }
            t = high;
            whole = wholesAt(t)[j];
        }
        pieces.counts[j] = count;
        pieces.starts[j][count] = n;
    }
    return pieces;
}

// x[0..n) through a side's chain: each allpass is its own system, so the block runs through one
// after the other, piece by piece, with the coefficient a and blend E (HeldValue or RowValues).
struct RunChain
{
    template <class V, class A, class E>
    [[gnu::always_inline]] static void
    Run(DelayLine* lines, const ChainPieces& pieces, A a, E e, float* x)
    {
        for (int j = 0; j < InputDiffusers::kPerSide; ++j)
        {
            for (int p = 0; p < pieces.counts[j]; ++p)
            {
                const int t0 = pieces.starts[j][p];
                const int m = pieces.starts[j][p + 1] - t0;
                AllpassAlong<V>(lines[j], pieces.wholes[j][p], a.From(t0), e.From(t0), x + t0, m);
            }
        }
    }
};

} // namespace

void InputDiffusers::Run(const RunView& view, DelayLine* diffusers, StereoOut x) const
{
    const int n = view.n;
    const InstructionSet set = view.settings.instructionSet;
    const SampleRow size = view.parameters[ParamId::Size];
    const SampleRow diffusion = view.parameters[ParamId::Diffusion];
    // While "Diffusion" glides, E and a at each sample as the constructor works them out.
    float eAt[kCoreBlock];
    float aAt[kCoreBlock];
    if (diffusion.Glides())
    {
        for (int t = 0; t < n; ++t)
        {
            eAt[t] = diffusion[t] * 0.01f;
            aAt[t] = eAt[t] * kCoefficientSlope + kCoefficientBase;
        }
    }
    for (int side = 0; side < 2; ++side)
    {
        DelayLine* lines = diffusers + side * kPerSide;
        float* xs = side == 0 ? x.left : x.right;
        const ChainPieces pieces =
            size.Glides() ? PiecesAlongSizes(
                                lines, side, static_cast<float>(view.settings.sampleRate), size, n)
                          : WholeBlock(lines, mDelay[side], n);
        if (diffusion.Glides())
        {
            RunOn<RunChain>(set, lines, pieces, RowValues{aAt}, RowValues{eAt}, xs);
        }
        else
        {
            RunOn<RunChain>(set, lines, pieces, HeldValue{mCoefficient}, HeldValue{mBlend}, xs);
        }
    }
}

} // namespace lumenfall::engine
