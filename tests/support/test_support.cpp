#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dk::test {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string> split_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    cells.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return cells;
    start = comma + 1;
  }
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// ---------------------------------------------------------------------------------------

#define DK_FIELD(n, NAME) \
  FileField { n, #NAME, &RunRecord::NAME }
const std::array<FileField, 37> kFileFields = {
    DK_FIELD(1, RADIUS),      DK_FIELD(2, WTMGO),         DK_FIELD(3, WTSIO2),
    DK_FIELD(4, WTFEO),       DK_FIELD(5, WTNA2O),        DK_FIELD(6, WTCAO),
    DK_FIELD(7, WTAL2O3),     DK_FIELD(8, TEMP),          DK_FIELD(9, PTOTAL),
    DK_FIELD(10, PH2),        DK_FIELD(11, GAMMAMG),      DK_FIELD(12, GAMMASIO),
    DK_FIELD(13, GAMMACA),    DK_FIELD(14, GAMMAAL),      DK_FIELD(15, ACTMGO),
    DK_FIELD(16, ALPHAMG),    DK_FIELD(17, ALPHASI),      DK_FIELD(18, ALPHAFE),
    DK_FIELD(19, MULTCA),     DK_FIELD(20, MULTAL),       DK_FIELD(21, MULTALO),
    DK_FIELD(22, MULTAL3),    DK_FIELD(23, BETAMG),       DK_FIELD(24, BETASI),
    DK_FIELD(25, BETAFE),     FileField{26, "", nullptr}, DK_FIELD(27, MASSMG),
    DK_FIELD(28, MASSSIO),    DK_FIELD(29, MASSFE),       DK_FIELD(30, MASSNA),
    DK_FIELD(31, MASSCA),     DK_FIELD(32, MASSAL),       DK_FIELD(33, MASSALO),
    DK_FIELD(34, MASSAL3),    DK_FIELD(35, MASSGAS),      FileField{36, "", nullptr},
    DK_FIELD(37, NUSSELTMULT)};
#undef DK_FIELD

// ---------------------------------------------------------------------------------------

fs::path source_path(const std::string& relative) { return fs::path(DK_SOURCE_DIR) / relative; }

std::string source_file(const std::string& relative) {
  const fs::path path = source_path(relative);
  std::ifstream in(path, std::ios::binary);
  if (!fs::is_regular_file(path) || !in)
    throw std::runtime_error("test data missing from the source tree: " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string reference(const std::string& run, const std::string& file) {
  return source_file("tests/reference/" + run + "/" + file);
}

std::string example_input() { return source_file("examples/evap_input.dat"); }

std::string with_fields(const std::string& bytes,
                        const std::vector<std::pair<int, std::string>>& edits) {
  std::vector<std::string> lines = split_lines(bytes);
  for (const auto& [k, value] : edits) lines.at(static_cast<std::size_t>(k - 1)) = value;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// ---------------------------------------------------------------------------------------

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "dk-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// ---------------------------------------------------------------------------------------

std::optional<User> unprivileged_user() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* pw = getpwnam("nobody");
  if (pw == nullptr || pw->pw_uid == 0)
    throw std::runtime_error("running as root, and there is no user 'nobody' to run as");
  return User{pw->pw_uid, pw->pw_gid};
}

void give_to(const fs::path& path, const User& user) {
  auto chown_one = [&](const fs::path& p) {
    if (lchown(p.c_str(), user.uid, user.gid) != 0)
      throw std::runtime_error("cannot give " + p.string() + " to the unprivileged user");
  };
  chown_one(path);
  if (fs::is_directory(fs::symlink_status(path)))
    for (const auto& e : fs::recursive_directory_iterator(path)) chown_one(e.path());
}

fs::path program_copy_for(const User& user, const std::string& program, const fs::path& dir) {
  const fs::path copy = dir / fs::path(program).filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  give_to(copy, user);
  return copy;
}

// In the child: the user's identity for good (supplementary groups, group, user), checked
// by trying to take root back.
static bool drop_to(const User& user) {
  if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) return false;
  return getuid() == user.uid && geteuid() == user.uid && getgid() == user.gid &&
         getegid() == user.gid && setuid(0) != 0;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const fs::path& out, const fs::path& err, const Launch& launch) {
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  // A pipe whose read end is closed before the child starts: its first write to standard
  // output fails with EPIPE (and raises SIGPIPE), however little it writes.
  int pipe_fds[2] = {-1, -1};
  if (launch.stdout_closed_pipe) {
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    close(pipe_fds[0]);
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The signals that end a run start with their default actions and unblocked: the
    // programs leave a signal that they inherit ignored as it is (a background job of a
    // script, for one, starts with SIGINT ignored).
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
      signal(sig, SIG_DFL);
      sigaddset(&ending, sig);
    }
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    if (launch.user && !drop_to(*launch.user)) _exit(124);
    umask(launch.umask);
    if (launch.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(launch.file_size_limit),
                         static_cast<rlim_t>(launch.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int o = launch.stdout_closed_pipe ? pipe_fds[1]
                  : launch.stdout_device != nullptr
                      ? open(launch.stdout_device, O_WRONLY)
                      : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
        chdir(cwd.c_str()) != 0)
      _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (launch.stdout_closed_pipe) close(pipe_fds[1]);
  return pid;
}

int wait_for(pid_t pid) {
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -WTERMSIG(ws);
}

Outcome run_in(const std::string& program, const std::vector<std::string>& args,
               const fs::path& work, const fs::path& capture, const Launch& launch) {
  const pid_t pid = spawn(program, args, work, capture / "stdout", capture / "stderr", launch);
  Outcome o;
  o.status = wait_for(pid);
  if (launch.stdout_device == nullptr && !launch.stdout_closed_pipe)
    o.out = read_bytes(capture / "stdout");
  o.err = read_bytes(capture / "stderr");
  return o;
}

}  // namespace dk::test
