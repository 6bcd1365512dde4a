// docs/sweep.md shows the job scripts that the sweep_examples tests run: each file of
// examples/ that it names must appear there whole, character for character, as one fenced
// block, so that what a user copies from the page is what was tested.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(SweepDocs, QuotesEachExampleScriptWhole) {
  const fs::path source(DK_SOURCE_DIR);
  const std::string docs = dk::test::read_bytes(source / "docs/sweep.md");
  ASSERT_FALSE(docs.empty()) << "docs/sweep.md is missing";
  for (const char* name : {"sweep.sbatch", "sweep-concat.sh", "sweep-parallel.sh"}) {
    SCOPED_TRACE(name);
    const std::string script = dk::test::read_bytes(source / "examples" / name);
    ASSERT_FALSE(script.empty()) << "examples/" << name << " is missing";
    ASSERT_EQ(script.back(), '\n');
    // The block is introduced by the file's name, so that the page says which file it is.
    const std::string block =
        "`examples/" + std::string(name) + "`:\n\n```bash\n" + script + "```\n";
    EXPECT_NE(docs.find(block), std::string::npos)
        << "docs/sweep.md does not quote examples/" << name << " exactly";
  }
}

}  // namespace
