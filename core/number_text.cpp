#include "core/number_text.h"

#include <charconv>
#include <cmath>

#include "core/command_line.h"
#include "core/input_number.h"
#include "core/io_failure.h"

namespace dk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_upper(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != word[i]) return false;
  return true;
}

// The word after an optional sign, when the text is one of the input file's words.
bool is_number_word(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return equals_upper(text, "INF") || equals_upper(text, "INFINITY") || equals_upper(text, "NAN");
}

// The whole text in the input file's number forms, with a digit before any exponent.
std::optional<double> number_form(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  for (bool point = false; i < text.size(); ++i) {
    if (is_digit(text[i]))
      digit = true;
    else if (text[i] == '.' && !point)
      point = true;
    else
      break;
  }
  // Without a digit the input file's reader gives a signed zero (a lone point) or reads a
  // word; neither is a number someone meant to write here.
  if (!digit) return std::nullopt;
  try {
    // The reader refuses every other character: a comma, slash, asterisk or blank after
    // the number, a second point, an exponent without digits.
    return parse_input_number(text);
  } catch (const IoFailure&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<double> option_number(std::string_view text) {
  const std::optional<double> v = number_form(trim_blanks(text));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<double> field_value_number(std::string_view text) {
  text = trim_blanks(text);
  if (is_number_word(text)) return parse_input_number(text);
  return number_form(text);
}

std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.empty() || !is_digit(text[0])) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace dk
