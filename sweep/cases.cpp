#include "sweep/cases.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "input/input_reader.h"
#include "sweep/rows.h"

namespace dk::sweep {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_upper(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != word[i]) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q += '\'';
  q += s;
  q += '\'';
  return q;
}

// A CSV cell: blanks around it and one pair of double quotes dropped.
std::string_view cell_text(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
  return s;
}

void split_cells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(cell_text(line.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

// The next line that holds more than blanks, without its carriage returns; false at the
// end of the file. `line_no` counts every line read.
bool next_content_line(std::istream& in, std::string& line, std::uint64_t& line_no) {
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trim(line).empty()) return true;
  }
  return false;
}

// A count N of lin:A:B:N: digits, or a negative integer (rejected as fewer than one).
std::optional<std::int64_t> parse_count(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!is_digit(s[k])) return std::nullopt;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view word = text.substr(i);
  if (equals_upper(word, "INF") || equals_upper(word, "INFINITY") || equals_upper(word, "NAN"))
    return parse_input_number(text);
  bool digit = false, point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) digit = true;
    else if (text[i] == '.' && !point) point = true;
    else break;
  }
  if (!digit) return std::nullopt;
  if (i < text.size()) {
    const char e = upper(text[i]);
    if (e != 'E' && e != 'D') return std::nullopt;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i)
      if (!is_digit(text[i])) return std::nullopt;
  }
  // The reader of evap_input.dat accepts every text that got here and converts it to the
  // nearest double, as it would the same text on a line of the input file.
  return parse_input_number(text);
}

std::string valid_field_names() {
  std::string names;
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

namespace {

// The Levenshtein distance of two words, letters compared in upper case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const InputField& nearest_field(std::string_view name) {
  const InputField* best = nullptr;
  std::size_t best_distance = 0;
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    const std::size_t d = edit_distance(name, f.name);
    if (best == nullptr || d < best_distance) {
      best = &f;
      best_distance = d;
    }
  }
  return *best;
}

const InputField& field_by_name(std::string_view name, std::string_view context) {
  if (const InputField* f = find_input_field(name)) return *f;
  throw BadInput("unknown input field " + quoted(name) + " in " + std::string(context) +
                 "; did you mean " + std::string(nearest_field(name).name) +
                 "? Valid names: " + valid_field_names());
}

Axis Axis::parse(std::string_view option) {
  const std::string context = "--set " + quoted(option);
  const std::size_t eq = option.find('=');
  if (eq == std::string_view::npos)
    throw BadInput("malformed " + context + ": expected NAME=VALUES, such as TEMP=lin:1500:2500:11");
  Axis axis;
  axis.field_ = &field_by_name(option.substr(0, eq), context);
  const std::string_view values = option.substr(eq + 1);
  const std::string malformed =
      "malformed values " + quoted(values) + " in " + context +
      ": expected v1,v2,... or lin:A:B:N or log:A:B:N with numbers A, B and a count N";

  const bool lin = values.starts_with("lin:");
  const bool log = values.starts_with("log:");
  if (!lin && !log) {
    axis.kind_ = Kind::List;
    std::string_view rest = values;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::optional<double> v = parse_number(trim(rest.substr(0, comma)));
      if (!v) throw BadInput(malformed);
      axis.list_.push_back(*v);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    axis.n_ = axis.list_.size();
    return axis;
  }

  axis.kind_ = lin ? Kind::Lin : Kind::Log;
  std::string_view parts[3];
  std::string_view rest = values.substr(4);
  for (int k = 0; k < 3; ++k) {
    const std::size_t colon = rest.find(':');
    if ((k < 2) == (colon == std::string_view::npos)) throw BadInput(malformed);
    parts[k] = rest.substr(0, colon);
    if (colon != std::string_view::npos) rest.remove_prefix(colon + 1);
  }
  const std::optional<double> a = parse_number(parts[0]);
  const std::optional<double> b = parse_number(parts[1]);
  const std::optional<std::int64_t> n = parse_count(parts[2]);
  if (!a || !b || !n) throw BadInput(malformed);
  if (!std::isfinite(*a) || !std::isfinite(*b))
    throw BadInput("the ends of the range " + quoted(values) + " in " + context +
                   " must be finite numbers");
  if (*n < 1)
    throw BadInput("the count N of " + quoted(values) + " in " + context +
                   " must be at least 1, not " + std::string(parts[2]));
  if (log && !(*a > 0 && *b > 0)) {
    // Most often the ends were written as exponents, as numpy's logspace takes them.
    std::string form = "log:1e-9:1e-1:9";
    auto whole = [](std::string_view t) {
      if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
      return !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), is_digit);
    };
    if (whole(parts[0]) && whole(parts[1]))
      form = "log:1e" + std::string(parts[0]) + ":1e" + std::string(parts[1]) + ":" +
             std::string(parts[2]);
    throw BadInput("the log range " + quoted(values) + " in " + context +
                   " has an end that is not positive: A and B are the first and last values "
                   "themselves, not powers of ten (for example " + form + ")");
  }
  axis.a_ = *a;
  axis.b_ = *b;
  axis.n_ = static_cast<std::uint64_t>(*n);
  if (log) {
    axis.log_a_ = std::log10(*a);
    axis.log_b_ = std::log10(*b);
  }
  return axis;
}

