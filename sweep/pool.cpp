#include "sweep/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/block_scheduler.h"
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
    const int n =
        std::snprintf(text, sizeof text, "\r%llu of %llu cases, %.0f cases/s, %s left\x1b[K%s",
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total_), rate, left, final ? "\n" : "");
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

namespace {

// The blocks of one sweep between the cursor and the sink. Blocks are claimed in order
// (core/block_scheduler.h); each takes its cases from the cursor in that order, waits for
// room in a window of slots, is evaluated, and is written in order by whichever worker
// finds the next block to be written ready while no other is writing. So the rows leave
// in case order without a writer thread to wake for every block, and the memory does not
// grow with the number of cases.
class OrderedBlocks {
 public:
  OrderedBlocks(const CaseSet& cases, const CaseEvaluator& evaluator, const SweepSettings& settings,
                TableSink& sink, std::string header, std::size_t window)
      : evaluator_(evaluator),
        settings_(settings),
        sink_(sink),
        as_values_(sink.takes_values()),
        header_(as_values_ ? std::string() : std::move(header)),
        progress_(settings.block.count, settings.progress),
        k_(cases.fields().size()),
        own_fields_(own_columns(cases.fields())),
        row_length_(1 + own_fields_.size() + result_columns().size()),
        slots_(window),
        cursor_(cases.open(settings.block.first)) {}

  void work(std::uint64_t seq, std::uint64_t first, std::uint64_t count) {
    try {
      Slot* slot = take(seq, first, count);
      if (slot == nullptr) return;  // another block failed: the sweep is over
      evaluate(*slot);
      write_ready(*slot);
    } catch (...) {
      {
        std::lock_guard lk(m_);
        stop_ = true;
      }
      turn_.notify_all();  // the others may be waiting for a turn that will not come
      throw;
    }
  }

  void finish() { progress_.finish(done_); }

 private:
  struct Slot {
    CaseBatch cases;
    std::string text;
    std::vector<double> values;  // the rows as numbers, for a sink that takes them
    std::uint64_t first = 0, count = 0;
    bool ready = false;
  };

  // Block seq's cases, taken in case order once its slot is free; nullptr once the sweep
  // stops.
  Slot* take(std::uint64_t seq, std::uint64_t first, std::uint64_t count) {
    std::unique_lock lk(m_);
    turn_.wait(lk,
               [&] { return stop_ || (seq == next_take_ && seq < next_write_ + slots_.size()); });
    if (stop_) return nullptr;
    Slot& slot = slots_[seq % slots_.size()];
    slot.first = settings_.block.first + first;
    slot.count = count;
    cursor_->take(count, slot.cases);
    ++next_take_;
    lk.unlock();
    turn_.notify_all();
    return &slot;
  }

  void evaluate(Slot& slot) {
    cursor_->decode(slot.cases);
    slot.text.clear();
    if (as_values_) slot.values.resize(slot.count * row_length_);
    std::vector<double>& own = own_values();  // a row's values with their own columns
    for (std::uint64_t i = 0; i < slot.count; ++i) {
      const double* values = slot.cases.values.data() + i * k_;
      evaluator_.evaluate(values, record());
      const std::uint64_t number =
          slot.cases.numbers.empty() ? slot.first + i + 1 : slot.cases.numbers[i];
      if (own_fields_.size() != k_) {
        for (std::size_t j = 0; j < own.size(); ++j) own[j] = values[own_fields_[j]];
        values = own.data();
      }
      if (as_values_)
        row_values(slot.values.data() + i * row_length_, number, values, own.size(), record());
      else
        append_row(slot.text, number, values, own.size(), record());
    }
  }

  // Marks the slot ready; unless another worker is writing, writes every ready block from
  // the next one to be written on.
  void write_ready(Slot& slot) {
    std::unique_lock lk(m_);
    slot.ready = true;
    if (writing_) return;
    writing_ = true;
    thread_local std::string spare;  // the buffer given back to a slot whose text is written
    thread_local std::vector<double> spare_values;  // and its numbers
    while (!stop_ && slots_[next_write_ % slots_.size()].ready) {
      Slot& next = slots_[next_write_ % slots_.size()];
      std::swap(spare, next.text);
      std::swap(spare_values, next.values);
      const std::uint64_t rows = next.count;
      next.ready = false;
      done_ += next.count;
      ++next_write_;
      lk.unlock();
      turn_.notify_all();
      if (!header_.empty()) {
        sink_.write(header_);
        header_.clear();
      }
      if (as_values_)
        sink_.write_values(spare_values.data(), rows, row_length_);
      else
        sink_.write(spare);
      progress_.update(done_);
      lk.lock();
    }
    writing_ = false;
  }

  static RunRecord& record() {
    thread_local RunRecord rec;
    return rec;
  }
  std::vector<double>& own_values() {
    thread_local std::vector<double> own;
    own.resize(own_fields_.size());
    return own;
  }

  const CaseEvaluator& evaluator_;
  const SweepSettings& settings_;
  TableSink& sink_;
  const bool as_values_;  // the sink takes the rows' numbers, not their text
  std::string header_;
  Progress progress_;
  const std::size_t k_;
  const std::vector<std::size_t> own_fields_;
  const std::size_t row_length_;  // the values of a row
  std::vector<Slot> slots_;
  std::unique_ptr<CaseCursor> cursor_;
  std::mutex m_;
  std::condition_variable turn_;  // a block was taken or written, or the sweep stops
  std::uint64_t next_take_ = 0;   // the next block to take its cases
  std::uint64_t next_write_ = 0;  // the next block to write; slot next_write_ % window
  bool writing_ = false;          // a worker is writing blocks out
  bool stop_ = false;
  std::uint64_t done_ = 0;  // cases written (by the writing worker)
};

}  // namespace

void run_sweep(const CaseSet& cases, const CaseEvaluator& evaluator, const SweepSettings& settings,
               TableSink& sink) {
  const std::uint64_t count = settings.block.count;
  std::string header;
  if (settings.header) append_header(header, cases.fields());
  const std::uint64_t nblocks = (count + kCasesPerBlock - 1) / kCasesPerBlock;
  if (nblocks == 0) {
    if (!header.empty()) sink.write(header);
    Progress(count, settings.progress).finish(0);
    return;
  }
  const unsigned jobs =
      static_cast<unsigned>(std::min<std::uint64_t>(std::max(1u, settings.jobs), nblocks));
  const std::size_t window =
      static_cast<std::size_t>(std::min<std::uint64_t>(nblocks, kBlocksPerJob * jobs));
  OrderedBlocks blocks(cases, evaluator, settings, sink, std::move(header), window);
  run_blocks({count, kCasesPerBlock, jobs}, [&](std::uint64_t seq, std::uint64_t first,
                                                std::uint64_t n) { blocks.work(seq, first, n); });
  blocks.finish();
}

}  // namespace dk::sweep
