// Outputs that would replace an input or each other (cli/file_identity.h): told apart by
// what the files are, not by how they are spelt.
#include "cli/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/error.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using dk::cli::NamedFile;

// The message of the refusal, or "" when the files are accepted.
std::string refusal(const std::vector<NamedFile>& in, const std::vector<NamedFile>& out) {
  try {
    dk::cli::check_distinct_files(in, out);
  } catch (const dk::BadInput& e) {
    return e.what();
  }
  return "";
}

TEST(CliFileIdentity, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  dk::test::TempDir dir;
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  dk::test::write_bytes("in.dat", "x");
  fs::create_directory("sub");
  fs::create_symlink("in.dat", "in-link.dat");
  fs::create_symlink("new.csv", "to-new.csv");  // a link to a file still to be made
  const NamedFile input{"the input file", "in.dat"};
  const struct {
    std::vector<NamedFile> outputs;
    std::string message;
  } cases[] = {
      {{{"--output", "out.csv"}, {"--profiles", "p.csv"}}, ""},
      {{{"--output", "in.dat"}},
       "--output 'in.dat' is the input file 'in.dat': an output never replaces an input"},
      {{{"--output", "./sub/../in.dat"}},
       "--output './sub/../in.dat' is the input file 'in.dat': an output never replaces an input"},
      {{{"--output", "in-link.dat"}},
       "--output 'in-link.dat' is the input file 'in.dat': an output never replaces an input"},
      {{{"--output", "new.csv"}, {"--profiles", "./new.csv"}},
       "--output 'new.csv' and --profiles './new.csv' are the same file"},
      {{{"--output", "new.csv"}, {"--profiles", "to-new.csv"}},
       "--output 'new.csv' and --profiles 'to-new.csv' are the same file"},
      {{{"--output", dir.path().string() + "/sub/x.csv"}, {"--profiles", "sub/x.csv"}},
       "--output '" + dir.path().string() +
           "/sub/x.csv' and --profiles 'sub/x.csv' are the same "
           "file"},
      // What two names may share: a device, and an output not given.
      {{{"--output", "/dev/null"}, {"--profiles", "/dev/null"}}, ""},
      {{{"--output", std::nullopt}, {"--profiles", "in-x.csv"}}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal({input, {"the path file", std::nullopt}}, c.outputs), c.message)
        << (c.outputs[0].path ? *c.outputs[0].path : "");
  }
  fs::current_path(cwd);
}

}  // namespace
