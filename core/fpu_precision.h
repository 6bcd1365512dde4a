// Every floating-point operation of a run rounds to double. On x86-64 the arithmetic is
// SSE2 and needs nothing; an x87 unit is set to 53-bit precision, its rounding mode kept.
#pragma once

#if defined(__i386__)
#include <fpu_control.h>
#endif

namespace dk {

inline void set_double_precision() {
#if defined(__i386__)
  fpu_control_t cw;
  _FPU_GETCW(cw);
  cw = (cw & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(cw);
#endif
}

}  // namespace dk
