#include "plugin/engine/ReverbEngine.h"
#include "tests/plugin/engine/EngineRender.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace lumenfall::test
{
namespace
{

#if defined(__linux__)

using engine::EngineParameters;
using engine::ParamId;
using engine::ReverbEngine;

// Optimised builds without AddressSanitizer are held to the contract's budget. The others lay out
// larger frames (every value in memory at -O0, red zones around each array under the sanitizer):
// they are held to twice it (measured: about 29 KB under the sanitizer, 40 KB at -O0).
constexpr bool kLargerFrames =
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif
constexpr std::size_t kAllowedStack = (kLargerFrames ? 2 : 1) * ReverbEngine::kProcessStackBytes;

constexpr unsigned char kPaint = 0xa5;

// How far down body(context) reaches on the stack of a thread of its own: the stack is painted
// and the deepest byte changed marks the reach. The thread's own start, and the control block
// that the library keeps at the top of a stack it is given, count too.
std::size_t StackReach(void (*body)(void*), void* context)
{
    constexpr std::size_t kStackBytes = 1 << 20;
    constexpr std::size_t kPage = 4096;
    std::vector<unsigned char> stack(kStackBytes + kPage, kPaint);
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(stack.data()) % kPage;
    unsigned char* base = stack.data() + (kPage - skew) % kPage;
    struct Call
    {
        void (*body)(void*);
        void* context;
    } call{body, context};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, base, kStackBytes);
    pthread_t thread;
    const auto run = [](void* c) -> void*
    {
        const Call& call = *static_cast<Call*>(c);
        call.body(call.context);
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, run, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
    {
        return 0;
    }
    pthread_join(thread, nullptr);
    std::size_t untouched = 0;
    while (untouched < kStackBytes && base[untouched] == kPaint)
    {
        ++untouched;
    }
    return kStackBytes - untouched;
}

// A prepared engine, then blocks in which every setting that the cores follow sample by sample
// glides (the spring and the plate then take each sample's own allpass delays), the fifth with a
// model change and its crossfade (both cores run).
struct Gliding
{
    ReverbEngine engine;
    EngineParameters p;
    StereoBuffer input = Noise(512, 0.5f, 7);
    StereoBuffer output = StereoBuffer(512);

    Gliding(int model, int form)
    {
        engine.SetReferenceProcessing(form == 2);
        engine.SetInstructionSet(form == 1 ? engine::InstructionSet::Avx2
                                           : engine::InstructionSet::Sse2);
        p[ParamId::ReverbType] = static_cast<float>(model);
        engine.SetParameters(p);
        engine.Prepare(48000.0, 2);
    }

    static void Process(void* context)
    {
        Gliding& g = *static_cast<Gliding*>(context);
        EngineParameters& p = g.p;
        for (int block = 0; block < 6; ++block)
        {
            const bool odd = block % 2 == 1;
            p[ParamId::Size] = odd ? 30.0f : 180.0f;
            p[ParamId::Diffusion] = odd ? 20.0f : 90.0f;
            p[ParamId::Density] = odd ? 10.0f : 95.0f;
            p[ParamId::ModulationDepth] = odd ? 80.0f : 10.0f;
            p[ParamId::Tone] = odd ? -60.0f : 60.0f;
            p[ParamId::LateTail] = odd ? 40.0f : 100.0f;
            p[ParamId::GateLength] = odd ? 200.0f : 1500.0f;
            p[ParamId::ShimmerAmount] = odd ? 20.0f : 90.0f;
            p[ParamId::Mix] = odd ? 30.0f : 90.0f;
            if (block == 4)
            {
                p[ParamId::ReverbType] = static_cast<float>(
                    (static_cast<int>(p[ParamId::ReverbType]) + 7) % engine::kReverbModelCount);
            }
            g.engine.SetParameters(p);
            const float* in[2] = {g.input.left.data(), g.input.right.data()};
            float* out[2] = {g.output.left.data(), g.output.right.data()};
            g.engine.Process(in, out, 512, false);
        }
    }
};

void Nothing(void*) {}

// The stack budget of ReverbEngine's contract holds for the deepest paths of Process: every
// model, the block form on each instruction set and the reference form.
TEST(EngineStackTest, ProcessStaysWithinItsStackBudget)
{
    const std::size_t start = StackReach(Nothing, nullptr);
    ASSERT_GT(start, 0u);
    std::size_t deepest = 0;
    int deepestModel = -1;
    for (int form = 0; form < 3; ++form)
    {
        for (int model = 0; model < engine::kReverbModelCount; ++model)
        {
            Gliding gliding(model, form);
            const std::size_t reach = StackReach(Gliding::Process, &gliding);
            ASSERT_GT(reach, start);
            if (reach - start > deepest)
            {
                deepest = reach - start;
                deepestModel = model;
            }
        }
    }
    std::printf("deepest Process call: %zu bytes of stack (model %d; allowed here %zu)\n",
                deepest,
                deepestModel,
                kAllowedStack);
    EXPECT_LE(deepest, kAllowedStack);
}

#endif

} // namespace
} // namespace lumenfall::test
