#include "sweep/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/output_file.h"
#include "sweep/rows.h"

namespace dk::sweep {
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
  const std::vector<std::size_t> own_fields = own_columns(cases.fields());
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
      std::vector<double> own(own_fields.size());  // a row's values with their own columns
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
          const std::uint64_t number =
              slot->cases.numbers.empty() ? slot->first + i + 1 : slot->cases.numbers[i];
          if (own.size() == k) {
            append_row(slot->text, number, values, k, rec);
          } else {
            for (std::size_t j = 0; j < own.size(); ++j) own[j] = values[own_fields[j]];
            append_row(slot->text, number, own.data(), own.size(), rec);
          }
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
