// The program's run: its steps in their fixed order, and how it ends.
//
//   banner; first reading (with three console lines); the computation of the run, whose
//   second reading re-reads the file; evap_output.dat; the eleven ablateinput*.dat files;
//   closing lines.
//
// Endings: complete (status 0); input file missing at either reading ("Could not find
// data file...quite.", status 1, no result file written); input/output failure (three
// lines on standard error, status 255).
#pragma once

#include "app/exit_status.h"
#include "core/console.h"
#include "input/input_reader.h"

namespace dk {

// Every step of the program on the given input and console, result files in the working
// directory. Returns the exit status; an input/output failure is reported on standard
// error after the console has been flushed.
int run_program(InputSource& input, Console& console);

// The banner, ten lines.
void print_banner(Console& console);

}  // namespace dk
