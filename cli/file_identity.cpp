#include "cli/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "core/command_line.h"
#include "core/error.h"
#include "core/output_file.h"

namespace dk::cli {
namespace {

// What a file is, for comparison; `clashes` is false for what two names may share
// (devices, FIFOs, directories: their own failures come later).
struct Identity {
  bool exists = false;
  bool clashes = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path resolved;
};

// A path that names no existing file, its links resolved: a link that points nowhere yet
// stands for its target, which writing it would make (at most 40 links, as the kernel).
std::filesystem::path resolved_path(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p = fs::absolute(link_target(path), ec);
  if (ec) return {};
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? fs::path() : r;
}

Identity identity_of(const std::string& path) {
  Identity id;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.clashes = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  id.resolved = resolved_path(path);
  id.clashes = !id.resolved.empty();
  return id;
}

bool same(const Identity& a, const Identity& b) {
  if (!a.clashes || !b.clashes || a.exists != b.exists) return false;
  return a.exists ? a.device == b.device && a.inode == b.inode : a.resolved == b.resolved;
}

}  // namespace

void check_distinct_files(const std::vector<NamedFile>& inputs,
                          const std::vector<NamedFile>& outputs) {
  std::vector<Identity> out_ids;
  for (const NamedFile& o : outputs) out_ids.push_back(o.path ? identity_of(*o.path) : Identity{});
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i].path) continue;
    for (std::size_t j = 0; j < i; ++j)
      if (outputs[j].path && same(out_ids[j], out_ids[i]))
        throw BadInput(outputs[j].what + " " + quoted_text(*outputs[j].path) + " and " +
                       outputs[i].what + " " + quoted_text(*outputs[i].path) +
                       " are the same file");
    for (const NamedFile& in : inputs)
      if (in.path && same(identity_of(*in.path), out_ids[i]))
        throw BadInput(outputs[i].what + " " + quoted_text(*outputs[i].path) + " is " + in.what +
                       " " + quoted_text(*in.path) + ": an output never replaces an input");
  }
}

}  // namespace dk::cli
