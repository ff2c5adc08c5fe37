// Errors of the reinforced-concrete section component, with their texts.
#pragma once
#include <cstddef>
#include <string>

namespace vlx_rc {

struct RcError {
  enum class Kind {
    NonFiniteRebar,
    RebarArea,
    RebarFyk,
    NoBars,
    NonFiniteAction,
    LawParameter,
    Fibre,
    Singular,
    NotConverged,
    NoUltimateStrain,
    NoBracket,
    Interrupted,
  };
  Kind kind = Kind::Singular;
  std::string name;  // rebar field, action component, law parameter or fibre detail
  size_t index = 0;  // bar or fibre index, iteration count

  static RcError of(Kind k) { return RcError{k, {}, 0}; }
  static RcError named(Kind k, std::string n) { return RcError{k, std::move(n), 0}; }
  static RcError indexed(Kind k, size_t i, std::string n = {}) { return RcError{k, std::move(n), i}; }
  std::string message() const;
};

}  // namespace vlx_rc
