// The wavefront sweep kernel for AVX-512F: eight 64-bit lanes.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sweep/isa_region.h"
#include "sweep/strip_sweep_kernels.h"

// Only the functions of isa_avx512 are built for AVX-512 (sweep/isa_region.h).
KORVEL_ISA_BEGIN(KORVEL_AVX512_TARGET)

namespace isa_avx512 {
#define KORVEL_AVX512_IFMA 0
#include "sweep/strip_sweep_avx512.inc"
} // namespace isa_avx512

KORVEL_ISA_END
