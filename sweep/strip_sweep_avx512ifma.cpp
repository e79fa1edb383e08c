// The wavefront sweep kernel for AVX-512F with IFMA: the AVX-512 kernel,
// whose crossing sweep adds each weight to its key in one instruction.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sweep/isa_region.h"
#include "sweep/strip_sweep_kernels.h"

// Only the functions of isa_avx512ifma are built for AVX-512 with IFMA
// (sweep/isa_region.h).
KORVEL_ISA_BEGIN(KORVEL_AVX512IFMA_TARGET)

namespace isa_avx512ifma {
#define KORVEL_AVX512_IFMA 1
#include "sweep/strip_sweep_avx512.inc"
} // namespace isa_avx512ifma

KORVEL_ISA_END
