#include "cli/option_parser.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/command_line.h"
#include "core/output_file.h"
#include "core/program_exit.h"

namespace dk::cli {
namespace {

// A word that is no option reaches CLI11 as a positional that names its place in argv:
// a control character first, which no option name or value of CLI11's starts with.
constexpr char kPlace = '\x01';

const Option* find(std::string_view name, const std::vector<Option>& options) {
  for (const Option& o : options)
    if (o.name == name || (!o.alias.empty() && o.alias == name)) return &o;
  return nullptr;
}

// The name under which an operand reaches CLI11. No word of the command line reaches it
// as this name: only the programs' own option names and the place markers do.
constexpr const char* kOperand = "--operand";

// The canonical words for CLI11 (see the header); with operands, each word that is no
// option and starts with no dash as the value of kOperand. `names` marks the words that
// are an option's name (not a value, an operand or a place).
struct CanonicalWords {
  std::vector<std::string> words;
  std::vector<bool> names;
  void add(std::string word, bool name) {
    words.push_back(std::move(word));
    names.push_back(name);
  }
};

CanonicalWords canonical_words(int argc, const char* const* argv,
                               const std::vector<Option>& options, bool operands) {
  CanonicalWords c;
  for (int i = 1; i < argc; ++i) {
    const OptionText text = split_option(argv[i]);
    const Option* o = find(text.name, options);
    if (o == nullptr && operands && !std::string_view(argv[i]).starts_with("-")) {
      c.add(kOperand, true);
      c.add(argv[i], false);
      continue;
    }
    if (o == nullptr) {
      c.add(kPlace + std::to_string(i), false);
      continue;
    }
    c.add(o->name, true);
    if (!o->takes_value) continue;
    if (text.value)
      c.add(std::string(*text.value), false);
    else if (i + 1 < argc)
      c.add(argv[++i], false);
    else
      continue;
    // The further values of an option that takes several, each as the option again.
    // A word that starts with a dash is an option's (or an unknown option, refused as one).
    while (o->several && i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("-")) {
      c.add(o->name, true);
      c.add(argv[++i], false);
    }
  }
  return c;
}

BadInput unknown_argument(const std::string& word, const char* const* argv,
                          const std::vector<Option>& options) {
  const std::string arg = argv[std::stoi(word.substr(1))];
  std::string message = "unknown argument " + quoted_text(arg) + " (see --help)";
  if (arg.starts_with("--")) {
    // The names without their dashes, which every name shares.
    std::vector<std::string_view> names;
    for (const Option& o : options) names.push_back(std::string_view(o.name).substr(2));
    std::string hint = did_you_mean(split_option(arg).name.substr(2), names);
    if (!hint.empty()) hint.insert(hint.find("mean ") + 5, "--");
    if (!hint.empty()) message = "unknown argument " + quoted_text(arg) + hint + " (see --help)";
  }
  return BadInput(message);
}

// The text on standard output, all of it or a WriteFailure.
void answer(const std::string& text) {
  if (const int err = write_all(1, text.data(), text.size()); err != 0)
    throw WriteFailure(std::string("cannot write standard output: ") + std::strerror(err));
}

}  // namespace

std::vector<Option> answering_options(std::string usage, std::string version,
                                      std::function<std::string()> columns) {
  return {
      {.name = "--help",
       .alias = "-h",
       .takes_value = false,
       .apply = [usage = std::move(usage)](const std::string&) { answer(usage); },
       .answers = true},
      {.name = "--version",
       .takes_value = false,
       .apply = [version = std::move(version)](const std::string&) { answer(version); },
       .answers = true},
      {.name = "--columns",
       .takes_value = false,
       .apply = [columns = std::move(columns)](const std::string&) { answer(columns()); },
       .answers = true},
  };
}

bool parse_command_line(int argc, const char* const* argv, const std::vector<Option>& options) {
  return parse_command_line(argc, argv, options, {});
}

bool flag_given(int argc, const char* const* argv, const std::vector<Option>& options,
                std::string_view name) {
  const CanonicalWords c = canonical_words(argc, argv, options, false);
  for (std::size_t i = 0; i < c.words.size(); ++i)
    if (c.names[i] && c.words[i] == name) return true;
  return false;
}

bool parse_command_line(int argc, const char* const* argv, const std::vector<Option>& options,
                        const std::function<void(const std::string&)>& operand) {
  CLI::App app;
  app.set_help_flag();
  app.allow_extras();
  // Once an answering option has run, the words after it are neither applied nor refused.
  bool answered = false;
  // Before each action: an earlier word that was no option is refused where it stood.
  auto refuse_earlier = [&] {
    if (!app.remaining().empty()) throw unknown_argument(app.remaining().front(), argv, options);
  };
  std::vector<int> given(options.size(), 0);
  for (std::size_t k = 0; k < options.size(); ++k) {
    const Option& o = options[k];
    CLI::Option* added = nullptr;
    if (o.takes_value) {
      added = app.add_option_function<std::string>(o.name, [&, k](const std::string& value) {
        if (answered) return;
        refuse_earlier();
        if (o.once && given[k]++ > 0) throw BadInput("option " + o.name + " given twice");
        o.apply(value);
        answered = o.answers;
      });
      added->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    } else {
      added = app.add_flag_callback(o.name, [&] {
        if (answered) return;
        refuse_earlier();
        o.apply("");
        answered = o.answers;
      });
    }
    added->trigger_on_parse();
  }
  if (operand) {
    CLI::Option* added = app.add_option_function<std::string>(kOperand, [&](const std::string& v) {
      if (answered) return;
      refuse_earlier();
      operand(v);
    });
    added->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    added->trigger_on_parse();
  }
  std::vector<std::string> words = canonical_words(argc, argv, options, bool(operand)).words;
  std::reverse(words.begin(), words.end());  // CLI11 takes its words from the back
  try {
    app.parse(words);
  } catch (const CLI::ParseError&) {
    // The only one the canonical words can give: an option at the end without its value.
    if (answered) return false;
    refuse_earlier();
    for (int i = argc - 1; i > 0; --i)
      if (const Option* o = find(argv[i], options); o != nullptr && o->takes_value)
        throw BadInput("option " + o->name + " needs a value");
    throw BadInput("the command line cannot be read");
  }
  if (answered) return false;
  refuse_earlier();
  return true;
}

}  // namespace dk::cli
