// A region of a source file whose functions, and only those, are built for
// an instruction set beyond the baseline: KORVEL_ISA_BEGIN("avx2,fma") ...
// KORVEL_ISA_END. Headers go before the region, so that their inline
// functions keep the baseline wherever a copy of them is emitted.
#pragma once

#define KORVEL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define KORVEL_ISA_BEGIN(isa) KORVEL_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define KORVEL_ISA_END KORVEL_PRAGMA(clang attribute pop)
#else
#define KORVEL_ISA_BEGIN(isa) KORVEL_PRAGMA(GCC push_options) KORVEL_PRAGMA(GCC target(isa))
#define KORVEL_ISA_END KORVEL_PRAGMA(GCC pop_options)
#endif
