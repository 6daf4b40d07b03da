#pragma once

// One complete reverb voice, the structures of this folder wired together. Per sample:
//   early = EarlyTaps(x)                               (every model)
//   (dL, dR) = InputDiffusers((1 - F) x)               (every model but Spring)
//   late = FeedbackNetwork | PlateTank | SpringChain   (by model, on the FeedbackLines)
//   wet = OutputFilters(late, early, gate envelope)
// with one LFO, phase p += 2 pi "Modulation Rate" / fs per sample, that modulates the line reads.

#include "plugin/engine/CoreSettings.h"
#include "plugin/engine/DelayLine.h"
#include "plugin/engine/EarlyTaps.h"
#include "plugin/engine/FeedbackLines.h"
#include "plugin/engine/FeedbackNetwork.h"
#include "plugin/engine/GateEnvelope.h"
#include "plugin/engine/InputDiffusers.h"
#include "plugin/engine/OutputFilters.h"
#include "plugin/engine/Parameters.h"
#include "plugin/engine/PlateTank.h"
#include "plugin/engine/RunView.h"
#include "plugin/engine/SpringChain.h"

#include <cstdint>

namespace lumenfall::engine
{

/// Samples-since-onset value that means "no onset seen since the last reset".
inline constexpr std::int64_t kNoOnset = 1000000000;

/// One complete reverb voice: the eight feedback lines with their damping, the input diffusers,
/// the network, plate and spring structures, the early reflections, the octave shimmer and the
/// output filters. All thirteen models share it; the model chooses the late structure.
/// Processing never allocates; only Prepare sizes the lines.
class ReverbCore
{
public:
    static constexpr int kLines = FeedbackLines::kLines;
    static constexpr int kDiffusers = 12;

    ReverbCore() = default;
    ReverbCore(const ReverbCore&) = delete;
    ReverbCore& operator=(const ReverbCore&) = delete;

    /// Sizes every line for sample rate fs (feedback 0.55 s, diffusers 0.12 s, early
    /// 0.52 s) and resets to Hall; fs is in [kLowestSampleRate, kHighestSampleRate]. Returns false
    /// (and leaves the core unusable until a later Prepare succeeds) when a line cannot be
    /// allocated.
    bool Prepare(double sampleRate);

    /// Returns every line, filter, the LFO, the shifter and the onset counter to silence and
    /// selects the model. Gains, ratios and coefficients keep their values until the next
    /// UpdateCoefficients, which every caller runs before the next sample. Constant time.
    void Reset(ReverbModel model);

    /// The refresh: mixing rotation, one-pole coefficients, target line lengths and the
    /// per-line feedback gain and bass and treble ratios for the current parameters.
    void UpdateCoefficients(const EngineParameters& current);

    /// One pre-delayed input pair in, one wet pair out, straight from the definition of
    /// every step. This is the reference form; ProcessBlock gives the same result to float
    /// rounding and is what the engine runs.
    StereoSample ProcessSample(float xL, float xR, const EngineParameters& current, bool onset);

    /// The block form over n samples: the pre-delayed input pair x, the onsets (null: none) and
    /// every parameter at each sample (the view) in, the wet pair out; ProcessSample's output to
    /// float rounding, as if it ran at each sample with the view's values. While "Size" glides over
    /// a block longer than kRefreshPeriod (which starts at a refresh, and is the network's alone,
    /// see TakesRefreshesInBlocks), the core takes the refreshes inside it at their samples, with
    /// the size there (nothing else they read glides).
    void ProcessBlock(StereoIn x,
                      const std::uint8_t* onsets,
                      StereoOut wet,
                      int n,
                      const ParameterView& parameters);

    /// Runs the block form on `set` when this CPU has it, else on the widest set it has; returns
    /// the set in use. A new core runs the widest set this CPU has.
    InstructionSet SetInstructionSet(InstructionSet set);

    /// Whether ProcessBlock takes the refreshes inside a block while "Size" glides: the network's
    /// models, whose refresh changes only the lines' lengths and gains then; the plate's and the
    /// spring's own structures follow the size at each refresh, so they take them between blocks.
    bool TakesRefreshesInBlocks() const
    {
        return LateStructureOf(mModel) == LateStructure::Network;
    }

