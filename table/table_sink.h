// Where a table goes: standard output, or a file that appears only when complete.
#pragma once

#include <string>
#include <string_view>

namespace dk::table {

// write() throws WriteFailure (core/program_exit.h).
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // Whether the sink stores numbers (NetcdfSink): a writer that has its rows' doubles
  // may then give them to write_values instead of their text, with no header line.
  virtual bool takes_values() const { return false; }
  // `rows` rows of `columns` doubles each, in table order, as the text would read back
  // (a NaN the default quiet NaN of its sign). Only where takes_values().
  virtual void write_values(const double* values, std::size_t rows, std::size_t columns);
};

// A file descriptor (standard output), written with write(2).
class FdSink final : public TableSink {
 public:
  FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
  std::string name_;
};

// --output FILE: the table goes to a temporary file beside FILE that commit() renames to
// FILE once it is complete. Until then FILE is untouched; if the run fails, or is ended by
// SIGINT, SIGTERM, SIGHUP or SIGPIPE, the temporary file is removed: every open sink's,
// and the process then ends by the signal (a signal that the process ignores, or handles
// itself, is left as it is). A FILE that is a symbolic link is followed: the file it
// points to is replaced. A FILE that exists and is neither a file nor a directory (a
// device such as /dev/null, a FIFO) is written directly, as standard output is.
class AtomicFileSink final : public TableSink {
 public:
  // Creates the temporary file; throws WriteFailure (core/program_exit.h) when it cannot be created
  // or FILE names a directory.
  explicit AtomicFileSink(std::string path);
  ~AtomicFileSink() override;  // removes the temporary file unless committed
  AtomicFileSink(const AtomicFileSink&) = delete;
  AtomicFileSink& operator=(const AtomicFileSink&) = delete;
  void write(std::string_view bytes) override;
  void commit();  // throws WriteFailure (core/program_exit.h)
  const std::string& temporary_path() const { return temp_; }

 private:
  std::string path_, temp_;
  int fd_ = -1;
  int slot_ = -1;  // of the temporary file in the signal handler's table
  bool committed_ = false;
  bool direct_ = false;  // a device or pipe, written in place
};

}  // namespace dk::table
