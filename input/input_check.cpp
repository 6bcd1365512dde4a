#include "input/input_check.h"

#include <charconv>
#include <cstdio>

#include "core/decimal_digits.h"
#include "core/io_failure.h"
#include "input/input_reader.h"

namespace dk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

bool has_digit(std::string_view s) {
  for (const char c : s)
    if (is_digit(c)) return true;
  return false;
}

// A number as a person writes one: [sign] digits with at most one point (a digit somewhere
// before the exponent), then an optional E or D exponent with digits. Words such as "inf"
// or "Note", which the reader would also take, are not.
bool looks_like_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i]))
      digit = true;
    else if (s[i] == '.' && !point)
      point = true;
    else
      break;
  }
  if (!digit) return false;
  if (i == s.size()) return true;
  if (s[i] != 'E' && s[i] != 'e' && s[i] != 'D' && s[i] != 'd') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!is_digit(s[i])) return false;
  return true;
}

// The length of the mantissa of a value (sign, digits, point) when a bare sign follows it
// as the exponent ("2000-2100"), else 0.
std::size_t bare_sign_exponent(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  bool digit = false;
  for (; i < v.size() && (is_digit(v[i]) || v[i] == '.'); ++i) digit = digit || is_digit(v[i]);
  if (!digit || i + 1 >= v.size() || (v[i] != '+' && v[i] != '-')) return 0;
  return i;
}

std::string_view first_token(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  std::size_t j = i;
  while (j < s.size() && !ends_token(s[j])) ++j;
  return s.substr(i, j - i);
}

std::string quoted(std::string_view s) {
  std::string q(1, '\'');
  q += printable(s);
  q += '\'';
  return q;
}

// What in a value the reader stopped at, in words.
std::string illegal_detail(std::string_view v) {
  if (v.starts_with("\xEF\xBB\xBF"))
    return "the line starts with a UTF-8 byte-order mark (save the file without it)";
  if (v.starts_with("#") || v.starts_with("!"))
    return "a comment line: every line must start with its field's value";
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  bool point = false;
  for (; i < v.size() && (is_digit(v[i]) || (v[i] == '.' && !point)); ++i)
    point = point || v[i] == '.';
  if (i < v.size() &&
      (v[i] == 'E' || v[i] == 'e' || v[i] == 'D' || v[i] == 'd' || v[i] == '+' || v[i] == '-')) {
    const std::size_t e = i;
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-') && v[e] != '+' && v[e] != '-') ++i;
    while (i < v.size() && is_digit(v[i])) ++i;
    if (i == v.size()) return "the exponent of " + quoted(v) + " has no digits";
  }
  if (i >= v.size()) return "the value " + quoted(v) + " is not a number";
  return "the value " + quoted(v) + " is not a number: " + quoted(v.substr(i, 1)) +
         " at its character " + std::to_string(i + 1) +
         (i > 0 && has_digit(v.substr(0, i))
              ? " (a unit or a word must be separated from the number by a blank)"
              : "");
}

std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) nl = bytes.size();
    lines.push_back(bytes.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

void lexical_warnings(const FieldReading& r, const FieldPosition& p,
                      std::vector<InputWarning>& out) {
  const bool used = r.field->member != nullptr;
  const std::string name(field_display_name(*r.field));
  auto warn = [&](std::string message) {
    out.push_back({r.line, name, r.text, std::move(message)});
  };
  if (!r.value) {
    if (used)
      warn(
          "a null value (the line starts with a comma or a slash): the field keeps its "
          "earlier value, 0 at the first reading");
    return;
  }
  const std::string_view v = r.value_text;
  const std::string_view after = std::string_view(r.text).substr(p.end);
  const std::string value = shortest_text(*r.value);
  bool lost = false;
  if (after.size() >= 2 && after[0] == ',' && is_digit(after[1])) {
    warn("the comma after " + quoted(v) + " ends the value, which reads as " + value +
         "; the digits after it are not read (a decimal comma? write a point)");
    out.back().decimal_comma = true;
    lost = true;
  }
  if (const std::size_t m = bare_sign_exponent(v); m != 0) {
    warn(quoted(v) + " reads as " + std::string(v.substr(0, m)) + "E" + std::string(v.substr(m)) +
         " = " + value +
         ": a sign after the digits starts an exponent (a range? give one value; an "
         "exponent? write it with E)");
    lost = true;
  }
  if (!lost) {
    std::string_view rest = after;
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    const std::string_view next = first_token(rest);
    if (!rest.empty() && rest.front() != '/' && looks_like_number(next))
      warn("a second number " + quoted(next) + " follows the value " + quoted(v) +
           " on this line; only the first is read");
  }
  if (used && !has_digit(v)) {
    const char c = v.empty() ? ' ' : (v[0] == '+' || v[0] == '-') && v.size() > 1 ? v[1] : v[0];
    const bool word = c == 'I' || c == 'i' || c == 'N' || c == 'n';
    const bool spelled = looks_like_number(v) || [&] {
      std::string w;
      for (char ch : v.substr(v[0] == '+' || v[0] == '-' ? 1 : 0))
        w.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
      return w == "INF" || w == "INFINITY" || w == "NAN";
    }();
    if (!spelled)
      warn("the line holds no number: " + quoted(v) + " reads as " + value +
           (word ? " (the reader takes a value that starts with I or N as infinity or NaN)"
                 : " (a value with no digit reads as zero)"));
  }
}

// The input field that a comment names with its first word ("45.0  WTSIO2: SiO2, wt%"),
// or nullptr.
const InputField* named_in_comment(std::string_view after) {
  std::string_view word = first_token(after);
  while (!word.empty() && (word.back() == ':' || word.back() == '=' || word.back() == ';'))
    word.remove_suffix(1);
  if (word.empty()) return nullptr;
  std::string upper;
  for (const char ch : word)
    upper.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
  return find_input_field(upper);
}

}  // namespace

