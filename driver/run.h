// The run: its steps in their fixed order, and how it ends.
//
//   banner; first reading (with three console lines); magnesium pair; second reading
//   (silent, restores the input fields the magnesium pair overwrote); silicon and iron
//   pairs; oxygen estimate; diffusion-model quantities; evap_output.dat; the eleven
//   ablateinput*.dat files; closing lines.
//
// Endings: complete (status 0); input file missing at either reading ("Could not find
// data file...quite.", status 1, no result file written); input/output failure (three
// lines on standard error, status 255).
#pragma once

#include "driver/console.h"
#include "driver/input_reader.h"
#include "driver/run_record.h"

namespace dk {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitInputMissing = 1;
inline constexpr int kExitIoFailure = 255;

// The second reading of the input: restores the input fields in the record from the file
// (null values keep what the record holds). Returns false when the file is missing.
class SecondReading {
 public:
  virtual ~SecondReading() = default;
  virtual bool reread(RunRecord& rec) = 0;
};

// The computation of a run after its first reading, on the record: the magnesium pair,
// the second reading, the silicon and iron pairs, the oxygen estimate and the
// diffusion-model quantities. Returns false when the second reading finds no file.
// The program and bulk callers share this one path; a bulk caller passes no console.
bool compute_run(RunRecord& rec, Console* console, SecondReading& second);

// Every step of the program on the given input and console, result files in the working
// directory. Returns the exit status; an input/output failure is reported on standard
// error after the console has been flushed.
int run_program(InputSource& input, Console& console);

// The banner, ten lines.
void print_banner(Console& console);

}  // namespace dk
