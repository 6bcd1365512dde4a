// Writing one result file on its unit: create or replace (truncate, never append; a new
// file gets mode 0664 before the umask), write, close. A failure of any of the three
// throws IoFailure naming OPEN, WRITE or CLOSE and the unit, with the system's text.
#pragma once

#include <string_view>

namespace dk {

void write_file(const char* name, int unit, std::string_view contents);

}  // namespace dk