    /// The model chosen by the last Reset.
    ReverbModel Model() const { return mModel; }
    /// Line i's length in samples: the refresh's target and the gliding value samples read at.
    float TargetLineLength(int line) const { return mLines.TargetLength(line); }
    float CurrentLineLength(int line) const { return mLines.CurrentLength(line); }
    /// Line i's loop gain g and its bass and treble band ratios from the last refresh.
    float FeedbackGain(int line) const { return mLines.Gain(line); }
    float BassRatio(int line) const { return mLines.BassRatio(line); }
    float TrebleRatio(int line) const { return mLines.TrebleRatio(line); }
    /// exp(-2 pi f / fs) of the HF-damping one-pole from the last refresh.
    float HFDampingCoefficient() const { return mLines.HFDampingCoefficient(); }

private:
    CoreSettings Settings(const EngineParameters& current) const
    {
        return CoreSettings::From(current, mModel, mSampleRate, mInstructionSet);
    }
    // The settings of a run of n samples: at its first, with the deepest modulation of the run.
    CoreSettings RunSettings(const ParameterView& parameters, int n) const;
    // Whether the late structure's block form reads all its lines for n samples before it writes.
    bool ReadsAhead(const CoreSettings& s, int n) const;
    // The block form over the first run of n samples: at most kCoreBlock, or kShortCoreBlock
    // where a longer run cannot read its lines ahead; returns its length. refreshPeriod: the
    // period of the refreshes inside the block, or 0.
    int ProcessRun(StereoIn x,
                   const std::uint8_t* onsets,
                   StereoOut wet,
                   const ParameterView& parameters,
                   int n,
                   int refreshPeriod);
    // The steps of ProcessRun (see there), inlined into it as if written there: each fills its
    // part of the view, or its buffers.
    [[gnu::always_inline]] inline void DiffuseInput(const RunView& view, StereoIn x, StereoOut d);
    [[gnu::always_inline]] inline void RunLfo(RunView& view, float (*lfo)[kCoreBlock]);
    void RunSteadyLfo(double step, float* sinBefore, float* sinAfter, float* cosAfter, int n);
    // The LFO while its rate or depth glides: the phase sample by sample as the reference form
    // runs it, and the sines scaled by each sample's depth over the run's deepest.
    void RunGlidingLfo(const RunView& view, float* sinBefore, float* sinAfter, float* cosAfter);
    [[gnu::always_inline]] inline void GlideLines(RunView& view,
                                                  float (*lengths)[kCoreBlock],
                                                  FeedbackLines::LineGains* gains,
                                                  int refreshPeriod);
    [[gnu::always_inline]] inline void
    RunLate(const RunView& view, StereoIn x, StereoIn d, StereoOut late);
    [[gnu::always_inline]] inline SampleRow
    RunGate(const RunView& view, const std::uint8_t* onsets, float* envelope);
    // The onset count of one sample: 0 on an onset, else one more up to kNoOnset.
    void CountOnset(bool onset);
    // The block form's per-setting constants of the diffusers, the plate and the spring, worked
    // out again only when the size, the diffusion or the density changes.
    void UpdateBlockConstants(const CoreSettings& settings);

    FeedbackLines mLines;
    // Lines 0-3 and 4-7 are the left and right input diffusers, 8-11 the plate tank's
    // allpasses; the spring uses all twelve as its two dispersion chains.
    DelayLine mDiffusers[kDiffusers];
    EarlyTaps mEarly;
    FeedbackNetwork mNetwork;
    OutputFilters mOutput;
    InputDiffusers mInputDiffusers;
    PlateTank mPlate;
    SpringChain mSpring;
    SpringChain::GlideRows mSpringRows; // the spring's scratch, off the audio thread's stack
    float mConstantsKey[3] = {-1.0f, -1.0f, -1.0f}; // size, diffusion, density; -1: none
    // The LFO step of the last block and its sine and cosine.
    double mLfoStep = -1.0;
    double mLfoStepSin = 0.0;
    double mLfoStepCos = 1.0;
    double mLfoStep4Sin = 0.0; // four steps
    double mLfoStep4Cos = 1.0;

    double mLfoPhase = 0.0; // radians, 0 to 2 pi
    std::int64_t mSamplesSinceOnset = kNoOnset;
    ReverbModel mModel = ReverbModel::Hall;
    double mSampleRate = 48000.0;
    InstructionSet mInstructionSet = DetectInstructionSet();
};

} // namespace lumenfall::engine
