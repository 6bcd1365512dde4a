// _columns: every column that a sweep's table can have, in table order, as
// dravenkoltar-sweep --columns lists them; _record_columns: every quantity of the run
// record, in its order.
#include <stdexcept>
#include <string>
#include <string_view>

#include "bindings.h"
#include "core/error.h"
#include "core/quantity_info.h"
#include "core/record_quantities.h"
#include "sweep/rows.h"

namespace py = pybind11;

namespace dk::python {
namespace {

const dk::QuantityInfo& info(std::string_view name) {
  const dk::QuantityInfo* q = dk::find_quantity_info(name);
  if (q == nullptr) throw dk::InternalFault("no unit for the column " + std::string(name));
  return *q;
}

// (name, unit, meaning, role, input line or 0) of each column. Role: "case"; "varied" for
// an input field that has a column only when it is varied; "result" for the columns of
// every table (an input field among them holds the case's value when it is varied).
py::list sweep_columns() {
  py::list out;
  out.append(py::make_tuple("CASE", "-", "case number, from 1", "case", 0));
  for (const dk::InputField& f : dk::kInputFields) {
    if (f.member == nullptr || dk::sweep::is_result_column(f.name)) continue;
    const dk::QuantityInfo& q = info(f.name);
    out.append(py::make_tuple(std::string(f.name), std::string(q.unit), std::string(q.meaning),
                              "varied", f.line));
  }
  for (const dk::sweep::Column& c : dk::sweep::result_columns()) {
    const dk::QuantityInfo& q = info(c.name);
    const dk::InputField* f = dk::find_input_field(c.name);
    out.append(py::make_tuple(std::string(c.name), std::string(q.unit), std::string(q.meaning),
                              "result", f ? f->line : 0));
  }
  return out;
}

// (name, unit, meaning, "record", input line or 0) of each quantity of the run record.
py::list record_columns() {
  py::list out;
  for (const dk::NamedQuantity& q : dk::kRecordQuantities) {
    const dk::QuantityInfo& i = info(q.name);
    const dk::InputField* f = dk::find_input_field(q.name);
    out.append(py::make_tuple(std::string(q.name), std::string(i.unit), std::string(i.meaning),
                              "record", f ? f->line : 0));
  }
  return out;
}

}  // namespace

void register_columns(py::module_& m) {
  m.def("_columns", &sweep_columns);
  m.def("_record_columns", &record_columns);
}

}  // namespace dk::python
