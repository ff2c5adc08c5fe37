// The overload set of lambdas that std::visit takes over a variant's
// alternatives: the one definition every message and dispatch shares.
#pragma once

namespace vlx_base {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace vlx_base
