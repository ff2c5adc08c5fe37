// Conversion of nodal masses given as six terms or as a 6x6 block.
#include "py/dynamics/nodal_mass_argument.hpp"

#include <string>

#include "py/number_checks.hpp"
#include "text/format.hpp"

namespace vlx_py {

// Exactly six rows are required, and each row then goes through the six-number conversion, so a
// short or long row is left to that conversion to handle. Rows stay in order: item k of the
// sequence becomes out[k].
std::array<std::array<double, 6>, 6> Conv<std::array<std::array<double, 6>, 6>>::from(PyObject* o) {
  const size_t n = seq_len(o, true);
  if (n != 6) raise_value_error("expected a sequence of length 6 (got " + std::to_string(n) + ")");
  std::array<std::array<double, 6>, 6> out{};
  for (size_t k = 0; k < 6; ++k) {
    Ref row = checked(PySequence_GetItem(o, static_cast<Py_ssize_t>(k)));
    out[k] = Conv<std::array<double, 6>>::from(row.get());
  }
  return out;
}

// The entry itself has to be a two-item tuple, node first, while its values may be another kind of
// sequence.
vantelorix::dynamics_options::NodalMassArg Conv<vantelorix::dynamics_options::NodalMassArg>::from(PyObject* o) {
  check_tuple(o, 2);
  vantelorix::dynamics_options::NodalMassArg out;
  out.node = to_i64(PyTuple_GET_ITEM(o, 0));
  PyObject* values = PyTuple_GET_ITEM(o, 1);
  const size_t n = seq_len(values, false);
  if (n != 6)
    raise_value_error("expected six terms or six rows of six (got a sequence of length " + std::to_string(n) + ")");
  // The length test above has to come first, because reading item 0 needs a sequence that is not
  // empty.
  Ref first = checked(PySequence_GetItem(values, 0));
  // Rows when the first item is itself a sequence; six terms otherwise.
  if (PySequence_Check(first.get()) && !PyUnicode_Check(first.get())) {
    out.block = Conv<std::array<std::array<double, 6>, 6>>::from(values);
  } else {
    const std::array<double, 6> terms = Conv<std::array<double, 6>>::from(values);
    // Term c goes to the diagonal place [c][c], so values (5, 5, 5, 0, 0, 0) put 5 at [0][0],
    // [1][1] and [2][2].
    for (size_t c = 0; c < 6; ++c) out.block[c][c] = terms[c];
  }
  return out;
}

}  // namespace vlx_py

namespace vantelorix {

std::vector<vlx_analysis::dynamics::NodalBlock> nodal_mass_blocks(
    const char* fn, const std::vector<dynamics_options::NodalMassArg>& given) {
  std::vector<vlx_analysis::dynamics::NodalBlock> out;
  out.reserve(given.size());
  for (size_t k = 0; k < given.size(); ++k) {
    // Both input forms are blocks by now, so a bad third term of the second entry is named
    // nodal_masses[1][1][2][2].
    for (size_t r = 0; r < 6; ++r)
      for (size_t c = 0; c < 6; ++c)
        require_finite(fn, vlx_text::format("nodal_masses[{}][1][{}][{}]", k, r, c), given[k].block[r][c]);
    out.push_back({given[k].node, given[k].block});
  }
  return out;
}

}  // namespace vantelorix
