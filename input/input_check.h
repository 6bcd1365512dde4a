// Reading an input file for its check: every field with the line it was read from, the
// readings that the reader lets through silently but that are most likely mistakes, and
// a failure that names its line, field and text.
//
// The values are those of the program's own reader (input_reader.h): a file that reads
// here reads the same in a run, and one that fails here fails the run.
//
// Warnings found in the text of the lines:
//   - a digit right after the comma that ended the value: "0,25" reads as 0;
//   - a sign and digits right after the number with no E or D: "2000-2100" reads as
//     2000E-2100, that is 0;
//   - a second token that reads as a number right after the value, before any word:
//     "1.5 2.5" (numbers inside a comment that starts with a word are fine);
//   - a null value (a line that starts with a comma or a slash keeps the field's value);
//   - a value with no digit in it (a word, a lone sign or point) on a line the model
//     needs: "Note" reads as NaN, "Infinite" as infinity, "-" as zero;
//   - a number on a line after the last field: a line is missing or doubled above it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/input_fields.h"
#include "core/run_record.h"

namespace dk {

// One field as read.
struct FieldReading {
  const InputField* field;      // its entry in kInputFields (lines 26, 36: empty name)
  int line;                     // the line the value was found on (blank lines skipped)
  std::string text;             // that line, without its line end
  std::string value_text;       // the characters read as the value; empty when null
  std::optional<double> value;  // nullopt: a null value
};

// A warning about one field; `message` says what is wrong and what the reader did.
struct InputWarning {
  int line;           // the line it is about, from 1
  std::string field;  // the field's name; "" for a line after the last field
  std::string text;   // the line
  std::string message;
  bool decimal_comma = false;  // the comma after a number ends it: "1873,15" reads as 1873
};

// A file that is not an input file: the reader's failure, with where it happened.
class InputError : public BadInput {
 public:
  InputError(int line, std::string field, std::string text, std::string reader_message,
             std::string detail);
  int line;                    // the line (the line count + 1 when the file ended early)
  std::string field;           // the field being read
  std::string text;            // that line's text ("" past the end)
  std::string reader_message;  // the reader's own message, as the run reports it
  std::string detail;          // what in the text the reader stopped at
};

struct InputListing {
  std::vector<FieldReading> fields;    // the 37 fields in file order
  std::vector<InputWarning> warnings;  // in line order
  RunRecord record;                    // the record as the first reading leaves it
};

// Reads the file's bytes as the program's first reading does. Throws InputError.
InputListing list_input(std::string_view bytes);

// The warnings of list_input() of a comma that ends a number ("1873,15" on line 8 reads as
// 1873 K): a decimal comma, the one mistake that changes a value without a word from the
// reader, which every entry point that reads an input file reports. Bytes that are no
// input file give none (their reading fails elsewhere, with its own message).
std::vector<InputWarning> decimal_comma_warnings(std::string_view bytes);

// The display name of a field ("(unused)" for lines 26 and 36).
std::string_view field_display_name(const InputField& field);

// A line's text for a message: bytes outside printable ASCII (other than tab) as \xHH.
std::string printable(std::string_view text);

}  // namespace dk
