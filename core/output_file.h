// Writing one result file on its unit: create or replace (truncate, never append; a new
// file gets mode 0664 before the umask), write, close. A failure of any of the three
// throws IoFailure naming OPEN, WRITE or CLOSE and the unit, with the system's text.
#pragma once

#include <cstddef>
#include <string_view>

namespace dk {

// Writes all of data to file descriptor fd, retrying on EINTR and short writes.
// Returns 0 or the errno of the failure.
int write_all(int fd, const char* data, std::size_t size) noexcept;

void write_file(const char* name, int unit, std::string_view contents);

}  // namespace dk