InputError::InputError(int line, std::string field, std::string text, std::string reader_message,
                       std::string detail)
    : BadInput("line " + std::to_string(line) + ", field " + field + ": " +
               (text.empty() ? std::string() : quoted(text) + ": ") + detail + " (" +
               reader_message + ")"),
      line(line),
      field(std::move(field)),
      text(std::move(text)),
      reader_message(std::move(reader_message)),
      detail(std::move(detail)) {}

std::vector<InputWarning> decimal_comma_warnings(std::string_view bytes) {
  std::vector<InputWarning> commas;
  try {
    for (InputWarning& w : list_input(bytes).warnings)
      if (w.decimal_comma) commas.push_back(std::move(w));
  } catch (const InputError&) {
  }
  return commas;
}

std::string_view field_display_name(const InputField& field) {
  return field.name.empty() ? std::string_view("(unused)") : field.name;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || (c >= 0x20 && c < 0x7f)) {
      out.push_back(ch);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

InputListing list_input(std::string_view bytes) {
  InputListing listing;
  std::vector<FieldPosition> positions;
  positions.reserve(kInputFieldCount);
  try {
    read_input_fields(bytes, listing.record, nullptr, &positions);
  } catch (const IoFailure& failure) {
    const FieldPosition& p = positions.back();
    const InputField& f = kInputFields[positions.size() - 1];
    const std::string name(field_display_name(f));
    if (p.past_end) {
      const int lines = p.line - 1;
      std::string detail = "the file ends after " + std::to_string(lines) +
                           (lines == 1 ? " line" : " lines") + ", before field " +
                           std::to_string(f.line) + " (" + name + ")";
      for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
        const FieldPosition& q = positions[i];
        if (q.null) continue;
        const InputField* named = named_in_comment(std::string_view(q.text).substr(q.end));
        if (named == nullptr || named == &kInputFields[i]) continue;
        detail += "; line " + std::to_string(q.line) + " is read as field " +
                  std::to_string(kInputFields[i].line) + " (" +
                  std::string(field_display_name(kInputFields[i])) + ") but its comment names " +
                  std::string(named->name) + ": is a line missing above it?";
        break;
      }
      throw InputError(p.line, name, "", failure.what(), detail);
    }
    throw InputError(p.line, name, p.text, failure.what(),
                     illegal_detail(std::string_view(p.text).substr(p.begin, p.end - p.begin)));
  }
  bool shifted = false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const FieldPosition& p = positions[i];
    FieldReading r{&kInputFields[i], p.line, p.text, {}, {}};
    if (!p.null) {
      r.value_text = p.text.substr(p.begin, p.end - p.begin);
      r.value = parse_input_number(r.value_text);
    }
    lexical_warnings(r, p, listing.warnings);
    // The first line whose comment names another field: the lines are out of step from
    // there on (a line inserted or left out above).
    if (!shifted && !p.null) {
      const InputField* named = named_in_comment(std::string_view(p.text).substr(p.end));
      if (named != nullptr && named != r.field) {
        shifted = true;
        listing.warnings.push_back(
            {r.line, std::string(field_display_name(*r.field)), r.text,
             "the comment names " + std::string(named->name) + " (field " +
                 std::to_string(named->line) + "), but this line is read as field " +
                 std::to_string(r.field->line) + " (" + std::string(field_display_name(*r.field)) +
                 "): is a line missing or inserted above?"});
      }
    }
    listing.fields.push_back(std::move(r));
  }
  // A number on a line after the last field: the fields above are one line out of place.
  const std::vector<std::string_view> lines = split_lines(bytes);
  for (std::size_t i = static_cast<std::size_t>(positions.back().line); i < lines.size(); ++i) {
    std::string text(lines[i]);
    std::erase(text, '\r');
    if (looks_like_number(first_token(text))) {
      listing.warnings.push_back(
          {static_cast<int>(i + 1), "", text,
           "a number after the last field (" + std::string(kInputFields.back().name) + ", line " +
               std::to_string(positions.back().line) + "): is a line missing or doubled above?"});
      break;
    }
  }
  return listing;
}

}  // namespace dk
