/* The floor of a complete run: what no implementation of the program can avoid.
 *
 * It starts, reads evap_input.dat with C stdio, and writes exactly the bytes of a complete
 * run of the shipped example (the console report on standard output, evap_output.dat and
 * the eleven ablateinput files, each created or replaced, one open at a time), computing
 * nothing: the bytes were produced at build time by the program itself on
 * examples/evap_input.dat and are embedded here (run_floor_bytes.c). The console report is
 * written in two parts like the program's: everything up to the closing lines before the
 * first file, the closing lines after the last one.
 *
 * benchmarks/measure_run.sh compares a complete run of the program against this floor
 * (instructions under callgrind, and wall time over paired runs).
 */
#include <stdio.h>
#include <string.h>

#include "run_floor_bytes.h"

static int write_file(const char* name, const unsigned char* bytes, size_t size) {
  FILE* f = fopen(name, "w");
  if (!f) return 1;
  const int failed = fwrite(bytes, 1, size, f) != size;
  return fclose(f) != 0 || failed;
}

int main(void) {
  /* Read the whole input file: the program reads it twice, so does the floor. */
  char input[65536];
  for (int reading = 0; reading < 2; ++reading) {
    FILE* in = fopen("evap_input.dat", "r");
    if (!in) {
      fputs(" Could not find data file...quite.\n", stdout);
      return 0;
    }
    const size_t n = fread(input, 1, sizeof input, in);
    fclose(in);
    if (n == 0) return 255;
  }

  if (fwrite(dk_floor_stdout, 1, dk_floor_stdout_head, stdout) != dk_floor_stdout_head) return 255;
  if (fflush(stdout) != 0) return 255;
  for (int i = 0; i < dk_floor_file_count; ++i)
    if (write_file(dk_floor_files[i].name, dk_floor_files[i].bytes, dk_floor_files[i].size))
      return 255;
  const size_t tail = dk_floor_stdout_size - dk_floor_stdout_head;
  if (fwrite(dk_floor_stdout + dk_floor_stdout_head, 1, tail, stdout) != tail) return 255;
  return fflush(stdout) != 0 ? 255 : 0;
}
