// The wavefront sweep kernel for AVX2 with FMA: four 64-bit lanes.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sweep/isa_region.h"
#include "sweep/strip_sweep_kernels.h"

// Only the functions of isa_avx2 are built for AVX2 (sweep/isa_region.h).
KORVEL_ISA_BEGIN(KORVEL_AVX2_TARGET)

namespace isa_avx2 {
namespace {

constexpr int Lanes = 4;
constexpr int Registers = KORVEL_AVX2_REGISTERS;
// b of the other registers from the ring (sweep/strip_sweep_simd.inc).
constexpr bool ColumnRing = true;
using VD = __m256d;
using VI = __m256i;
// One wrapper a line, so that the two kernels' tables read side by side.
// clang-format off

inline VD vset(double x) { return _mm256_set1_pd(x); }
inline VI vseti(std::int64_t x) { return _mm256_set1_epi64x(x); }
inline VD vload(const double* p) { return _mm256_load_pd(p); }
inline VI vloadi(const std::int64_t* p) { return _mm256_load_si256(reinterpret_cast<const VI*>(p)); }
inline VD vfloor(VD x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
inline VD vfnmadd(VD x, VD y, VD z) { return _mm256_fnmadd_pd(x, y, z); }
inline VI vaddi(VI x, VI y) { return _mm256_add_epi64(x, y); }
inline VI vxor(VI x, VI y) { return _mm256_xor_si256(x, y); }
inline VI vsubi(VI x, VI y) { return _mm256_sub_epi64(x, y); }
inline VI asInteger(VD x) { return _mm256_castpd_si256(x); }
inline void vstoreiu(std::int64_t* p, VI x) { _mm256_storeu_si256(reinterpret_cast<VI*>(p), x); }
inline VD asDouble(VI x) { return _mm256_castsi256_pd(x); }
// x where l <= t, otherwise y.
inline VD vselectStarted(VD x, VD y, VD l, VD t) { return _mm256_blendv_pd(y, x, _mm256_cmp_pd(l, t, _CMP_LE_OQ)); }
inline VD vfmadd(VD x, VD y, VD z) { return _mm256_fmadd_pd(x, y, z); }
// x plus the weight times 2^16, y being laneWeight's pattern of 2^52 + the
// weight: the shift drops the exponent bits of 2^52 past the top.
inline VI vaddShifted16(VI x, VI y) { return _mm256_add_epi64(x, _mm256_slli_epi64(y, 16)); }
// The larger of two signed 64-bit integers, keys or sums: AVX2 has the
// compare, not the maximum.
inline VI vmaxKey(VI x, VI y)
{
    const VD yLarger = _mm256_castsi256_pd(_mm256_cmpgt_epi64(y, x));
    return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(x), _mm256_castsi256_pd(y), yLarger));
}
// Lanes move up by one; lane 0 takes first, from a general register. Two
// shuffles: the 128-bit halves give [first, -, x0, x1], whose lanes 0 and 2
// an in-lane shuffle puts before x's lanes 0 and 2, cheaper than a
// lane-crossing permute, a broadcast of first and a blend (bench/tuning.md,
// "The AVX2 lane shift").
inline VI vshiftInFirstKey(VI x, std::int64_t first)
{
    const VD firstLow = _mm256_castsi256_pd(_mm256_castsi128_si256(_mm_cvtsi64_si128(first)));
    const VD lanes = _mm256_castsi256_pd(x);
    return _mm256_castpd_si256(_mm256_shuffle_pd(_mm256_permute2f128_pd(lanes, firstLow, 0x02), lanes, 0b0100));
}
inline VI vloadiu(const std::int64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const VI*>(p)); }
inline VI vreverse(VI x) { return _mm256_permute4x64_epi64(x, 0b00011011); }
// Lanes move up by one; lane 0 takes lane k of in: the shuffles of
// vshiftInFirstKey, with the 128-bit half of in that holds lane k.
template <int k>
inline void vshiftInLane(VI& out, VI x, VI in)
{
    const VD lanes = _mm256_castsi256_pd(x);
    const VD half = _mm256_permute2f128_pd(lanes, _mm256_castsi256_pd(in), k < 2 ? 0x02 : 0x03);
    out = _mm256_castpd_si256(_mm256_shuffle_pd(half, lanes, 0b0100 | (k & 1)));
}
// Lane k of into takes x's last lane, called for k = 0 .. 3 in turn.
template <int k>
inline void vputLastLane(VI& into, VI x)
{
    const VD last = _mm256_castsi256_pd(k == 3 ? x : _mm256_permute4x64_epi64(x, 0b11111111));
    into = _mm256_castpd_si256(_mm256_blend_pd(_mm256_castsi256_pd(into), last, 1 << k));
}
inline std::int64_t vfirstLaneKey(VI x) { return _mm_cvtsi128_si64(_mm256_castsi256_si128(x)); }
inline std::int64_t vlastLaneKey(VI x) { return _mm256_extract_epi64(x, 3); }

// clang-format on
} // namespace

#include "sweep/strip_sweep_simd.inc"

} // namespace isa_avx2

KORVEL_ISA_END
