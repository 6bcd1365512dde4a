#include "sweep/sweep.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "driver/input_reader.h"
#include "driver/run.h"
#include "driver/stdout_console.h"
#include "report/result_report.h"

namespace dk::sweep {
namespace {

// The second reading of a case: the base file's lines put back what they hold (its null
// lines keep what the record has, as in the program), then the case's own lines.
class CaseSecondReading final : public SecondReading {
 public:
  CaseSecondReading(const std::vector<CaseEvaluator::Restore>& restore,
                    const std::vector<const InputField*>& fields, const double* values)
      : restore_(restore), fields_(fields), values_(values) {}

  bool reread(RunRecord& rec) override {
    for (const CaseEvaluator::Restore& r : restore_) rec.*r.member = r.value;
    for (std::size_t j = 0; j < fields_.size(); ++j) rec.*fields_[j]->member = values_[j];
    return true;
  }

 private:
  const std::vector<CaseEvaluator::Restore>& restore_;
  const std::vector<const InputField*>& fields_;
  const double* values_;
};

}  // namespace

CaseEvaluator::CaseEvaluator(std::string_view base, std::vector<const InputField*> fields)
    : fields_(std::move(fields)) {
  read_input_fields(base, first_, nullptr);
  // What the reading does to a record is, field by field, either "store this value" or,
  // for a null value, "keep what is there". Reading the bytes into two records that
  // differ in every input field tells the two apart: a stored value has the same bits in
  // both. Replaying that is the second reading itself, without parsing 37 numbers again
  // for every case (which costs about as much as the six model evaluations).
  RunRecord ones, twos;
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    ones.*f.member = 1.0;
    twos.*f.member = 2.0;
  }
  read_input_fields(base, ones, nullptr);
  read_input_fields(base, twos, nullptr);
  for (const InputField& f : kInputFields) {
    if (f.member == nullptr) continue;
    if (std::bit_cast<std::uint64_t>(ones.*f.member) == std::bit_cast<std::uint64_t>(twos.*f.member))
      restore_.push_back({f.member, ones.*f.member});
  }
}

void CaseEvaluator::evaluate(const double* values, RunRecord& rec) const {
  rec = first_;
  for (std::size_t j = 0; j < fields_.size(); ++j) rec.*fields_[j]->member = values[j];
  CaseSecondReading second(restore_, fields_, values);
  compute_run(rec, nullptr, second);
}

const std::vector<Column>& result_columns() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> c;
    for (const ReportLine& line : kReportLayout)
      if (line.kind != FieldKind::None) c.push_back({line.name, line.quantity});
    c.push_back({"ALPHAACTO", &RunRecord::ALPHAACTO});
    c.push_back({"FACTORMG24", &RunRecord::FACTORMG24});
    c.push_back({"FACTORSI28", &RunRecord::FACTORSI28});
    c.push_back({"FACTORFE54", &RunRecord::FACTORFE54});
    return c;
  }();
  return columns;
}

void append_header(std::string& out, const std::vector<const InputField*>& fields) {
  out += "CASE";
  for (const InputField* f : fields) {
    out += ',';
    out += f->name;
  }
  for (const Column& c : result_columns()) {
    out += ',';
    out += c.name;
  }
  out += '\n';
}

