/* The bytes of a complete run of the shipped example, generated at build time by
 * embed_run_outputs.cmake. */
#include <stddef.h>

struct dk_floor_file {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

extern const unsigned char dk_floor_stdout[];
extern const size_t dk_floor_stdout_size;
/* The console bytes before the closing lines, written before the first result file. */
extern const size_t dk_floor_stdout_head;
extern const struct dk_floor_file dk_floor_files[];
extern const int dk_floor_file_count;
