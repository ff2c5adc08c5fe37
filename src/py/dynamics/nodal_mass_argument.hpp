// The nodal masses the dynamic bindings take: a 6x6 block written as six rows
// of six numbers, and an entry `(node, values)` whose values are six terms
// (a lumped mass, as modal_analysis takes it) or six rows of six (a block, as
// modal_analysis_full takes it).
#pragma once
#include <array>
#include <vector>

#include "analysis/dynamics/nodal_mass.hpp"
#include "py/binding/args.hpp"
#include "py/dynamics/dynamics_options.hpp"

namespace vlx_py {

template <>
struct Conv<std::array<std::array<double, 6>, 6>> {
  static std::array<std::array<double, 6>, 6> from(PyObject* o);
};

template <>
struct Conv<vantelorix::dynamics_options::NodalMassArg> {
  static vantelorix::dynamics_options::NodalMassArg from(PyObject* o);
};

}  // namespace vlx_py

namespace vantelorix {

// The engine's blocks of `given`, every term finite (otherwise a ValueError
// naming `fn` and the term, "nodal_masses[k][1][r][c]").
std::vector<vlx_analysis::dynamics::NodalBlock> nodal_mass_blocks(
    const char* fn, const std::vector<dynamics_options::NodalMassArg>& given);

}  // namespace vantelorix
