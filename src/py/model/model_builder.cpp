// Model constructor and the node, bar, rigid-support and bar-soil builders.
#include <cmath>
#include <utility>

#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/model/model_options.hpp"
#include "model/end_offset.hpp"
#include "py/model/model.hpp"
#include "py/model/parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_model;
using vlx_py::Args;

// Makes the empty record behind `Model(option=...)`. The word is lowercased first, so "Plane" and
// "plane" choose the same option; a word outside the three raises ValueError and no model is
// returned.
PyModel model_new(Args& a) {
  std::string word = ascii_lower(options_from(a, model_options::model).option);
  PyModel m;
  if (word == "plane") m.model.option = AnalysisOption::Plane;
  else if (word == "grill") m.model.option = AnalysisOption::Grill;
  else if (word == "spatiale") m.model.option = AnalysisOption::Spatiale;
  else vlx_py::raise_value_error(vlx_text::format("unknown option '{}'", word));
  return m;
}

PyObject* model_add_node(PyModel& self, Args& a) {
  double x = a.get<double>(0), y = a.get<double>(1), z = a.get<double>(2);
  // A node at infinity would spoil the model's length scale and every bar
  // would then read as zero length: refuse it here, by name.
  const std::pair<const char*, double> coords[] = {{"x", x}, {"y", y}, {"z", z}};
  // isfinite is false for NaN too. The test runs before the id is drawn, so a refused node uses up
  // no number.
  for (const auto& [name, v] : coords)
    if (!std::isfinite(v)) vlx_py::raise_value_error(vlx_text::format("{} must be finite (got {})", name, v));
  PyModel& m = self;
  Id id = m.next_node++;
  m.model.nodes.push_back(Node{id, Vec3{x, y, z}});
  return vlx_py::py_i64(id);
}

PyObject* model_add_bar(PyModel& self, Args& a) {
  Bar b;
  b.n1 = a.get<int64_t>(0);
  b.n2 = a.get<int64_t>(1);
  b.section = a.get<int64_t>(2);
  b.material = a.get<int64_t>(3);
  // The bar table covers `beta` and the four release flags only; the offsets need a change of type
  // and are read by position below.
  apply_given(a, b, model_options::bar);
  // An omitted offset stays empty instead of becoming a zero vector.
  auto to_vec = [](std::optional<std::array<double, 3>> v) -> std::optional<Vec3> {
    if (!v) return std::nullopt;
    return vlx_model::end_offset(Vec3{(*v)[0], (*v)[1], (*v)[2]});
  };
  b.ecc_or = to_vec(a.get<std::optional<std::array<double, 3>>>(9));
  b.ecc_ex = to_vec(a.get<std::optional<std::array<double, 3>>>(10));
  PyModel& m = self;
  // Drawn after every argument has converted: with next_bar at 4, a failed call leaves it at 4 and
  // the next good one gets 4.
  b.id = m.next_bar++;
  m.model.bars.push_back(std::move(b));
  // `b` has been moved from, so the id is read from the stored record.
  return vlx_py::py_i64(m.model.bars.back().id);
}

PyObject* model_support(PyModel& self, Args& a) {
  Id node = a.get<int64_t>(0);
  std::string dofs = a.get<std::string>(1);
  std::optional<double> rot = a.get<std::optional<double>>(2);
  PyModel& m = self;
  reject_conflicting_rot_alpha(m.model.supports, node, rot);
  Support s;
  s.node = node;
  // A repeated word sets the same flag again: "dx dx dz" blocks two DOFs.
  for (const auto& w : split_whitespace(dofs)) s.blocked[dof_index(w)] = true;
  s.kind = SupportRigid{};
  s.rot_alpha = rot;
  m.model.supports.push_back(std::move(s));
  return vlx_py::py_none();
}

// Linear search by id. The reference points into the `bars` vector, so a later model_add_bar may
// invalidate it: finish the edit before adding bars.
Bar& bar_record(PyModel& m, Id bar) {
  for (auto& b : m.model.bars)
    if (b.id == bar) return b;
  vlx_py::raise_value_error(vlx_text::format("unknown bar {}", bar));
}

PyObject* model_bar_soil(PyModel& self, Args& a) {
  Id bar = a.get<int64_t>(0);
  const SoilProps p = options_from(a, model_options::bar_soil);
  Bar& b = bar_record(self, bar);
  b.soil = p;
  // Zones take precedence over the uniform soil, so any left here would hide the values just set.
  b.soil_zones.clear();
  return vlx_py::py_none();
}

}  // namespace vantelorix
