/*
 * Reduces fibres with a position, area, modulus and free thermal strain to the rigidities, thermal
 * resultants and principal angle of the section, each fibre weighted by E A. from_mesh builds such
 * fibres from a mesh, a material and one temperature per germ, then passes them to integrate,
 * which validates them and does the sums. The first failed check ends the call with a
 * SectionError.
 */
#include "fiber/section.hpp"

#include <cmath>

#include "fiber/mesh.hpp"
#include "text/format.hpp"

namespace vlx_fiber::section {

using vlx_base::Err;

std::string SectionError::message() const {
  switch (kind) {
    case Kind::NoFiber:
      return "composite section needs at least one fiber";
    case Kind::NonFinite:
      return vlx_text::format("fiber {} has a non-finite input or a temperature at or below absolute zero", index);
    case Kind::NegativeArea:
      return vlx_text::format("fiber {} has a negative area", index);
    case Kind::NegativeModulus:
      return vlx_text::format("fiber {} has a negative modulus", index);
    case Kind::DeadSection:
      return "ES <= 0: every fiber is dead, the neutral fiber is undefined";
    // For this kind, index carries the length of the field and not a fibre number.
    case Kind::FieldLength:
      return vlx_text::format("temperature field has {} entries for a mesh of {} fibers", index, fibers);
  }
  return {};
}

vlx_base::Result<CompositeSection, SectionError> CompositeSection::integrate(const std::vector<CompositeFiber>& fibers) {
  using K = SectionError::Kind;
  if (fibers.empty()) return Err{SectionError{K::NoFiber}};
  for (size_t i = 0; i < fibers.size(); ++i) {
    const CompositeFiber& f = fibers[i];
    if (!(std::isfinite(f.y) && std::isfinite(f.z) && std::isfinite(f.area) && std::isfinite(f.e) &&
          std::isfinite(f.eps_thermal)))
      return Err{SectionError{K::NonFinite, i}};
    if (f.area < 0.0) return Err{SectionError{K::NegativeArea, i}};
    if (f.e < 0.0) return Err{SectionError{K::NegativeModulus, i}};
  }
  CompositeSection s;
  double sy = 0.0, sz = 0.0;
  for (const CompositeFiber& f : fibers) {
    const double m = f.e * f.area;
    s.es += m;
    s.n_th += m * f.eps_thermal;
    sy += m * f.y;
    sz += m * f.z;
  }
  // Zero when each fibre has a zero area or modulus; refusing it here keeps the centroid from
  // being divided by zero.
  if (!(s.es > 0.0)) return Err{SectionError{K::DeadSection}};
  s.yc = sy / s.es;
  s.zc = sz / s.es;
  // A second pass is needed because the lever arms depend on the finished centroid. E A of 3 at y
  // = 0 and 1 at y = 4 give yc = 1 and ei_zz = 3 * 1 + 1 * 9 = 12.
  for (const CompositeFiber& f : fibers) {
    const double m = f.e * f.area, dy = f.y - s.yc, dz = f.z - s.zc;
    s.ei_zz += m * dy * dy;
    s.ei_yz += m * dy * dz;
    s.ei_yy += m * dz * dz;
    s.m_th_z += m * f.eps_thermal * dy;
    s.m_th_y += m * f.eps_thermal * dz;
  }
  // Testing the product term first avoids 0 / 0 when ei_yy equals ei_zz as well. With a non-zero
  // product and equal rigidities the quotient is infinite and beta is pi/4 in magnitude.
  s.beta = s.ei_yz == 0.0 ? 0.0 : 0.5 * std::atan(2.0 * s.ei_yz / (s.ei_yy - s.ei_zz));
  return s;
}

vlx_base::Result<CompositeSection, SectionError> CompositeSection::from_mesh(
    const vlx_fiber::mesh::FiberMesh& mesh, const vlx_fiber::material::FireMaterial& material,
    const std::vector<double>& temperatures) {
  using K = SectionError::Kind;
  // Must come first: the loops below index germs and areas by the position in temperatures.
  if (temperatures.size() != mesh.germs.size())
    return Err{SectionError{K::FieldLength, temperatures.size(), mesh.germs.size()}};
  if (temperatures.empty()) return Err{SectionError{K::NoFiber}};
  for (size_t i = 0; i < temperatures.size(); ++i)
    if (!std::isfinite(temperatures[i]) || temperatures[i] <= -273.0) return Err{SectionError{K::NonFinite, i}};
  std::vector<CompositeFiber> fibers(temperatures.size());
  for (size_t i = 0; i < fibers.size(); ++i) {
    const double t = temperatures[i];
    fibers[i] = {mesh.germs[i].first, mesh.germs[i].second, mesh.areas[i],
                 vlx_fiber::material::hot_modulus(material, t),
                 vlx_fiber::material::thermal_strain(material.calcareous, t)};
  }
  // The fibres keep the germ order, so an index in an error from integrate is also the germ's
  // index.
  return integrate(fibers);
}

}  // namespace vlx_fiber::section
