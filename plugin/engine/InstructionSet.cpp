#include "plugin/engine/InstructionSet.h"

namespace lumenfall::engine
{

InstructionSet DetectInstructionSet()
{
    // The compiler's CPU model checks the operating system's support for the wide registers
    // (XGETBV) before it reports AVX2. Its runtime fills the model once, in a constructor that
    // runs before any of ours; __builtin_cpu_init returns at once after that. Nothing here waits
    // or takes a lock, so any thread may ask (no cached static with a guard).
    __builtin_cpu_init();
    return ChooseInstructionSet(__builtin_cpu_supports("avx2") != 0);
}

} // namespace lumenfall::engine
