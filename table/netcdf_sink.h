// --format netcdf: a table as a NetCDF-4 file. The sink takes the table's CSV text (as
// every other sink does) and stores its numbers, bit for bit, in variables named after
// the columns, with CF `units` and `long_name` attributes (the --columns texts), zlib
// compression and chunks that hold long runs of one column. The file appears under its
// name only when commit() has completed it (AtomicFileSink's temporary file and rename).
//
// The shapes (table/table_description.h):
//   Grid        dimensions named after the varied fields, in their order, each with its
//               coordinate variable; every other column a variable over all of them
//   Cases       dimension `case` (unlimited for a shard, whose full grid is given by the
//               attributes grid_axes, the names in order, and grid_NAME, the values)
//   Trajectory  unlimited dimension `time`
//   Runs        CF contiguous ragged arrays (featureType "trajectory"): unlimited `run`
//               and `obs`; row_size(run) counts each run's rows (sample_dimension "obs"),
//               RUN and the run's own varied fields along `run`, the rest along `obs`
// No _FillValue is written and fill is off, so that a NaN of the table stays a NaN and
// nothing else is masked.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "table/table_description.h"
#include "table/table_sink.h"

namespace dk::table {

class NetcdfSink final : public TableSink {
 public:
  // Creates the temporary file and defines the variables; throws WriteFailure
  // (core/program_exit.h).
  NetcdfSink(std::string path, TableDescription description);
  ~NetcdfSink() override;  // the temporary file goes unless committed
  NetcdfSink(const NetcdfSink&) = delete;
  NetcdfSink& operator=(const NetcdfSink&) = delete;
  void write(std::string_view bytes) override;
  bool takes_values() const override { return true; }
  void write_values(const double* values, std::size_t rows, std::size_t columns) override;
  void commit();  // throws WriteFailure

 private:
  class File;
  std::unique_ptr<File> file_;
};

}  // namespace dk::table
