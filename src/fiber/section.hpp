// The E-weighted section of a heated cross-section: fibres with their own
// modulus and free thermal strain reduced to the axial and bending
// rigidities about the E-weighted centroid (the neutral fibre of the hot
// section), the thermal resultants and the principal angle.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "fiber/material.hpp"

namespace vlx_fiber::mesh {
struct FiberMesh;
}

namespace vlx_fiber::section {

struct CompositeFiber {
  double y = 0.0, z = 0.0;  // local section frame, m
  double area = 0.0;
  double e = 0.0;
  double eps_thermal = 0.0;
};

struct SectionError {
  enum class Kind { NoFiber, NonFinite, NegativeArea, NegativeModulus, DeadSection, FieldLength };
  Kind kind = Kind::NoFiber;
  size_t index = 0;   // the fibre, or the field length got
  size_t fibers = 0;  // FieldLength: the mesh's fibre count
  std::string message() const;
};

struct CompositeSection {
  double es = 0.0;    // sum of E A
  double n_th = 0.0;  // sum of E A eps_th
  double yc = 0.0, zc = 0.0;
  double ei_zz = 0.0, ei_yz = 0.0, ei_yy = 0.0;
  double m_th_z = 0.0, m_th_y = 0.0;
  double beta = 0.0;  // principal angle

  static vlx_base::Result<CompositeSection, SectionError> integrate(const std::vector<CompositeFiber>& fibers);
  // One temperature (degC) per mesh fibre, in the order of its germs.
  static vlx_base::Result<CompositeSection, SectionError> from_mesh(
      const vlx_fiber::mesh::FiberMesh& mesh, const vlx_fiber::material::FireMaterial& material,
      const std::vector<double>& temperatures);
};

}  // namespace vlx_fiber::section
