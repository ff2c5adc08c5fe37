// The option tables of the model-building methods: the records' own defaults
// (materials, sections, bars, soil, cables) are the ones the methods show,
// and the small structs of the arguments the methods read one by one (the
// analysis option word, a unilateral support's sign, a soil spring's
// component and caps, a plastic soil cap).
#pragma once
#include <limits>
#include <string>

#include "model/model.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::model_options {

using vlx_py::field;
using vlx_py::option_table;
using namespace vlx_model;

inline constexpr auto material = option_table<Material>(
    "Model.add_material", field<&Material::nu>("nu"), field<&Material::rho>("rho"),
    field<&Material::g_dyn>("g_dyn"), field<&Material::alpha_temp>("alpha_temp"), field<&Material::name>("name"));

inline constexpr auto section = option_table<Props>(
    "Model.add_section", field<&Props::sx>("sx"), field<&Props::sy>("sy"), field<&Props::sz>("sz"),
    field<&Props::ix>("ix"), field<&Props::iy>("iy"), field<&Props::iz>("iz"), field<&Props::ipol>("ipol"),
    field<&Props::vy>("vy"), field<&Props::wy>("wy"), field<&Props::vz>("vz"), field<&Props::wz>("wz"),
    field<&Props::exty>("exty"), field<&Props::extz>("extz"));

inline constexpr auto warping_section =
    option_table<WarpingSection>("Model.add_warping_section", field<&WarpingSection::beta_x>("beta_x"));

inline constexpr auto bar = option_table<Bar>(
    "Model.add_bar", field<&Bar::beta>("beta"), field<&Bar::releases, &EndReleases::ry_or>("ry_or"),
    field<&Bar::releases, &EndReleases::rz_or>("rz_or"), field<&Bar::releases, &EndReleases::ry_ex>("ry_ex"),
    field<&Bar::releases, &EndReleases::rz_ex>("rz_ex"));

inline constexpr auto bar_soil = option_table<SoilProps>(
    "Model.bar_soil", field<&SoilProps::kfx>("kfx"), field<&SoilProps::kfy>("kfy"), field<&SoilProps::kfz>("kfz"),
    field<&SoilProps::kmx>("kmx"));

inline constexpr auto cable_element =
    option_table<CableElement>("Model.add_cable_element", field<&CableElement::w>("w"));

// The analysis option of a new model, as a word ("plane", "grill", "spatiale").
struct ModelOption {
  std::string option = "spatiale";
};
inline constexpr auto model = option_table<ModelOption>("Model", field<&ModelOption::option>("option"));

// The sign of the reaction a unilateral support allows (+1 pushes, -1 pulls).
struct UnilateralSign {
  double sign = 1.0;
};
inline constexpr auto unilateral_support =
    option_table<UnilateralSign>("Model.unilateral_support", field<&UnilateralSign::sign>("sign"));

// A soil spring: its component word and the reaction caps [f_lo, f_hi]
// (infinite: no cap).
struct SoilSpringCaps {
  std::string dof = "dz";
  double f_lo = 0.0;
  double f_hi = std::numeric_limits<double>::infinity();
};
inline constexpr auto soil_spring =
    option_table<SoilSpringCaps>("Model.soil_spring", field<&SoilSpringCaps::dof>("dof"),
                                 field<&SoilSpringCaps::f_lo>("f_lo"), field<&SoilSpringCaps::f_hi>("f_hi"));

// A plastic soil cap on a bar: the axis word, the limit and the signs it holds.
struct SoilCap {
  std::string axis = "fz";
  double p_lim = 0.0;
  bool pos = true;
  bool neg = true;
};
inline constexpr auto bar_soil_plastic =
    option_table<SoilCap>("Model.bar_soil_plastic", field<&SoilCap::axis>("axis"), field<&SoilCap::p_lim>("p_lim"),
                          field<&SoilCap::pos>("pos"), field<&SoilCap::neg>("neg"));

}  // namespace vantelorix::model_options
