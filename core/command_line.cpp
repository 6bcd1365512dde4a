#include "core/command_line.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/file_input.h"
#include "core/io_failure.h"
#include "core/program_exit.h"

namespace dk {
namespace {

// The length of the valid UTF-8 sequence of two to four bytes that starts s, or 0.
std::size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return n;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Built in place: GCC 12 warns (-Wrestrict, wrongly) of "'" + std::string(s) + "'".
std::string quoted_text(std::string_view text) {
  std::string q = message_text(text);
  q.insert(q.begin(), '\'');
  q += '\'';
  return q;
}

std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view csv_cell(std::string_view cell) {
  cell = trim_blanks(cell);
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
    cell = trim_blanks(cell.substr(1, cell.size() - 2));
  return cell;
}

std::string message_text(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (characters == kMessageTextLength) {
      out += "\xE2\x80\xA6";  // U+2026, the ellipsis
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c >= 0x20 && c < 0x7F ? 1 : c >= 0x80 ? utf8_sequence(text.substr(i)) : 0;
    if (n == 0) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      n = 1;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
    ++characters;
  }
  return out;
}

OptionText split_option(std::string_view arg) {
  if (arg.starts_with("--"))
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos)
      return {arg.substr(0, eq), arg.substr(eq + 1)};
  return {arg, std::nullopt};
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table: i - 2, i - 1 and i, each over j = 0 .. |b|.
  std::vector<std::size_t> before(b.size() + 1), above(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) above[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = upper(a[i - 1]) == upper(b[j - 1]);
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (same ? 0 : 1)});
      // Two neighbouring letters swapped ("jbos" for "jobs"): one edit.
      if (i > 1 && j > 1 && upper(a[i - 1]) == upper(b[j - 2]) &&
          upper(a[i - 2]) == upper(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, above);
    std::swap(above, row);
  }
  return above[b.size()];
}

std::string_view nearest_name(std::string_view name, std::span<const std::string_view> names) {
  std::string_view best;
  std::size_t best_distance = 0;
  for (const std::string_view n : names) {
    const std::size_t d = edit_distance(name, n);
    if (best.empty() || d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

std::string_view close_name(std::string_view name, std::span<const std::string_view> names) {
  const std::string_view near = nearest_name(name, names);
  if (near.empty()) return {};
  const std::size_t longer = std::max(name.size(), near.size());
  if (edit_distance(name, near) > std::max<std::size_t>(1, longer / 3)) return {};
  return near;
}

std::string did_you_mean(std::string_view name, std::span<const std::string_view> names) {
  const std::string_view near = close_name(name, names);
  if (near.empty()) return {};
  return "; did you mean " + std::string(near) + "?";
}

std::string load_named_file(const std::string& path, std::string_view what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw BadInput("cannot open " + std::string(what) + " " + quoted_text(path) + ": " +
                   std::strerror(errno));
  FileBytes file = read_bounded(fd);
  if (file.error != 0 || file.too_large) {
    ::close(fd);
    throw BadInput(
        "cannot read " + std::string(what) + " " + quoted_text(path) + ": " +
        (file.too_large ? std::string("larger than 64 MiB") : std::strerror(file.error)));
  }
  std::string bytes = std::move(file.bytes);
  if (::close(fd) != 0)
    throw BadInput("cannot read " + std::string(what) + " " + quoted_text(path) + ": " +
                   std::strerror(errno));
  return bytes;
}

}  // namespace dk
