// dravenkoltar: evaporation of a molten silicate sphere. With no arguments it reads
// evap_input.dat in the working directory and writes the console report, evap_output.dat
// and the eleven ablateinput*.dat files there; the options (app/options.h) check an input
// file or print the usage or the version instead.
#include <csignal>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "app/stdout_console.h"
#include "core/program_exit.h"
#include "input/input_reader.h"

int main(int argc, char** argv) {
  // The run and the options report their own failures (the failure report, status 255;
  // a usage error, status 2); what is left to run_main is a failure outside them, such as
  // memory that cannot be had, reported as an input/output failure.
  return dk::run_main("dravenkoltar", dk::kProgramExits, [&] {
    // A reader that goes away (a pipe closed early) is a failed console write,
    // reported as such with status 255, rather than a silent death by SIGPIPE.
    // (A file-size limit likewise: run_main ignores SIGXFSZ, so the write fails
    // and is reported as a WRITE on its unit.)
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1) return dk::run_options(std::vector<std::string>(argv + 1, argv + argc));
    dk::StdoutConsole console;
    dk::FileInputSource input;
    return dk::run_program(input, console);
  });
}
