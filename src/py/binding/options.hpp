// Applying an option table to a call: each member whose argument the caller
// passed is converted (by the member's type, with the usual "while processing
// '<name>'" note on failure) and set; the others keep the struct's default.
#pragma once
#include <tuple>

#include "py/binding/args.hpp"
#include "py/binding/option_fields.hpp"

namespace vlx_py {

template <class S, class... F>
void apply_given(const Args& a, S& s, const OptionTable<S, F...>& t) {
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              const size_t i = a.index_of(f.name);
              using M = typename std::remove_cvref_t<decltype(f)>::Member;
              if (a.given(i)) f.ref(s) = a.template get<M>(i);
            }(),
            ...);
      },
      t.fields);
}

// The options struct of a call: its defaults, overridden by the arguments given.
template <class S, class... F>
S options_from(const Args& a, const OptionTable<S, F...>& t) {
  S s{};
  apply_given(a, s, t);
  return s;
}

}  // namespace vlx_py
