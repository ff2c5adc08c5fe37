// The option tables of the model-building methods: the records' own defaults
// (materials, sections, bars, soil, cables) are the ones the methods show.
#pragma once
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
    field<&Props::vy>("vy"), field<&Props::wy>("wy"), field<&Props::vz>("vz"), field<&Props::wz>("wz"));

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

}  // namespace vantelorix::model_options
