// Which mixing kernels a voice may use.
#include "mix_voice.h"

#include <algorithm>
#include <atomic>

namespace orv::mix
{
namespace
{

// Relaxed access is enough for this cap, since no other data is published through it.
std::atomic<kernel> limit{kernel::avx512};

kernel processor_widest()
{
#if defined(__wasm_simd128__)
    // A module built with SIMD does not load where it is missing.
    return kernel::simd128;
#else
    if (cpu_has_avx512())
        return kernel::avx512;
    if (cpu_has_avx2())
        return kernel::avx2;
    if (cpu_has_sse2())
        return kernel::sse2;
    return cpu_has_neon() ? kernel::neon : kernel::portable;
#endif
}

} // namespace

kernel widest_kernel()
{
    // The processor is probed once, on the first call; the cap is read anew each time, so a later
    // limit_kernels still takes effect.
    static const kernel widest = processor_widest();
    // std::min goes by the enumerators' values, so their order in kernel decides which one counts
    // as narrower.
    return std::min(widest, limit.load(std::memory_order_relaxed));
}

bool processor_has(kernel k)
{
    switch (k) {
    case kernel::portable:
        return true;
    case kernel::simd128:
#ifdef __wasm_simd128__
        return true;
#else
        return false;
#endif
    case kernel::neon:
        return cpu_has_neon();
    case kernel::sse2:
        return cpu_has_sse2();
    case kernel::avx2:
        return cpu_has_avx2();
    case kernel::avx512:
        return cpu_has_avx512();
    }
    return false;
}

void limit_kernels(kernel widest)
{
    limit.store(widest, std::memory_order_relaxed);
}

bool fits_lanes(const voice_state &v)
{
    // From a wrapped position, eight such steps stay below two loop lengths, so one subtraction
    // wraps them. Without a ring source rdelta is not used and must not rule the voice out.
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
    if (one == add_voice_neon)
        return add_voices_neon;
    // Other kernels, such as the scalar one, give null, so callers must test before calling.
    return nullptr;
}

} // namespace orv::mix
