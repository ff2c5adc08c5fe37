// The global linear stiffness K on the free DOFs: bar contributions gathered
// per bar on the pool and joined in bar order, then the support springs in
// support order, so K is the same for any number of workers.
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "assembly/assembly_error.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "elements/frame_types.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_assembly {

// Triplets (equation, equation, value) of one bar matrix on the bar's 12 node
// DOFs: only entries whose two DOFs are free and whose value is not exactly 0
// (NaN kept), rows then columns in ascending local order.
void bar_triplets(const vlx_elements::Mat12& m, size_t n1, size_t n2, const DofMap& map,
                  std::vector<vlx_solver::Triplet>& out);

// Per-bar triplet lists of `matrix_of(bar)`, computed on the pool, one list
// per fixed block of bars in bar order.
std::vector<std::vector<vlx_solver::Triplet>> gather_bar_triplet_blocks(
    const std::vector<BarKinematics>& bars, const DofMap& map,
    const std::function<vlx_elements::Mat12(const BarKinematics&)>& matrix_of);
// The same concatenated in bar order.
std::vector<vlx_solver::Triplet> gather_bar_triplets(
    const std::vector<BarKinematics>& bars, const DofMap& map,
    const std::function<vlx_elements::Mat12(const BarKinematics&)>& matrix_of);

// K, n_free x n_free, both triangles stored.  Springs come from
// elastic_springs (full DOF indices); those touching a fixed DOF or equal to
// exactly 0 are left out.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_stiffness(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs);

// What the double sums of assemble_stiffness round away, stored entry by
// stored entry of its K (build_square_blocks): K plus it is the bars' and
// springs' exact sum but for the rounding of that small part.  The bars'
// matrices are formed again: only a model whose solutions may have lost
// digits asks for it.
vlx_base::Result<std::vector<double>, AssemblyError> stiffness_rounding(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs);

}  // namespace vlx_assembly
