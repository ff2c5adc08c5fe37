// BarKinematics: the element record of one bar (resolved references, local
// frame, elastic stiffness after releases, eccentricity, foundation and skew
// end nodes), built once per analysis and read by every load, recovery,
// geometric and mass step.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "assembly/assembly_error.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "elements/bed_solution.hpp"
#include "elements/frame_types.hpp"
#include "elements/release_op.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

struct BarKinematics {
  size_t bar = 0;            // position in the model's bar list
  size_t n1 = 0, n2 = 0;     // node positions of the origin and the extremity
  // Length and local axes of the flexible part, which runs between the bar
  // ends: the nodes, or with rigid offsets the nodes moved by them.  Loads,
  // end forces and values along the bar are all read on this part.
  double length = 0.0;
  vlx_elements::Mat3 frame;  // rows: local x, y, z in global components
  // The section along the bar, one record shared by the bars of a section
  // (its variant is over 500 bytes: a record each made a deck's bar records
  // twice as large); null reads as a constant section of no properties.
  std::shared_ptr<const vlx_model::SectionKind> section;
  const vlx_model::SectionKind& section_kind() const;
  vlx_elements::ReleaseOp release;  // empty without releases
  // T_e when an offset is given, null otherwise.
  std::shared_ptr<const vlx_elements::Mat12> ecc_transform;
  // Local axes, releases condensed; on a Winkler bed the bed is part of it
  // (the beam-on-elastic-foundation solution of elements/bed_solution), so
  // the end forces k_local() * d carry the bed's reaction.  Bars off a bed
  // with the same section, material, length and releases hold one shared
  // matrix (the same bits as forming each its own); null reads as zeros.
  std::shared_ptr<const vlx_elements::Mat12> k_shared;
  const vlx_elements::Mat12& k_local() const;
  // The bar's bed and rigidities, null without a bed.
  std::shared_ptr<const vlx_elements::BedBar> bed;
  // The node axes Q of a skew end, null where absent.
  std::shared_ptr<const NodeRotation> q1, q2;
  double e = 0.0;
  double g = 0.0;           // e / (2 (1 + nu))
  double rho = 0.0;         // 0 when the material has none
  double alpha_temp = 0.0;  // 0 when the material has none
  // Section at mid-span.
  double area = 0.0, ix = 0.0, iy = 0.0, iz = 0.0;
  double ipol = 0.0;  // 0 when absent
  std::optional<double> shear_area_y, shear_area_z;

  // The whole stiffness in the node axes of both ends: k_local turned to
  // global axes, carried through the offsets, turned into the node axes.  Formed on demand, so the record holds one stiffness only.
  vlx_elements::Mat12 global_stiffness() const;
};

// Local DOFs to condense, in the order ry_or (4), rz_or (5), ry_ex (10), rz_ex (11).
std::vector<int> released_local_dofs(const vlx_model::EndReleases& r);

// Resolves every bar in model order (the first unknown node, section or
// material, or a zero-length bar, stops the call), then forms the records in
// parallel, one task per bar, each written into its bar's slot.
vlx_base::Result<std::vector<BarKinematics>, AssemblyError> bar_kinematics(const vlx_model::Model& model,
                                                                            const vlx_model::Index& index,
                                                                            const NodeRotations& rotations);
// The record of the bar at position `b` alone, with the bits bar_kinematics
// gives it (a shared stiffness is formed from the same numbers), for a
// reader of one bar that need not form every other.
vlx_base::Result<BarKinematics, AssemblyError> bar_kinematics_of(const vlx_model::Model& model,
                                                                 const vlx_model::Index& index,
                                                                 const NodeRotations& rotations, size_t b);

}  // namespace vlx_assembly
