// The whole engine's block form against its per-sample reference form over a table of scenarios.
// Each row fixes the axes that choose the block form's paths (rate, channels, modulation, the
// pre-delay, the lines, model changes, the output, the host's blocks, what the host automates);
// fixed seeds draw the rest (the other settings, the automation's values and timing, the input,
// the block lengths). The block form runs on every instruction set this CPU has, each against the
// one reference. Only the engine's interface and its test seams are used, so the comparison holds
// whatever shape the stages take inside.

#include "tests/plugin/engine/BlockFormComparison.h"
#include "tests/plugin/engine/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace lumenfall::test
{
namespace
{

using engine::EngineParameters;
using engine::ParamId;
using engine::ReverbModel;

enum class PreDelay
{
    Zero,
    UnderOneSample, // the feed is the input itself, not a read
    UnderOneBlock,  // reads reach into the block being written
    Ordinary,
    Synced, // to the tempo, which changes in jumps and in steps
};

enum class Lines
{
    Settled,
    Gliding, // "Size" automated: lengths, early taps and diffuser delays move every sample
    Short,   // "Size" 10 %: at 22.05 kHz Ambience's lines are shorter than the block form's block
};

enum class ModelChange
{
    None,
    BeforeWrap, // away and back within the early lines' first pass through their storage
    AfterWrap,  // away and back once every slot of the first core's early lines holds old input
};

enum class Blocks
{
    Odd,  // random lengths, 1 to 700 frames: partial groups of lanes everywhere
    Long, // 1024 frames: the longest runs, with the refreshes inside them
};

enum class Input
{
    Bursts, // noise bursts of random length, level and spacing
    // Clicks in silence spaced one sample either side of the onset hold-off: the detector must
    // take and refuse the same clicks in both forms.
    ClicksAtHoldOff,
};

// What the host automates every block besides "Size" (Lines::Gliding), in jumps or sweeps.
enum Automated : unsigned
{
    kLevels = 1u << 0,     // "Tone", "Late Tail", "Early Reflections"
    kDiffusion = 1u << 1,  // "Diffusion", never still
    kDensity = 1u << 2,    // "Density", in jumps
    kModulation = 1u << 3, // "Modulation Depth" within the deep range, and "Modulation Rate"
    kGate = 1u << 4,       // "Gate Length", "Gate Release", "Envelope Shape", never still
    kShimmer = 1u << 5,    // "Shimmer Amount"
    kOutput = 1u << 6,     // "Mix", "Wet Solo", "Width", "Ducking" and the trims
    kRefresh = 1u << 7,    // the decays, the filters' corners, "Duck Release"
    kPreDelayGlide = 1u << 8,
    kSwitches = 1u << 9, // "Freeze" and "Bypass": the per-sample form runs while they glide
    kEverything = (1u << 10) - 1,
};

struct Scenario
{
    const char* name;
    ReverbModel model;
    ReverbModel later; // where a model change goes (and then comes back from)
    double rate;
    int channels;
    float depth;     // "Modulation Depth", %: 0 leaves no read to the LFO
    float tolerance; // the largest difference allowed, of the peak (see the tables)
    PreDelay preDelay;
    Lines lines;
    ModelChange change;
    bool mixZeroTrimmed; // "Mix" 0 (dry only) with an output trim
    Blocks blocks;
    unsigned automated;
    Input input = Input::Bursts;
    float decay = 0.0f; // s; 0: drawn
};

std::ostream& operator<<(std::ostream& os, const Scenario& s)
{
    return os << s.name;
}

// The seeds of every row.
constexpr unsigned kSeeds[] = {2027, 9946, 17865};

// Where no read follows the LFO the forms differ only in how they round sums and in the last bit
// of a gliding value (the block form takes a glide's powers from a table), which moves a read of a
// gliding line, diffuser or tap by a float's spacing at most. Over 103 seeds of every row of the
// first table (2,163 scenarios, each on both instruction sets) the largest difference was 1.5e-6
// of the output's peak (Spring at 192 kHz with its allpasses gliding), most stayed below 5e-7: the
// bound leaves a factor of 3.3.
constexpr float kRounding = 5e-6f;

// Vintage Digital rounds its tail to steps of 1/8192: where the two forms' sums land either side
// of a half step the outputs differ by one step, through the output filters (gain up to 1.8 with
// "Tone"), the width (up to 2 where both sides round apart) and the trim. Allowed on top, per unit
// of trim; the largest seen was 0.64 of a step.
constexpr float kVintageStep = 1.0f / 8192.0f;
constexpr float kVintageStepGain = 1.8f * 2.0f;

float Decibels(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Noise bursts of 20-250 ms at levels from 0.05 to 0.7 with gaps of up to 300 ms (the gated models
// see onsets, the tails ring out), independent on the two channels.
StereoBuffer Bursts(std::size_t frames, double rate, std::mt19937& random)
{
    StereoBuffer b(frames);
    std::uniform_real_distribution<double> seconds(0.0, 1.0);
    std::uniform_real_distribution<float> level(0.05f, 0.7f);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::size_t i = 0;
    while (i < frames)
    {
        const auto length = static_cast<std::size_t>((0.02 + 0.23 * seconds(random)) * rate);
        const float a = level(random);
        for (const std::size_t end = std::min(frames, i + length); i < end; ++i)
        {
            b.left[i] = a * u(random);
            b.right[i] = a * u(random);
        }
        i += static_cast<std::size_t>(0.3 * seconds(random) * rate);
    }
    return b;
}

// Clicks of 0.5 spaced hold-off + 1, + 1, + 2, + 1, + 3, + 0 samples (the hold-off trunc(fs x
// 40 ms)): one comes just as the hold-off since the last onset runs out, the others just before or
// after.
StereoBuffer ClicksAtHoldOff(std::size_t frames, double rate)
{
    StereoBuffer b(frames);
    const auto holdOff = static_cast<std::size_t>(rate * 0.04);
    const std::size_t after[] = {1, 1, 2, 1, 3, 0};
    std::size_t i = frames / 50;
    for (int k = 0; i < frames; ++k)
    {
        b.left[i] = 0.5f;
        b.right[i] = -0.5f;
        i += holdOff + after[k % 6];
    }
    return b;
}

// A parameter moving between lo and hi as a host's automation moves it: held and jumping every
// `hold` seconds to a new value, or sweeping in a cosine four holds long.
struct Motion
{
    ParamId id;
    float lo;
    float hi;
    bool jumps;
    double hold;
    double phase; // of a sweep
    std::uint64_t salt;

    float At(double t) const
    {
        double x = 0.0;
        if (jumps)
        {
            // A hash of the hold's index picks its value.
            std::uint64_t z = salt + static_cast<std::uint64_t>(t / hold) * 0x9e3779b97f4a7c15ull;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            x = static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
        }
        else
        {
            x = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / (4.0 * hold) + phase);
        }
        return static_cast<float>(lo + (hi - lo) * x);
    }
};

// One drawing of a row: the parameters at the start, the automation, the input and the host's
// block lengths.
struct Session
{
    EngineParameters start;
    std::vector<Motion> motions;
    StereoBuffer input;
    std::vector<int> blocks;
    double changeAway = -1.0; // s: the model changes to the row's `later` here (-1: never)
    double changeBack = -1.0; // and back here
};

Session Draw(const Scenario& s, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const auto in = [&](float lo, float hi) { return lo + (hi - lo) * u(random); };
    Session session;
    EngineParameters& p = session.start;
    p[ParamId::ReverbType] = static_cast<float>(s.model);
    p[ParamId::Decay] = s.decay > 0.0f ? s.decay : 0.2f * std::pow(100.0f, u(random));
    p[ParamId::BassDecay] = in(0.25f, 2.5f);
    p[ParamId::TrebleDecay] = in(0.1f, 2.0f);
    p[ParamId::BassCrossover] = in(80.0f, 2000.0f);
    p[ParamId::HFDamping] = in(1000.0f, 20000.0f);
    p[ParamId::LowCut] = in(20.0f, 500.0f);
    p[ParamId::HighCut] = in(2000.0f, 22000.0f);
    p[ParamId::Width] = in(0.0f, 200.0f);
    p[ParamId::Tone] = in(-100.0f, 100.0f);
    p[ParamId::InputTrim] = in(-6.0f, 6.0f);
    p[ParamId::OutputTrim] = in(-6.0f, 6.0f);
    p[ParamId::EarlyReflections] = in(0.0f, 100.0f);
    p[ParamId::LateTail] = in(20.0f, 100.0f);
    p[ParamId::Diffusion] = in(0.0f, 100.0f);
    p[ParamId::Density] = in(0.0f, 100.0f);
    p[ParamId::ModulationDepth] = s.depth;
    p[ParamId::ModulationRate] = in(0.05f, 5.0f);
    p[ParamId::Ducking] = u(random) < 0.5f ? 0.0f : in(0.0f, 100.0f);
    p[ParamId::DuckRelease] = in(20.0f, 2000.0f);
    p[ParamId::GateLength] = in(50.0f, 2000.0f);
    p[ParamId::EnvelopeShape] = in(-100.0f, 100.0f);
    p[ParamId::GateRelease] = in(5.0f, 500.0f);
    p[ParamId::ShimmerAmount] = in(0.0f, 100.0f);
    // Half the output at least is the wet signal, which the forms compute differently.
    p[ParamId::Mix] = in(50.0f, 100.0f);
    p[ParamId::Size] = s.lines == Lines::Short ? 10.0f : in(10.0f, 200.0f);
    if (s.mixZeroTrimmed)
    {
        p[ParamId::Mix] = 0.0f;
        p[ParamId::OutputTrim] = (u(random) < 0.5f ? -1.0f : 1.0f) * in(1.0f, 12.0f);
    }
    // The pre-delay, and where it glides its range: in samples up to a block, else in ms.
    float longest = 0.0f;
    switch (s.preDelay)
    {
    case PreDelay::Zero:
        break;
    case PreDelay::UnderOneSample:
        longest = static_cast<float>(0.999 * 1000.0 / s.rate);
        break;
    case PreDelay::UnderOneBlock:
        longest = static_cast<float>(127.0 * 1000.0 / s.rate);
        break;
    case PreDelay::Ordinary:
        longest = 300.0f;
        break;
    case PreDelay::Synced:
        p[ParamId::PreDelaySync] = 1.0f;
        // 1/64 to 1/8: the tail arrives within the run at every tempo.
        p[ParamId::NoteDivision] = static_cast<float>(static_cast<int>(in(0.0f, 3.99f)));
        break;
    }
    p[ParamId::PreDelay] = in(0.0f, longest);

    std::uint64_t salt = seed * 1000003ull;
    const auto move = [&](ParamId id, float lo, float hi, bool jumps)
    {
        salt += 0x51ed27ull;
        session.motions.push_back({id, lo, hi, jumps, in(0.02f, 0.25f), in(0.0f, 6.3f), salt});
    };
    const auto moveEither = [&](ParamId id, float lo, float hi)
    { move(id, lo, hi, u(random) < 0.5f); };
    if (s.lines == Lines::Gliding)
    {
        moveEither(ParamId::Size, 10.0f, 200.0f);
    }
    if ((s.automated & kLevels) != 0)
    {
        moveEither(ParamId::Tone, -100.0f, 100.0f);
        moveEither(ParamId::LateTail, 20.0f, 100.0f);
        moveEither(ParamId::EarlyReflections, 0.0f, 100.0f);
    }
    if ((s.automated & kDiffusion) != 0)
    {
        move(ParamId::Diffusion, 0.0f, 100.0f, false);
    }
    if ((s.automated & kDensity) != 0)
    {
        move(ParamId::Density, 0.0f, 100.0f, true);
    }
    if ((s.automated & kModulation) != 0)
    {
        moveEither(ParamId::ModulationDepth, std::max(50.0f, s.depth - 30.0f), 100.0f);
        moveEither(ParamId::ModulationRate, 0.05f, 5.0f);
    }
    if ((s.automated & kGate) != 0)
    {
        move(ParamId::GateLength, 50.0f, 2000.0f, false);
        move(ParamId::GateRelease, 5.0f, 500.0f, false);
        move(ParamId::EnvelopeShape, -100.0f, 100.0f, false);
    }
    if ((s.automated & kShimmer) != 0)
    {
        moveEither(ParamId::ShimmerAmount, 0.0f, 100.0f);
    }
    if ((s.automated & kOutput) != 0)
    {
        if (!s.mixZeroTrimmed)
        {
            moveEither(ParamId::Mix, 0.0f, 100.0f);
            moveEither(ParamId::WetSolo, 0.0f, 1.0f);
        }
        moveEither(ParamId::Width, 0.0f, 200.0f);
        moveEither(ParamId::Ducking, 0.0f, 100.0f);
        moveEither(ParamId::InputTrim, -6.0f, 6.0f);
        moveEither(ParamId::OutputTrim, -12.0f, 6.0f);
    }
    if ((s.automated & kRefresh) != 0)
    {
        moveEither(ParamId::Decay, 0.2f, 10.0f);
        moveEither(ParamId::BassDecay, 0.25f, 2.5f);
        moveEither(ParamId::TrebleDecay, 0.1f, 2.0f);
        moveEither(ParamId::BassCrossover, 80.0f, 2000.0f);
        moveEither(ParamId::HFDamping, 1000.0f, 20000.0f);
        moveEither(ParamId::LowCut, 20.0f, 500.0f);
        moveEither(ParamId::HighCut, 2000.0f, 22000.0f);
        moveEither(ParamId::DuckRelease, 20.0f, 2000.0f);
    }
    if ((s.automated & kPreDelayGlide) != 0 && s.preDelay != PreDelay::Synced)
    {
        moveEither(ParamId::PreDelay, 0.0f, longest);
    }
    if ((s.automated & kSwitches) != 0)
    {
        // Both may change every 0.4 s; the bypass's fade takes 0.28 s, the switches' glides 0.14 s.
        for (const ParamId id : {ParamId::Freeze, ParamId::Bypass})
        {
            salt += 0x51ed27ull;
            session.motions.push_back({id, 0.0f, 1.0f, true, 0.4, 0.0, salt});
        }
    }

    // The early lines hold 0.52 s in storage of at most twice that: after 1.1 s every slot of the
    // first core's has been written, and 0.5 s after its reset every read of them is new again.
    double seconds = 0.8;
    if (s.change == ModelChange::BeforeWrap)
    {
        session.changeAway = 0.15;
        session.changeBack = 0.35;
    }
    else if (s.change == ModelChange::AfterWrap)
    {
        session.changeAway = 1.1;
        session.changeBack = 1.2;
        seconds = 1.7;
    }
    const auto frames = static_cast<std::size_t>(seconds * s.rate);
    session.input =
        s.input == Input::Bursts ? Bursts(frames, s.rate, random) : ClicksAtHoldOff(frames, s.rate);
    std::uniform_int_distribution<int> odd(1, 700);
    for (std::size_t done = 0; done < frames;)
    {
        session.blocks.push_back(s.blocks == Blocks::Odd ? odd(random) : 1024);
        done += static_cast<std::size_t>(session.blocks.back());
    }
    return session;
}

// The parameters and the tempo at `t` seconds into the session: the motions, the model changes
// and, while synced, a tempo that jumps every half second and steps by a beat per minute from
// block to block in between.
void Automate(const Scenario& s,
              const Session& session,
              int block,
              double t,
              EngineParameters& p,
              double& bpm)
{
    for (const Motion& m : session.motions)
    {
        p[m.id] = m.At(t);
    }
    if (session.changeAway >= 0.0)
    {
        const bool away = t >= session.changeAway && t < session.changeBack;
        p[ParamId::ReverbType] = static_cast<float>(away ? s.later : s.model);
    }
    if (s.preDelay == PreDelay::Synced)
    {
        bpm = (static_cast<int>(t / 0.5) % 2 == 0 ? 96.0 : 141.0) + block % 4;
    }
}

bool Quantised(const Scenario& s)
{
    return s.model == ReverbModel::VintageDigital ||
           (s.change != ModelChange::None && s.later == ReverbModel::VintageDigital);
}

// Runs one drawing of the row on every instruction set here against the reference: the block form
// runs throughout (but while a switch glides, for a quarter of the time at least) and differs from
// the reference by at most the row's tolerance of its peak (with Vintage Digital's step); where
// reads follow the LFO, the difference's RMS too stays within the tolerance of the reference's.
void Compare(const Scenario& s, unsigned seed)
{
    SCOPED_TRACE(seed);
    const Session session = Draw(s, seed);
    FormSetup setup;
    setup.sampleRate = s.rate;
    setup.channels = s.channels;
    setup.sets = InstructionSetsHere();
    const FormOutputs outs = RunForms(
        session.input,
        session.start,
        setup,
        [&session](int block) { return session.blocks[static_cast<std::size_t>(block)]; },
        [&](int block, std::size_t start, EngineParameters& p, double& bpm)
        { Automate(s, session, block, static_cast<double>(start) / s.rate, p, bpm); });
    float trim = session.start[ParamId::OutputTrim];
    for (const Motion& m : session.motions)
    {
        trim = m.id == ParamId::OutputTrim ? m.hi : trim;
    }
    const float step = Quantised(s) ? kVintageStep * kVintageStepGain * Decibels(trim) : 0.0f;
    const std::size_t frames = session.input.Frames();
    for (std::size_t k = 0; k < setup.sets.size(); ++k)
    {
        SCOPED_TRACE(InstructionSetName(setup.sets[k]));
        if ((s.automated & kSwitches) != 0)
        {
            EXPECT_LT(outs.sampleFormSamples[k], frames * 3 / 4);
        }
        else
        {
            EXPECT_EQ(outs.sampleFormSamples[k], 0u) << "every glide runs in the block form";
        }
        const FormDifference d = CompareForms(outs.block[k], outs.reference);
        ASSERT_GT(d.peak, 1e-3f) << "the scenario makes a sound";
        EXPECT_LE(d.largest, s.tolerance * d.peak + step)
            << d.largest / d.peak << " of the peak " << d.peak << " at frame " << d.at;
        if (s.depth > 0.0f)
        {
            EXPECT_LE(d.rms, s.tolerance);
        }
        ::testing::Test::RecordProperty(std::string(InstructionSetName(setup.sets[k])) + " seed " +
                                            std::to_string(seed),
                                        ::testing::PrintToString(d.largest / d.peak));
    }
}

class BlockFormScenarios : public ::testing::TestWithParam<Scenario>
{
};

TEST_P(BlockFormScenarios, MatchesTheReference)
{
    for (const unsigned seed : kSeeds)
    {
        Compare(GetParam(), seed);
    }
}

std::string RowName(const ::testing::TestParamInfo<Scenario>& info)
{
    return info.param.name;
}

using enum PreDelay;
using enum Lines;
using enum ModelChange;
using enum Blocks;
using M = ReverbModel;

// No read follows the LFO. Every model, pre-delay kind, lines kind and model change; mono; the
// rates from 22.05 to 192 kHz.
// clang-format off
const Scenario kUnmodulated[] = {
    // name                                 model              later              rate      ch depth tolerance  pre-delay       lines    change      mix 0  blocks automated
    {"Settled",                             M::Hall,           M::Hall,           48000.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kOutput | kRefresh | kLevels},
    {"PreDelayZero",                        M::Plate,          M::Plate,          44100.0,  2, 0.0f, kRounding, Zero,           Settled, None,       false, Odd,  kLevels | kDiffusion | kDensity},
    {"PreDelayUnderOneSample",              M::Spring,         M::Spring,         48000.0,  2, 0.0f, kRounding, UnderOneSample, Settled, None,       false, Odd,  kPreDelayGlide | kDiffusion | kDensity},
    {"PreDelayUnderOneBlock",               M::Chamber,        M::Chamber,        96000.0,  2, 0.0f, kRounding, UnderOneBlock,  Settled, None,       false, Odd,  kPreDelayGlide | kOutput},
    {"PreDelaySynced",                      M::Studio,         M::Studio,         48000.0,  2, 0.0f, kRounding, Synced,         Settled, None,       false, Odd,  kRefresh},
    // Only "Size" glides: the longest runs, with the lines' refreshes inside them.
    {"LinesGlideInLongRuns",                M::Cathedral,      M::Cathedral,      48000.0,  2, 0.0f, kRounding, Ordinary,       Gliding, None,       false, Long, 0},
    {"LinesGlideWithMore",                  M::SmallRoom,      M::SmallRoom,      192000.0, 2, 0.0f, kRounding, Ordinary,       Gliding, None,       false, Odd,  kLevels | kDiffusion | kDensity | kOutput},
    {"ShortLines",                          M::Ambience,       M::Ambience,       22050.0,  2, 0.0f, kRounding, Zero,           Short,   None,       false, Long, kDiffusion | kDensity},
    {"ModelChangeBeforeWrap",               M::Gated,          M::Reverse,        48000.0,  2, 0.0f, kRounding, Ordinary,       Settled, BeforeWrap, false, Odd,  kGate},
    {"ModelChangeAfterWrap",                M::Cathedral,      M::Plate,          22050.0,  2, 0.0f, kRounding, UnderOneBlock,  Settled, AfterWrap,  false, Odd,  0},
    {"ModelChangeAfterWrapWhileLinesGlide", M::Hall,           M::Spring,         44100.0,  2, 0.0f, kRounding, Ordinary,       Gliding, AfterWrap,  false, Odd,  0},
    {"MixZeroWithATrim",                    M::Shimmer,        M::Shimmer,        48000.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       true,  Odd,  kOutput},
    {"Mono",                                M::Reverse,        M::Reverse,        44100.0,  1, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kGate | kOutput},
    {"GateGlidesOverOnsets",                M::Gated,          M::Gated,          48000.0,  2, 0.0f, kRounding, UnderOneBlock,  Settled, None,       false, Odd,  kGate},
    {"OnsetsAtTheHoldOff",                  M::Gated,          M::Gated,          48000.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  0, Input::ClicksAtHoldOff},
    {"ShimmerGlides",                       M::Shimmer,        M::Shimmer,        96000.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kShimmer | kLevels},
    // "Diffusion" (and "Density") glide on while the allpasses' lines wrap.
    {"DiffusionGlides",                     M::Hall,           M::Hall,           48000.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kDiffusion},
    {"PlateDiffusionAndDensityGlide",       M::Plate,          M::Plate,          22050.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kDiffusion | kDensity},
    {"SpringDiffusionAndDensityGlide",      M::Spring,         M::Spring,         192000.0, 2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kDiffusion | kDensity},
    {"SwitchesToggle",                      M::VintageDigital, M::VintageDigital, 48000.0,  2, 0.0f, kRounding, Ordinary,       Settled, None,       false, Odd,  kSwitches | kOutput},
    {"EverythingGlides",                    M::ModernDigital,  M::ModernDigital,  44100.0,  2, 0.0f, kRounding, Ordinary,       Gliding, None,       false, Odd,  kEverything & ~kModulation & ~kSwitches},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Unmodulated,
                         BlockFormScenarios,
                         ::testing::ValuesIn(kUnmodulated),
                         RowName);

// Reads follow the LFO at 50 % depth or more. Every model again.
//
// The forms work the LFO's sines out differently (rotating phasors, or Sin per sample), so a read
// position can round to the neighbouring float, and the difference that makes recirculates for
// as long as the tail rings. The differences are heavy-tailed: over 103 seeds of a row the
// largest was 12 to 60 times the median, and they grow with the rate and where depth and rate
// glide (the block form scales its sines by each sample's share of the block's depth). Each row's
// tolerance is 20 times the largest of its 206 drawings (103 seeds, two instruction sets), rounded
// up to 1, 2 or 5: from 2e-4 of the peak for the shortest lines at 22.05 kHz to 1e-2 for the plate
// gliding at 96 kHz. The difference's RMS over the output's, which a rare large rounding hardly
// raises but a wrong value over many samples does, stays within the same figure.
// clang-format off
const Scenario kModulated[] = {
    // name                                   model              later              rate      ch depth   bound  pre-delay       lines    change      mix 0  blocks automated
    {"DeepSettled",                           M::Hall,           M::Hall,           48000.0,  2, 80.0f,  5e-4f, Ordinary,       Settled, None,       false, Odd,  kOutput | kRefresh},
    // The LFO's depth and rate glide through a long tail.
    {"DeepGlidingLongTail",                   M::Spring,         M::Spring,         48000.0,  2, 65.0f,  5e-3f, Ordinary,       Settled, None,       false, Odd,  kModulation, Input::Bursts, 25.0f},
    // The shortest lines, read up to their own length's half again: the network plans its reads.
    {"PlannedReadsWhileDensityGlides",        M::Ambience,       M::Ambience,       22050.0,  2, 100.0f, 2e-4f, Zero,           Short,   None,       false, Odd,  kDensity},
    {"PlannedReadsWhileLinesGlideInLongRuns", M::SmallRoom,      M::SmallRoom,      22050.0,  2, 90.0f,  5e-4f, Ordinary,       Gliding, None,       false, Long, 0},
    {"PlateDeepGlides",                       M::Plate,          M::Plate,          96000.0,  2, 70.0f,  1e-2f, Ordinary,       Settled, None,       false, Odd,  kModulation | kDiffusion | kDensity},
    {"DeepWhileLinesGlide",                   M::Chamber,        M::Chamber,        192000.0, 2, 60.0f,  5e-3f, UnderOneBlock,  Gliding, None,       false, Odd,  kLevels},
    {"DeepSynced",                            M::Studio,         M::Studio,         44100.0,  2, 100.0f, 5e-3f, Synced,         Settled, None,       false, Odd,  kModulation},
    {"DeepModelChangeAfterWrap",              M::Cathedral,      M::Shimmer,        48000.0,  2, 75.0f,  5e-3f, Ordinary,       Settled, AfterWrap,  false, Odd,  0},
    {"DeepMonoGate",                          M::Gated,          M::Gated,          22050.0,  1, 85.0f,  1e-3f, Ordinary,       Settled, None,       false, Odd,  kGate},
    {"DeepReverseUnderOneSample",             M::Reverse,        M::Reverse,        48000.0,  2, 70.0f,  2e-3f, UnderOneSample, Settled, None,       false, Odd,  kGate | kModulation},
    {"DeepVintage",                           M::VintageDigital, M::VintageDigital, 48000.0,  2, 60.0f,  1e-2f, Ordinary,       Settled, None,       false, Odd,  kOutput},
    {"DeepModernPreDelayZero",                M::ModernDigital,  M::ModernDigital,  96000.0,  2, 100.0f, 1e-2f, Zero,           Settled, None,       false, Odd,  kLevels},
    {"DeepShimmer",                           M::Shimmer,        M::Shimmer,        44100.0,  2, 80.0f,  2e-3f, Ordinary,       Settled, None,       false, Odd,  kShimmer | kModulation},
    {"DeepEverything",                        M::Ambience,       M::Plate,          192000.0, 2, 100.0f, 2e-3f, Ordinary,       Gliding, BeforeWrap, false, Odd,  kEverything & ~kSwitches},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Modulated, BlockFormScenarios, ::testing::ValuesIn(kModulated), RowName);

} // namespace
} // namespace lumenfall::test