Axis Axis::of_values(const InputField& field, std::vector<double> values) {
  Axis axis;
  axis.field_ = &field;
  axis.kind_ = Kind::List;
  axis.list_ = std::move(values);
  axis.n_ = axis.list_.size();
  return axis;
}

double Axis::value(std::uint64_t i) const {
  if (kind_ == Kind::List) return list_[i];
  // The ends are the given numbers themselves, not results of the arithmetic.
  if (i == 0) return a_;
  if (i == n_ - 1) return b_;
  // The step is formed as a quotient of the whole span, so that lin:0:1:11 gives 0.3, not
  // 3 * 0.1 = 0.30000000000000004, and log:1e-6:1e-2:5 gives the decades.
  const double t = static_cast<double>(i);
  const double steps = static_cast<double>(n_ - 1);
  if (kind_ == Kind::Lin) return a_ + ((b_ - a_) * t) / steps;
  return std::pow(10.0, log_a_ + ((log_b_ - log_a_) * t) / steps);
}

// ---------------------------------------------------------------------------------------

namespace {

class GridCursor final : public CaseCursor {
 public:
  GridCursor(const std::vector<Axis>& axes, std::uint64_t first)
      : axes_(axes), digits_(axes.size()) {
    for (std::size_t j = axes.size(); j-- > 0;) {
      digits_[j] = first % axes[j].size();
      first /= axes[j].size();
    }
  }

  void take(std::uint64_t count, CaseBatch& batch) override {
    const std::size_t k = axes_.size();
    batch.count = count;
    batch.values.resize(count * k);
    double* v = batch.values.data();
    for (std::uint64_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < k; ++j) *v++ = axes_[j].value(digits_[j]);
      for (std::size_t j = k; j-- > 0;) {
        if (++digits_[j] < axes_[j].size()) break;
        digits_[j] = 0;
      }
    }
  }

  void decode(CaseBatch&) const override {}

 private:
  const std::vector<Axis>& axes_;
  std::vector<std::uint64_t> digits_;
};

}  // namespace

GridCases::GridCases(std::vector<Axis> axes) : axes_(std::move(axes)) {
  for (const Axis& a : axes_) {
    for (const InputField* f : fields_)
      if (f == &a.field())
        throw BadInput("input field " + quoted(f->name) + " is given by more than one --set");
    fields_.push_back(&a.field());
    if (size_ > std::numeric_limits<std::uint64_t>::max() / a.size())
      throw BadInput("the --set options give more than 2^64 cases");
    size_ *= a.size();
  }
}

void CaseCursor::next(double* values) {
  CaseBatch batch;
  take(1, batch);
  decode(batch);
  std::copy(batch.values.begin(), batch.values.end(), values);
}

std::unique_ptr<CaseCursor> GridCases::open(std::uint64_t first) const {
  return std::make_unique<GridCursor>(axes_, first);
}

// ---------------------------------------------------------------------------------------

namespace {

std::ifstream open_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    throw BadInput("cannot open cases file " + quoted(path) + ": " + std::strerror(errno));
  return in;
}

constexpr int kIgnored = -1;     // a result column of a sweep's own table
constexpr int kCaseNumber = -2;  // its CASE column

// A CASE cell: a whole number from 1.
std::optional<std::uint64_t> parse_case_number(std::string_view s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n == 0) return std::nullopt;
  return n;
}

class TableCursor final : public CaseCursor {
 public:
  TableCursor(const std::string& path, const std::vector<int>& roles, std::size_t fields,
              bool numbered, std::uint64_t first)
      : path_(path), roles_(roles), fields_(fields), numbered_(numbered) {
    in_.open(path, std::ios::binary);
    if (!in_.is_open()) fail();
    if (!next_content_line(in_, line_, line_no_)) fail();  // the header
    for (std::uint64_t i = 0; i < first; ++i)
      if (!next_content_line(in_, line_, line_no_)) fail();
  }

