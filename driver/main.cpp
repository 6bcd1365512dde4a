// dravenkoltar: evaporation of a molten silicate sphere. No arguments; reads
// evap_input.dat in the working directory and writes the console report, evap_output.dat
// and the eleven ablateinput*.dat files there.
#if defined(__i386__)
#include <fpu_control.h>
#endif

#include <csignal>

#include "driver/input_reader.h"
#include "driver/run.h"
#include "driver/stdout_console.h"

int main() {
#if defined(__i386__)
  // Every operation must round to double: set the x87 unit to 53-bit precision, keeping
  // its rounding mode. (SSE2 arithmetic on x86-64 needs nothing.)
  fpu_control_t cw;
  _FPU_GETCW(cw);
  cw = (cw & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(cw);
#endif
  // A reader that goes away (a pipe closed early) is a failed console write, reported as
  // such with status 255, rather than a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  dk::StdoutConsole console;
  dk::FileInputSource input;
  return dk::run_program(input, console);
}
