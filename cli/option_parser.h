// The command lines of dravenkoltar-sweep and dravenkoltar-evolve, read through CLI11.
//
// The grammar is the one every program documents: options "--name VALUE" or
// "--name=VALUE" (the value taken as it is, even when it is empty or starts with a dash),
// flags "--name" (an inline value after a flag is ignored), "-h" for --help, and nothing
// else. Each option's action runs as the option is met, in command-line order, so that an
// action that ends the command line (--help) wins over what follows it and not over what
// comes before it; an argument that is no option, an unknown option or a missing value is
// refused where it stands, with the nearest option name for an unknown one.
//
// CLI11 matches the names, collects the values and keeps the order. It is handed the
// arguments in this canonical form (each option and its value as two words, every other
// word as a positional): CLI11 2.1 reads "-hx" as -h and -x, "--" as the end of the
// options and "--name=" as a name whose value is the next word.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dk::cli {

struct Option {
  std::string name{};   // "--input"
  std::string alias{};  // "-h", or empty
  bool takes_value = false;
  // The value ("" for a flag); may throw BadInput (core/error.h).
  std::function<void(const std::string& value)> apply{};
  // Given a second time, refused with "option --NAME given twice".
  bool once = false;
  // Takes its value and then every following word that does not start with a dash
  // ("--until Mg=0.5 Mg=0.4"), each applied as a value of its own.
  bool several = false;
  // Answers the command line (--help, --version): the reading ends after its action, and
  // what follows it is neither applied nor refused.
  bool answers = false;
};

// --help (with -h), --version and --columns of a tool: each writes its text on standard
// output (a WriteFailure of core/program_exit.h where it cannot) and ends the command line.
// `columns` is called only when --columns is given.
std::vector<Option> answering_options(std::string usage, std::string version,
                                      std::function<std::string()> columns);

// Runs the actions of argv[1 ..] in order. Returns false when an option that answers the
// command line ended it, true when every argument was read. Throws BadInput naming the first
// argument that is no option or has no value.
bool parse_command_line(int argc, const char* const* argv, const std::vector<Option>& options);

// Whether the flag `name` ("--backward") stands among the options of argv[1 ..] as an
// option, not as another option's value, wherever it stands: for an option whose value
// reads differently with the flag, before the actions run.
bool flag_given(int argc, const char* const* argv, const std::vector<Option>& options,
                std::string_view name);

// The same, for a program that also takes operands (dravenkoltar-ablate FILE [HEAVY]):
// each word that is no option and does not start with a dash goes to `operand`, in
// command-line order among the options' actions; "-" and unknown options are refused as
// above.
bool parse_command_line(int argc, const char* const* argv, const std::vector<Option>& options,
                        const std::function<void(const std::string&)>& operand);

}  // namespace dk::cli