  void take(std::uint64_t count, CaseBatch& batch) override {
    batch.count = count;
    batch.text.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!next_content_line(in_, line_, line_no_)) fail();
      batch.text += line_;
      batch.text += '\n';
    }
  }

  void decode(CaseBatch& batch) const override {
    batch.values.resize(batch.count * fields_);
    batch.numbers.resize(numbered_ ? batch.count : 0);
    double* v = batch.values.data();
    std::vector<std::string_view> cells;
    std::string_view text = batch.text;
    for (std::uint64_t i = 0; i < batch.count; ++i) {
      const std::size_t nl = text.find('\n');
      split_cells(text.substr(0, nl), cells);
      text.remove_prefix(nl + 1);
      if (cells.size() != roles_.size()) fail();
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (roles_[c] == kIgnored) continue;
        if (roles_[c] == kCaseNumber) {
          const std::optional<std::uint64_t> n = parse_case_number(cells[c]);
          if (!n) fail();
          batch.numbers[i] = *n;
          continue;
        }
        const std::optional<double> x = parse_number(cells[c]);
        if (!x) fail();
        v[roles_[c]] = *x;
      }
      v += fields_;
    }
  }

 private:
  // The file was checked whole before the sweep began; it has changed since.
  [[noreturn]] void fail() const {
    throw SweepIoError("cases file " + quoted(path_) + " changed or became unreadable during " +
                       "the sweep");
  }

  std::string path_;
  const std::vector<int>& roles_;
  std::size_t fields_;
  bool numbered_;
  std::ifstream in_;
  std::string line_;
  std::uint64_t line_no_ = 0;
};

}  // namespace

TableCases::TableCases(std::string path) : path_(std::move(path)) {
  std::ifstream in = open_table(path_);
  const std::string where = "cases file " + quoted(path_);
  std::string line;
  std::vector<std::string_view> cells;
  std::uint64_t line_no = 0;
  if (!next_content_line(in, line, line_no)) {
    if (in.bad()) throw BadInput("cannot read " + where);
    throw BadInput(where + " is empty: its first line must name the input fields");
  }
  split_cells(line, cells);
  const std::string header_context = where + " line " + std::to_string(line_no) + " (header)";
  std::vector<std::string> names;
  for (std::string_view name : cells) {
    if (name.empty()) throw BadInput(header_context + ": an empty column name");
    for (const std::string& seen : names)
      if (seen == name)
        throw BadInput(header_context + ": column " + quoted(name) + " appears twice");
    names.emplace_back(name);
    if (name == "CASE") {
      roles_.push_back(kCaseNumber);
      numbered_ = true;
    } else if (find_input_field(name) == nullptr && is_result_column(name)) {
      roles_.push_back(kIgnored);
    } else {
      roles_.push_back(static_cast<int>(fields_.size()));
      fields_.push_back(&field_by_name(name, header_context));
    }
  }
  while (next_content_line(in, line, line_no)) {
    split_cells(line, cells);
    const std::string at = where + " line " + std::to_string(line_no);
    if (cells.size() != roles_.size())
      throw BadInput(at + ": " + std::to_string(cells.size()) + " cells, but the header names " +
                     std::to_string(roles_.size()) + " columns");
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (roles_[j] == kIgnored) continue;
      if (roles_[j] == kCaseNumber) {
        if (!parse_case_number(cells[j]))
          throw BadInput(at + ", column CASE: " + quoted(cells[j]) +
                         " is not a case number (a whole number from 1)");
        continue;
      }
      if (!parse_number(cells[j]))
        throw BadInput(at + ", column " + std::string(fields_[roles_[j]]->name) + ": " +
                       quoted(cells[j]) + " is not a number");
    }
    ++rows_;
  }
  if (in.bad()) throw BadInput("cannot read " + where);
}

std::unique_ptr<CaseCursor> TableCases::open(std::uint64_t first) const {
  return std::make_unique<TableCursor>(path_, roles_, fields_.size(), numbered_, first);
}

Block shard_block(std::uint64_t total, std::uint64_t k, std::uint64_t n) {
  const std::uint64_t size = total / n, extra = total % n;
  const std::uint64_t i = k - 1;
  return {i * size + std::min(i, extra), size + (i < extra ? 1 : 0)};
}

}  // namespace dk::sweep