void append_row(std::string& out, std::uint64_t case_number, const double* values,
                std::size_t nvalues, const RunRecord& rec) {
  // The longest shortest-round-trip double is 24 characters (-2.2250738585072014e-308),
  // the longest case number 20; each value takes at most that and a comma.
  const std::vector<Column>& columns = result_columns();
  const std::size_t start = out.size();
  out.resize(start + 21 + (nvalues + columns.size()) * 25 + 1);
  char* p = out.data() + start;
  char* const end = out.data() + out.size();
  p = std::to_chars(p, end, case_number).ptr;
  for (std::size_t j = 0; j < nvalues; ++j) {
    *p++ = ',';
    p = std::to_chars(p, end, values[j]).ptr;
  }
  for (const Column& c : columns) {
    *p++ = ',';
    p = std::to_chars(p, end, c.quantity.get(rec)).ptr;
  }
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

Block shard_block(std::uint64_t total, std::uint64_t k, std::uint64_t n) {
  const std::uint64_t size = total / n, extra = total % n;
  const std::uint64_t i = k - 1;
  return {i * size + std::min(i, extra), size + (i < extra ? 1 : 0)};
}

// ---------------------------------------------------------------------------------------
// Sinks.

void FdSink::write(std::string_view bytes) {
  if (const int err = write_all(fd_, bytes.data(), bytes.size()); err != 0)
    throw SweepIoError("cannot write " + name_ + ": " + std::strerror(err));
}

namespace {

// The temporary file of the running --output sink, for the signal handler. Only
// async-signal-safe calls are made there: unlink, sigaction, raise.
char g_temp_path[PATH_MAX + 32];
volatile std::sig_atomic_t g_temp_set = 0;

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_set) ::unlink(g_temp_path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void install_cleanup_handlers() {
  struct sigaction sa {};
  sa.sa_handler = remove_temp_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

std::string io_text(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " '" + path + "': " + std::strerror(err);
}

}  // namespace

AtomicFileSink::AtomicFileSink(std::string path) : path_(std::move(path)) {
  // Beside the final name, so that the rename stays within one file system.
  temp_ = path_ + ".tmp-XXXXXX";
  if (temp_.size() >= sizeof g_temp_path) throw SweepIoError("output path too long: " + path_);
  std::vector<char> name(temp_.begin(), temp_.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) throw SweepIoError(io_text("create a temporary file for", path_, errno));
  temp_ = name.data();
  std::memcpy(g_temp_path, temp_.c_str(), temp_.size() + 1);
  g_temp_set = 1;
  install_cleanup_handlers();
  // mkstemp gives 0600; the table is an ordinary result file, 0664 before the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0664 & ~mask) != 0)
    throw SweepIoError(io_text("set the mode of", temp_, errno));
}

AtomicFileSink::~AtomicFileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
  g_temp_set = 0;
}

void AtomicFileSink::write(std::string_view bytes) {
  if (const int err = write_all(fd_, bytes.data(), bytes.size()); err != 0)
    throw SweepIoError(io_text("write", temp_, err));
}

void AtomicFileSink::commit() {
  // On disk before it gets its name, so that a crash never shows a short table there.
  if (::fsync(fd_) != 0 && errno != EINVAL) throw SweepIoError(io_text("write", temp_, errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw SweepIoError(io_text("close", temp_, errno));
  if (::rename(temp_.c_str(), path_.c_str()) != 0)
    throw SweepIoError("cannot rename '" + temp_ + "' to '" + path_ + "': " + std::strerror(errno));
  committed_ = true;
  g_temp_set = 0;
}

// ---------------------------------------------------------------------------------------
// Progress on a terminal.

namespace {

class Progress {
 public:
  Progress(std::uint64_t total, bool enabled) : total_(total), enabled_(enabled) {}

  void update(std::uint64_t done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;  // ten refreshes a second
    last_ = now;
    show(done, false);
  }

  void finish(std::uint64_t done) {
    if (enabled_) show(done, true);
  }

 private:
  using Clock = std::chrono::steady_clock;

  void show(std::uint64_t done, bool final) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char left[32] = "--:--:--";
    if (rate > 0) {
      const auto s = static_cast<unsigned long long>(static_cast<double>(total_ - done) / rate);
      std::snprintf(left, sizeof left, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    }
    char text[160];
    const int n = std::snprintf(text, sizeof text, "\r%llu of %llu cases, %.0f cases/s, %s left\x1b[K%s",
                                static_cast<unsigned long long>(done),
                                static_cast<unsigned long long>(total_), rate, left,
                                final ? "\n" : "");
    if (n > 0) (void)write_all(2, text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
  }

  std::uint64_t total_;
  bool enabled_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;  // the first display after a tenth of a second
};

// A block's rows (some 30 kB) stay in the worker's cache while it formats them; larger
// blocks measurably slow the formatting. Eight blocks a job in flight absorb the spread of
// the cases' costs (the model takes half as long again near 1500 K as near 2000 K).
constexpr std::uint64_t kCasesPerBlock = 16;
constexpr std::size_t kBlocksPerJob = 8;

}  // namespace

void run_sweep(const CaseSet& cases, const CaseEvaluator& evaluator,
               const SweepSettings& settings, TableSink& sink) {
  const std::size_t k = cases.fields().size();
  const std::uint64_t count = settings.block.count;
  std::string header;
  if (settings.header) append_header(header, cases.fields());
  Progress progress(count, settings.progress);

  const std::uint64_t nblocks = (count + kCasesPerBlock - 1) / kCasesPerBlock;
  if (nblocks == 0) {
    if (!header.empty()) sink.write(header);
    progress.finish(0);
    return;
  }
  const unsigned jobs =
      static_cast<unsigned>(std::min<std::uint64_t>(std::max(1u, settings.jobs), nblocks));
  const std::size_t window =
      static_cast<std::size_t>(std::min<std::uint64_t>(nblocks, kBlocksPerJob * jobs));

  struct Slot {
    CaseBatch cases;
    std::string text;
    std::uint64_t first = 0, count = 0;
    bool ready = false;
  };
  std::vector<Slot> slots(window);
  std::mutex m;
  std::condition_variable space;  // a slot became free, or the sweep stops
  std::uint64_t next_claim = 0;   // the next block to evaluate
  std::uint64_t next_write = 0;   // the next block to write; slot next_write % window
  bool writing = false;           // a worker is writing blocks out
  bool stop = false;
  std::exception_ptr error;
  std::uint64_t done = 0;         // cases written (read and written by the writing worker)
  std::unique_ptr<CaseCursor> cursor = cases.open(settings.block.first);

  auto fail = [&](std::exception_ptr e) {
    {
      std::lock_guard lk(m);
      if (!error) error = e;
      stop = true;
    }
    space.notify_all();
  };

  // Every worker evaluates blocks; the one that finishes the next block to be written,
  // when no other is writing, writes it and every block after it that is ready. So the
  // rows leave in case order without a writer thread to wake for every block.
  auto worker = [&] {
    try {
      RunRecord rec;
      std::string spare;  // the buffer given back to a slot whose text this worker writes
      for (;;) {
        Slot* slot;
        {
          std::unique_lock lk(m);
          space.wait(lk, [&] {
            return stop || next_claim >= nblocks || next_claim < next_write + window;
          });
          if (stop || next_claim >= nblocks) {
            lk.unlock();
            space.notify_all();  // the others may be waiting for a block that will not come
            return;
          }
          const std::uint64_t seq = next_claim++;
          slot = &slots[seq % window];
          slot->first = settings.block.first + seq * kCasesPerBlock;
          slot->count = std::min(kCasesPerBlock, count - seq * kCasesPerBlock);
          // Cases come from the cursor in order, so they are taken under the lock.
          cursor->take(slot->count, slot->cases);
        }
        cursor->decode(slot->cases);
        slot->text.clear();
        for (std::uint64_t i = 0; i < slot->count; ++i) {
          const double* values = slot->cases.values.data() + i * k;
          evaluator.evaluate(values, rec);
          append_row(slot->text, slot->first + i + 1, values, k, rec);
        }

        std::unique_lock lk(m);
        slot->ready = true;
        if (writing) continue;
        writing = true;
        while (!stop && slots[next_write % window].ready) {
          Slot& next = slots[next_write % window];
          std::swap(spare, next.text);
          next.ready = false;
          done += next.count;
          ++next_write;
          lk.unlock();
          space.notify_one();
          if (!header.empty()) {
            sink.write(header);
            header.clear();
          }
          sink.write(spare);
          progress.update(done);
          lk.lock();
        }
        writing = false;
      }
    } catch (...) {
      fail(std::current_exception());
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(jobs);
  try {
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);
  } catch (...) {
    fail(std::current_exception());
  }
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
  progress.finish(done);
}

}  // namespace dk::sweep
