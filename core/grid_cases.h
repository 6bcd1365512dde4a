// The cases of a grid of input fields: the Cartesian product of value axes (core/axis.h),
// as dravenkoltar-sweep's --set options and dravenkoltar-evolve's runs give them, generated
// on demand so that a grid of ten million cases holds no more than a handful of them at
// any time. A case is one value per varied field, in the axes' order; the last axis varies
// fastest.
//
// CaseSet and CaseCursor are the interface that every set of cases has (the sweep's case
// file, sweep/cases.h, is another); the blocks of a sharded run are core/parallel_options.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/axis.h"
#include "core/input_fields.h"

namespace dk {

// Consecutive cases as a cursor hands them out.
struct CaseBatch {
  std::uint64_t count = 0;
  std::vector<double> values;          // count rows of one value per varied field, after decode()
  std::vector<std::uint64_t> numbers;  // the case numbers, when the cases carry their own
  std::string text;                    // a table's lines, between take() and decode()
};

// Hands out the cases in order from the case it was opened at. A cursor that reads a file
// throws WriteFailure (core/program_exit.h) where the file has changed under it.
class CaseCursor {
 public:
  virtual ~CaseCursor() = default;
  // Takes the next `count` cases. A parallel run calls this under its lock, so it does
  // only what must go in order (for a table, reading the lines).
  virtual void take(std::uint64_t count, CaseBatch& batch) = 0;
  // Fills batch.values; safe on any thread, alongside take().
  virtual void decode(CaseBatch& batch) const = 0;
  // The values of the next case, one per varied field.
  void next(double* values);
};

class CaseSet {
 public:
  virtual ~CaseSet() = default;
  // The varied fields, in column order.
  virtual const std::vector<const InputField*>& fields() const = 0;
  virtual std::uint64_t size() const = 0;
  // A cursor at case `first` (0-based).
  virtual std::unique_ptr<CaseCursor> open(std::uint64_t first) const = 0;
};

// The Cartesian product of the axes, the last varying fastest. No axes: one case that
// varies nothing (the base file itself).
class GridCases final : public CaseSet {
 public:
  // Throws BadInput (core/program_exit.h): a field given by two axes, more than 2^64 cases.
  explicit GridCases(std::vector<Axis> axes);
  const std::vector<const InputField*>& fields() const override { return fields_; }
  std::uint64_t size() const override { return size_; }
  std::unique_ptr<CaseCursor> open(std::uint64_t first) const override;
  const std::vector<Axis>& axes() const { return axes_; }

 private:
  std::vector<Axis> axes_;
  std::vector<const InputField*> fields_;
  std::uint64_t size_ = 1;
};

}  // namespace dk
