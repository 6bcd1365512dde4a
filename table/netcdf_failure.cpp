#include "table/netcdf_failure.h"

#include <hdf5.h>

#include <cerrno>
#include <cstring>

namespace dk::table {

void keep_hdf5_from_closing_at_exit() noexcept {
  // Once is enough: a second call fails (the flag is already set), and one after HDF5 has
  // started changes nothing.
  static const bool done = [] {
    (void)H5dont_atexit();
    return true;
  }();
  (void)done;
}

std::string write_error_text(int err) {
  switch (err) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
      return std::strerror(err);
    default:
      return {};
  }
}

namespace {

extern "C" herr_t innermost(unsigned depth, const H5E_error2_t* e, void* text) {
  if (depth == 0 && e->desc != nullptr) *static_cast<std::string*>(text) = e->desc;
  return 0;
}

}  // namespace

std::string hdf5_error_text() {
  std::string text;
  (void)H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, innermost, &text);
  // The entries' texts are freed only by a clear: a thread that ends with entries on its
  // stack (the sink's writing thread) loses them.
  (void)H5Eclear2(H5E_DEFAULT);
  return text;
}

}  // namespace dk::table
