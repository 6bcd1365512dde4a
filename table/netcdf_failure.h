// What the NetCDF sink (netcdf_sink.h) and its direct chunk writes (netcdf_chunks.h) say
// when a write fails, and why a failed write cannot crash the program as it exits.
#pragma once

#include <string>

namespace dk::table {

// To be called before the process's first NetCDF or HDF5 call: HDF5 then registers no
// exit handler of its own. That handler closes every id still in HDF5's table, and a file
// whose close failed (its flush could not be written: a full disk, a file-size limit)
// stays in the table half torn down, so that closing it again at exit crashed the program
// after it had reported the failure. The sink closes each file it opens itself, so the
// handler has nothing of ours to do; a process that has started HDF5 already keeps its
// handler.
void keep_hdf5_from_closing_at_exit() noexcept;

// The system's text for the errno that a failed library call left, when that errno is a
// write's report of no room or a failing device (ENOSPC, EFBIG, EDQUOT, EIO); otherwise
// empty. Only these are taken: the libraries probe files and the like on their way to a
// success, which leaves other errnos (ENOENT after creating a file) that say nothing of
// the failure.
std::string write_error_text(int err);

// The innermost entry of the calling thread's HDF5 error stack, where it holds one: the
// failure as the library found it. Clears the stack.
std::string hdf5_error_text();

}  // namespace dk::table
