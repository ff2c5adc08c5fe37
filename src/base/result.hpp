// Result<T, E>: the value-or-error type every engine operation returns.
// Errors are values; only the Python layer turns them into exceptions.
#pragma once
#include <utility>
#include <variant>

#include "base/panic.hpp"

namespace vlx_base {

template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    if (!ok()) panic("Result::value on an error");
    return std::get<0>(v_);
  }
  const T& value() const& {
    if (!ok()) panic("Result::value on an error");
    return std::get<0>(v_);
  }
  T&& value() && {
    if (!ok()) panic("Result::value on an error");
    return std::get<0>(std::move(v_));
  }
  E& error() & {
    if (ok()) panic("Result::error on a value");
    return std::get<1>(v_);
  }
  const E& error() const& {
    if (ok()) panic("Result::error on a value");
    return std::get<1>(v_);
  }
  E&& error() && {
    if (ok()) panic("Result::error on a value");
    return std::get<1>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

// Result of an operation that yields nothing on success.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class E>
using Status = Result<Unit, E>;

}  // namespace vlx_base

// Propagates the error of an expression returning Result, else yields its value.
#define VLX_TRY(var, expr)                                      \
  auto var##_res__ = (expr);                                    \
  if (!var##_res__.ok()) return ::vlx_base::Err{std::move(var##_res__).error()}; \
  auto var = std::move(var##_res__).value()
