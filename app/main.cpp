// dravenkoltar: evaporation of a molten silicate sphere. With no arguments it reads
// evap_input.dat in the working directory and writes the console report, evap_output.dat
// and the eleven ablateinput*.dat files there; the options (app/options.h) check an input
// file or print the usage or the version instead.
#include <csignal>
#include <string>
#include <vector>

#include "core/fpu_precision.h"
#include "input/input_reader.h"
#include "app/options.h"
#include "app/program.h"
#include "app/stdout_console.h"

int main(int argc, char** argv) {
  dk::set_double_precision();
  // A reader that goes away (a pipe closed early) is a failed console write, reported as
  // such with status 255, rather than a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails and is reported (WRITE on its unit).
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc > 1) return dk::run_options(std::vector<std::string>(argv + 1, argv + argc));
  dk::StdoutConsole console;
  dk::FileInputSource input;
  return dk::run_program(input, console);
}
