// Which mixing kernels a voice may use.
#include "mix_voice.h"

#include <algorithm>
#include <atomic>

namespace orv::mix
{
namespace
{

std::atomic<kernel> limit{kernel::avx2};

kernel processor_widest()
{
#ifdef __SSE2__
    return cpu_has_avx2() ? kernel::avx2 : kernel::sse2;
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

} // namespace orv::mix
