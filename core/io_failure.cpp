#include "core/io_failure.h"

#include <cstring>

namespace dk {

IoFailure IoFailure::from_errno(const char* statement, int unit, int err) {
  return IoFailure(statement, unit, std::strerror(err), true);
}

std::string IoFailure::report() const {
  std::string s;
  s += system ? "? System Error:\n" : "? Run-time Error:\n";
  s += "? ";
  s += what();
  s += "\n? ";
  s += statement;
  s += "(UNIT=";
  s += std::to_string(unit);
  s += ",...\n";
  return s;
}

}  // namespace dk
