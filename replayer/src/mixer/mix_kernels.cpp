// Which mixing kernels a voice may use.
#include "mix_voice.h"

#include <algorithm>
#include <atomic>

namespace orv::mix
{
namespace
{

std::atomic<kernel> limit{kernel::avx512};

kernel processor_widest()
{
#if defined(__wasm_simd128__)
    // A module built with SIMD does not load where it is missing.
    return kernel::simd128;
#elif defined(__SSE2__)
    return cpu_has_avx512() ? kernel::avx512 : cpu_has_avx2() ? kernel::avx2 : kernel::sse2;
#else
    return cpu_has_avx2() ? kernel::avx2 : kernel::portable;
#endif
}

} // namespace

kernel widest_kernel()
{
    static const kernel widest = processor_widest();
    return std::min(widest, limit.load(std::memory_order_relaxed));
}

void limit_kernels(kernel widest)
{
    limit.store(widest, std::memory_order_relaxed);
}

bool fits_lanes(const voice_state &v)
{
    return v.delta <= loop_size / 8 && (!v.rsrc || v.rdelta <= loop_size / 8);
}

bool fits_lanes16(const voice_state &v)
{
    return v.delta <= loop_size / 16 && (!v.rsrc || v.rdelta <= loop_size / 16);
}

add_pair_fn pair_form(add_voice_fn one)
{
    if (one == add_voice_avx2)
        return add_voices_avx2;
    if (one == add_voice_avx512)
        return add_voices_avx512;
    if (one == add_voice_simd128)
        return add_voices_simd128;
    return nullptr;
}

} // namespace orv::mix
