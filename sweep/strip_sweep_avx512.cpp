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
namespace {

constexpr int Lanes = 8;
constexpr int Registers = KORVEL_AVX512_REGISTERS;
// b of the other registers from the ring (sweep/strip_sweep_simd.inc): the
// 32 registers would hold every b, but an add per register and step costs
// more than reading b from the ring (bench/tuning.md, "The column ring").
constexpr bool ColumnRing = true;
using VD = __m512d;
using VI = __m512i;
// One wrapper a line, so that the two kernels' tables read side by side.
// clang-format off

inline VD vset(double x) { return _mm512_set1_pd(x); }
inline VI vseti(std::int64_t x) { return _mm512_set1_epi64(x); }
inline VD vload(const double* p) { return _mm512_load_pd(p); }
inline VI vloadi(const std::int64_t* p) { return _mm512_load_si512(p); }
inline VD vfloor(VD x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
inline VD vfnmadd(VD x, VD y, VD z) { return _mm512_fnmadd_pd(x, y, z); }
inline VI vaddi(VI x, VI y) { return _mm512_add_epi64(x, y); }
inline VI vxor(VI x, VI y) { return _mm512_xor_si512(x, y); }
inline VI vsubi(VI x, VI y) { return _mm512_sub_epi64(x, y); }
inline VI asInteger(VD x) { return _mm512_castpd_si512(x); }
inline void vstoreiu(std::int64_t* p, VI x) { _mm512_storeu_si512(p, x); }
inline VD asDouble(VI x) { return _mm512_castsi512_pd(x); }
// x where l <= t, otherwise y.
inline VD vselectStarted(VD x, VD y, VD l, VD t) { return _mm512_mask_mov_pd(y, _mm512_cmp_pd_mask(l, t, _CMP_LE_OQ), x); }
inline VD vfmadd(VD x, VD y, VD z) { return _mm512_fmadd_pd(x, y, z); }
inline VI vshiftUp16(VI x) { return _mm512_slli_epi64(x, 16); }
// The larger of two signed 64-bit integers, keys or sums.
inline VI vmaxKey(VI x, VI y) { return _mm512_max_epi64(x, y); }
// Lanes move up by one; lane 0 takes first.
inline VI vshiftInFirstKey(VI x, std::int64_t first) { return _mm512_alignr_epi64(x, _mm512_set1_epi64(first), 7); }
inline VI vloadiu(const std::int64_t* p) { return _mm512_loadu_si512(p); }
inline VI vreverse(VI x) { return _mm512_permutexvar_epi64(_mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), x); }
// Lanes move up by one; lane 0 takes lane k of in.
template <int k>
inline void vshiftInLane(VI& out, VI x, VI in)
{
    out = _mm512_permutex2var_epi64(x, _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 8 + k), in);
}
// Lane k of into takes x's last lane, called for k = 0 .. 7 in turn: into's
// lanes move down by one and the last takes x's, so that after the eighth
// call lane k holds what the call for k put in. One permute whose index
// stays in a register, where a masked move by k would load its mask.
template <int k>
inline void vputLastLane(VI& into, VI x)
{
    into = _mm512_permutex2var_epi64(into, _mm512_set_epi64(15, 7, 6, 5, 4, 3, 2, 1), x);
}
inline std::int64_t vfirstLaneKey(VI x) { return _mm_cvtsi128_si64(_mm512_castsi512_si128(x)); }
inline std::int64_t vlastLaneKey(VI x)
{
    return _mm_cvtsi128_si64(_mm512_castsi512_si128(_mm512_permutexvar_epi64(_mm512_set1_epi64(7), x)));
}

// clang-format on
} // namespace

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which -Wmaybe-uninitialized (and, where a strip keeps
// every step, -Wuninitialized) reports once they are inlined into the
// kernel. Clang has no such warning group and would warn about the pragma
// itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include "sweep/strip_sweep_simd.inc"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace isa_avx512

KORVEL_ISA_END
