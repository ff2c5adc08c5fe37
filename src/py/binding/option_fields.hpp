// Option tables: which arguments of a binding set which members of the
// engine's options struct.  A binding starts from the default-constructed
// struct and overrides the members whose arguments the caller passed, so the
// struct's defaults are the only ones written down; the docstring's signature
// line shows them to Python, and the test probe checks the two agree.
//
//   inline constexpr auto solve_options = option_table<corot::NonlinearOptions>(
//       "Model.solve_nonlinear", field<&corot::NonlinearOptions::max_iterations>("max_iterations"), ...);
//
// A field may reach into a member struct: field<&Outer::inner, &Inner::tol_rel>("inner_tol_rel").
// This header needs no Python: the probe reads the tables without the binding layer.
#pragma once
#include <tuple>
#include <type_traits>

namespace vlx_py {

template <class P>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using cls = C;
  using type = M;
};

// t.*P0.*P1...: the member a path of member pointers reaches.
template <auto P0, auto... P, class T>
constexpr auto& follow(T& t) {
  if constexpr (sizeof...(P) == 0) {
    return t.*P0;
  } else {
    return follow<P...>(t.*P0);
  }
}

// One argument: its name in the signature and the member it sets.
template <class S, class M>
struct Field {
  using Struct = S;
  using Member = M;
  const char* name;
  M& (*ref)(S&);
  const M& get(const S& s) const { return ref(const_cast<S&>(s)); }
};

template <auto P0, auto... P>
constexpr auto field(const char* name) {
  using S = typename MemberOf<decltype(P0)>::cls;
  using M = std::remove_reference_t<decltype(follow<P0, P...>(std::declval<S&>()))>;
  return Field<S, M>{name, [](S& s) -> M& { return follow<P0, P...>(s); }};
}

// The fields of one binding: the Python name it is registered under
// ("Model.solve_nonlinear", "envelope_time_history") and its arguments.
template <class S, class... F>
struct OptionTable {
  using Struct = S;
  const char* qualname;
  std::tuple<F...> fields;
};

template <class S, class... M>
constexpr OptionTable<S, Field<S, M>...> option_table(const char* qualname, Field<S, M>... f) {
  return {qualname, std::tuple<Field<S, M>...>{f...}};
}

// The same fields under another registered name (a `_capped` twin).
template <class S, class... F>
constexpr OptionTable<S, F...> renamed(const char* qualname, const OptionTable<S, F...>& t) {
  return {qualname, t.fields};
}

}  // namespace vlx_py
