// A result kept beside the bits of the operands it was computed from.
//
// Every function of the model is pure, and the same machine code on operands of the same
// bits gives the same bits, NaN signs included. So a result asked for again with operands
// of the same bits is the one a new computation would give, and the kept one is returned.
// Operands are compared as bits, not with ==: 0.0 and -0.0 are equal but 1/x tells them
// apart, and a NaN is never equal to itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace dk::model {

template <std::size_t N>
using Operands = std::array<double, N>;

template <class Value, std::size_t N>
class BitsMemo {
 public:
  // The kept value when `operands` has the bits it was computed from; otherwise compute(),
  // kept with them.
  template <class Compute>
  const Value& get(const Operands<N>& operands, Compute&& compute) {
    if (!held_ || std::memcmp(operands.data(), operands_.data(), sizeof operands_) != 0) {
      value_ = compute();
      operands_ = operands;
      held_ = true;
    }
    return value_;
  }

 private:
  Operands<N> operands_{};
  Value value_{};
  bool held_ = false;
};

}  // namespace dk::model
