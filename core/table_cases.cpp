#include "core/table_cases.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/command_line.h"
#include "core/field_names.h"
#include "core/number_text.h"
#include "core/program_exit.h"

namespace dk {
namespace {

void split_cells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(csv_cell(line.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

// The longest line a cases file may hold, before its line feed: far above any real one, it
// stops an endless source such as /dev/zero.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

enum class Line { Read, End, TooLong };

// One line without its line feed, at most kMaxLine bytes of it. A read that fails sets
// the stream's badbit and ends the file, as std::getline does.
Line bounded_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  try {
    for (;;) {
      const int c = buf->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        in.setstate(std::ios::eofbit);
        return line.empty() ? Line::End : Line::Read;
      }
      if (c == '\n') return Line::Read;
      if (line.size() == kMaxLine) return Line::TooLong;
      line.push_back(static_cast<char>(c));
    }
  } catch (const std::ios_base::failure&) {
    in.setstate(std::ios::badbit);
    return Line::End;
  }
}

// The next line that holds more than blanks, without its carriage returns, and the first
// without a UTF-8 byte-order mark (spreadsheets write one before the header). `line_no`
// counts every line read, the one too long included.
Line next_content_line(std::istream& in, std::string& line, std::uint64_t& line_no) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  for (;;) {
    const Line got = bounded_line(in, line);
    if (got == Line::End) return got;
    ++line_no;
    if (got == Line::TooLong) return got;
    if (line_no == 1 && std::string_view(line).starts_with(kByteOrderMark))
      line.erase(0, kByteOrderMark.size());
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trim_blanks(line).empty()) return Line::Read;
  }
}

// The next line, or BadInput for one that is too long.
bool next_case_line(std::istream& in, std::string& line, std::uint64_t& line_no,
                    const std::string& where) {
  const Line got = next_content_line(in, line, line_no);
  if (got == Line::TooLong)
    throw BadInput(where + " line " + std::to_string(line_no) + ": longer than " +
                   std::to_string(kMaxLine) + " bytes (1 MiB)");
  return got == Line::Read;
}

}  // namespace

// ---------------------------------------------------------------------------------------

namespace {

std::ifstream open_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    throw BadInput("cannot open cases file " + quoted_text(path) + ": " + std::strerror(errno));
  return in;
}

constexpr int kIgnored = -1;     // a column that is neither an input field nor CASE
constexpr int kCaseNumber = -2;  // its CASE column

// A CASE cell: a whole number (core/number_text.h) from 1.
std::optional<std::uint64_t> parse_case_number(std::string_view s) {
  const std::optional<std::uint64_t> n = whole_number(s);
  if (!n || *n == 0) return std::nullopt;
  return n;
}

class TableCursor final : public CaseCursor {
 public:
  TableCursor(const std::string& path, const std::string& during, const std::vector<int>& roles,
              std::size_t fields, bool numbered, std::uint64_t first)
      : path_(path), during_(during), roles_(roles), fields_(fields), numbered_(numbered) {
    in_.open(path, std::ios::binary);
    if (!in_.is_open()) fail();
    if (next_content_line(in_, line_, line_no_) != Line::Read) fail();  // the header
    for (std::uint64_t i = 0; i < first; ++i)
      if (next_content_line(in_, line_, line_no_) != Line::Read) fail();
  }

  void take(std::uint64_t count, CaseBatch& batch) override {
    batch.count = count;
    batch.text.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      if (next_content_line(in_, line_, line_no_) != Line::Read) fail();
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
        const std::optional<double> x = field_value_number(cells[c]);
        if (!x) fail();
        v[roles_[c]] = *x;
      }
      v += fields_;
    }
  }

 private:
  // The file was checked whole before the sweep began; it has changed since.
  [[noreturn]] void fail() const {
    throw WriteFailure("cases file " + quoted_text(path_) +
                       " changed or became unreadable during " + during_);
  }

  std::string path_;
  const std::string& during_;
  const std::vector<int>& roles_;
  std::size_t fields_;
  bool numbered_;
  std::ifstream in_;
  std::string line_;
  std::uint64_t line_no_ = 0;
};

}  // namespace

TableCases::TableCases(std::string path, const std::function<bool(std::string_view)>& ignored,
                       std::string during)
    : path_(std::move(path)), during_(std::move(during)) {
  std::ifstream in = open_table(path_);
  const std::string where = "cases file " + quoted_text(path_);
  std::string line;
  std::vector<std::string_view> cells;
  std::uint64_t line_no = 0;
  if (!next_case_line(in, line, line_no, where)) {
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
        throw BadInput(header_context + ": column " + quoted_text(name) + " appears twice");
    names.emplace_back(name);
    if (name == "CASE") {
      roles_.push_back(kCaseNumber);
      numbered_ = true;
    } else if (find_input_field(name) == nullptr && ignored(name)) {
      roles_.push_back(kIgnored);
    } else {
      roles_.push_back(static_cast<int>(fields_.size()));
      fields_.push_back(&field_by_name(name, header_context));
    }
  }
  while (next_case_line(in, line, line_no, where)) {
    split_cells(line, cells);
    const std::string at = where + " line " + std::to_string(line_no);
    if (cells.size() != roles_.size())
      throw BadInput(at + ": " + std::to_string(cells.size()) + " cells, but the header names " +
                     std::to_string(roles_.size()) + " columns");
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (roles_[j] == kIgnored) continue;
      if (roles_[j] == kCaseNumber) {
        if (!parse_case_number(cells[j]))
          throw BadInput(at + ", column CASE: " + quoted_text(cells[j]) +
                         " is not a case number (a whole number from 1)");
        continue;
      }
      if (!field_value_number(cells[j]))
        throw BadInput(at + ", column " + std::string(fields_[roles_[j]]->name) + ": " +
                       quoted_text(cells[j]) + " is not a number");
    }
    ++rows_;
  }
  if (in.bad()) throw BadInput("cannot read " + where);
}

std::unique_ptr<CaseCursor> TableCases::open(std::uint64_t first) const {
  return std::make_unique<TableCursor>(path_, during_, roles_, fields_.size(), numbered_, first);
}

}  // namespace dk
