#pragma once

// What the stages of a reverb core read at each sample of a run of the block form, in one place:
// every parameter (a row while it glides, its one value while it holds), and what the core works
// out for the run (its settings, the LFO, the feedback lines' lengths and gains). The engine fills
// the parameters, the core the rest; each stage's block form takes the view and its buffers, and
// its per-sample Step reads the same values at one sample.

#include "plugin/engine/CoreSettings.h"
#include "plugin/engine/FeedbackLines.h"
#include "plugin/engine/Parameters.h"
#include "plugin/engine/SimdMath.h"

#include <array>

namespace lumenfall::engine
{

/// Every parameter at each sample of a run, each as a SampleRow.
class ParameterView
{
public:
    /// Every parameter held at its default.
    ParameterView()
        : ParameterView(kDefaults)
    {
    }

    /// Every parameter held at its value in `values`, which must outlive the view.
    explicit ParameterView(const EngineParameters& values)
        : mRows(HeldAt(values, std::make_index_sequence<kParamCount>()))
    {
    }

    const SampleRow& operator[](ParamId id) const { return mRows[static_cast<int>(id)]; }

    /// Parameter `index` held at `*value`, or along `row` from here on.
    void Hold(int index, const float* value) { mRows[index] = SampleRow::Held(value); }
    void Glide(int index, const float* row) { mRows[index] = SampleRow::Along(row); }
    void Glide(ParamId id, const float* row) { Glide(static_cast<int>(id), row); }

    /// The parameters at sample t, read as a parameter block is (CoreSettings::From takes both).
    struct Sample
    {
        const ParameterView& view;
        int t;
        float operator[](ParamId id) const { return view[id][t]; }
    };
    Sample At(int t) const { return {*this, t}; }

    /// The same from sample `offset` on.
    ParameterView From(int offset) const
    {
        ParameterView shifted = *this;
        for (SampleRow& row : shifted.mRows)
        {
            row = row.From(offset);
        }
        return shifted;
    }

private:
    template <std::size_t... I>
    static std::array<SampleRow, kParamCount> HeldAt(const EngineParameters& values,
                                                     std::index_sequence<I...>)
    {
        return {SampleRow::Held(&values.values[I])...};
    }

    static constexpr EngineParameters kDefaults{};

    std::array<SampleRow, kParamCount> mRows;
};

/// The samples of a run that a stage reads, and those it writes: left and right.
struct StereoIn
{
    const float* left;
    const float* right;
};

struct StereoOut
{
    float* left;
    float* right;

    operator StereoIn() const { return {left, right}; }
};

/// What every stage of a core reads over one run of n <= kCoreBlock samples, at each sample t.
struct RunView
{
    /// A run of `length` samples of `values` (which must outlive the view).
    RunView(int length, const ParameterView& values)
        : n(length)
        , parameters(values)
    {
    }

    int n;
    /// At the run's first sample, but for the depth: the run's deepest modulation.
    CoreSettings settings;
    const ParameterView& parameters;
    /// The LFO: its sine before sample t's step, and its sine and cosine after it, times sample t's
    /// depth over settings.depth; filled to whole runs of kShortCoreBlock.
    const float* sinBefore = nullptr;
    const float* sinAfter = nullptr;
    const float* cosAfter = nullptr;
    /// Each feedback line's length after sample t's glide step; a gliding row filled on to whole
    /// groups of eight samples.
    std::array<SampleRow, FeedbackLines::kLines> lengths;
    /// The lines' loop gains and band ratios from sample g x gainsPeriod on: gains[g].
    const FeedbackLines::LineGains* gains = nullptr;
    int gainsPeriod = kCoreBlock;
};

/// Feedback line i's read delays over group g of a run, its LFO phase offset by an angle whose sine
/// and cosine are given: sin(p + offset) x depth + L_i (the sine by angle addition).
template <class V>
struct OffsetLineDelays
{
    const RunView& view;
    int i;
    float offsetSin;
    float offsetCos;

    [[gnu::always_inline]] V operator()(int g) const
    {
        constexpr int L = kLaneCount<V>;
        const V sine = LoadLanes<V>(view.sinAfter + L * g) * offsetCos +
                       LoadLanes<V>(view.cosAfter + L * g) * offsetSin;
        return sine * view.settings.depth + view.lengths[i].template Lanes<V>(L * g);
    }
};

} // namespace lumenfall::engine
