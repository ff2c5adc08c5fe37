// The concrete law the phasing suites run on: C40 at 60 % relative humidity.
// Runs borrow their law, so it lives in a function-local static.
#pragma once
#include "model/creep.hpp"

namespace vlx_test {

inline const vlx_model::creep::TimeDependentConcrete& c40_rh60() {
  static const vlx_model::creep::TimeDependentConcrete law = [] {
    vlx_model::creep::TimeDependentConcrete l;
    l.fck = 40.0;
    l.rh = 60.0;
    return l;
  }();
  return law;
}

}  // namespace vlx_test
