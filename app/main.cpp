// dravenkoltar: evaporation of a molten silicate sphere. No arguments; reads
// evap_input.dat in the working directory and writes the console report, evap_output.dat
// and the eleven ablateinput*.dat files there.
#include <csignal>

#include "core/fpu_precision.h"
#include "input/input_reader.h"
#include "app/program.h"
#include "app/stdout_console.h"

int main() {
  dk::set_double_precision();
  // A reader that goes away (a pipe closed early) is a failed console write, reported as
  // such with status 255, rather than a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails and is reported (WRITE on its unit).
  std::signal(SIGXFSZ, SIG_IGN);
  dk::StdoutConsole console;
  dk::FileInputSource input;
  return dk::run_program(input, console);
}
