// The structural model: plain records with public fields, referring to one
// another by 64-bit id.  Builders (the Python Model, the YAML deck, the RK5
// deck) fill them; analyses read them after validation.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/wind_pressure.hpp"

namespace vlx_model {

// The nonlinear-soil records (model/soil_records.hpp): only the plastic-soil
// drivers and the bindings that fill them read their fields, so the model
// holds them by declaration and copies, compares and frees them in model.cpp.
struct SoilSpring;
struct BarSoilCap;

using Id = int64_t;

enum class AnalysisOption : uint8_t { Plane, Grill, Spatiale };

// The word a script gives for the option ("plane", "grill", "spatiale").
const char* option_word(AnalysisOption o);

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
  bool operator==(const Vec3&) const = default;
};

struct Node {
  Id id = 0;
  Vec3 pos;
  bool operator==(const Node&) const = default;
};

struct EndReleases {
  bool ry_or = false, rz_or = false, ry_ex = false, rz_ex = false;
  bool operator==(const EndReleases&) const = default;
};

struct SoilProps {
  double kfx = 0.0, kfy = 0.0, kfz = 0.0, kmx = 0.0;
  bool operator==(const SoilProps&) const = default;
};

struct SoilZone {
  SoilProps props;
  double x_end = 0.0;  // absolute abscissa from the origin end
  bool operator==(const SoilZone&) const = default;
};

struct Bar {
  Id id = 0;
  Id n1 = 0;
  Id n2 = 0;
  Id section = 0;
  Id material = 0;
  double beta = 0.0;
  EndReleases releases;
  std::optional<Vec3> ecc_or;
  std::optional<Vec3> ecc_ex;
  std::optional<SoilProps> soil;
  std::vector<SoilZone> soil_zones;
  bool operator==(const Bar&) const = default;
};

struct Props {
  double sx = 0.0;
  std::optional<double> sy;
  std::optional<double> sz;
  double ix = 0.0;
  double iy = 0.0;
  double iz = 0.0;
  std::optional<double> ipol;
  std::optional<double> vy;
  std::optional<double> wy;
  std::optional<double> vz;
  std::optional<double> wz;
  std::optional<double> exty;
  std::optional<double> extz;
  bool operator==(const Props&) const = default;
};

struct SectionConstant {
  Props props;
  bool operator==(const SectionConstant&) const = default;
};
struct SectionVarLin {
  Props or_;
  Props ex;
  char axis = 'y';  // 'y' or 'z'
  bool operator==(const SectionVarLin&) const = default;
};
struct SectionVarPara {
  Props or_;
  Props mi;
  Props ex;
  bool operator==(const SectionVarPara&) const = default;
};
// Variant order is the kind order: Constant, VarLin, VarPara.
using SectionKind = std::variant<SectionConstant, SectionVarLin, SectionVarPara>;

struct Section {
  Id id = 0;
  std::optional<std::string> name;
  SectionKind kind;
  bool operator==(const Section&) const = default;
};

struct Material {
  Id id = 0;
  std::optional<std::string> name;
  double e = 0.0;
  double nu = 0.2;
  std::optional<double> rho;
  double g_dyn = 9.81;
  std::optional<double> alpha_temp;
  bool operator==(const Material&) const = default;
};

using Opt6 = std::array<std::optional<double>, 6>;

struct SupportRigid {
  bool operator==(const SupportRigid&) const = default;
};
struct SupportElasticDiag {
  Opt6 k;
  bool operator==(const SupportElasticDiag&) const = default;
};
struct SupportUnilateral {
  Opt6 sign;  // +1.0 or -1.0 on the named DOFs, absent elsewhere
  bool operator==(const SupportUnilateral&) const = default;
};
struct SupportElasticFull {
  // Lower triangle column by column: term t = 6j - j(j-1)/2 + (i-j), i >= j.
  std::array<double, 21> k{};
  bool operator==(const SupportElasticFull&) const = default;
};
// Variant order is the kind order: Rigid, ElasticDiag, Unilateral, ElasticFull.
using SupportKind = std::variant<SupportRigid, SupportElasticDiag, SupportUnilateral, SupportElasticFull>;

// Index of K(i, j) in the packed 21 terms of an ElasticFull support.
constexpr size_t packed_index(size_t i, size_t j) {
  if (i < j) std::swap(i, j);
  return 6 * j - j * (j - 1) / 2 + (i - j);
}

struct Support {
  Id node = 0;
  std::array<bool, 6> blocked{};
  SupportKind kind;
  std::optional<double> rot_alpha;
  bool operator==(const Support&) const = default;
};

struct CableElement {
  Id id = 0;
  Id n1 = 0;
  Id n2 = 0;
  double l0 = 0.0;
  double ea = 0.0;
  double w = 0.0;
  bool operator==(const CableElement&) const = default;
};

struct WarpingSection {
  Id section = 0;
  double iw = 0.0;
  double beta_x = 0.0;
  bool operator==(const WarpingSection&) const = default;
};

enum class LoadFrame : uint8_t { Global = 0, Local = 1, Projected = 2 };

// The Python flags `local` and `projected` select the frame, `projected` winning.
constexpr LoadFrame frame_from_flags(bool local, bool projected) {
  return projected ? LoadFrame::Projected : (local ? LoadFrame::Local : LoadFrame::Global);
}

using Strain4 = std::array<double, 4>;  // eps_x, kappa_x, kappa_y, kappa_z

struct NodalForce {
  Id node = 0;
  double fx = 0, fy = 0, fz = 0, mx = 0, my = 0, mz = 0;
  bool operator==(const NodalForce&) const = default;
};
struct BarUniform {
  Id bar = 0;
  double wx = 0, wy = 0, wz = 0;
  LoadFrame frame = LoadFrame::Global;
  bool operator==(const BarUniform&) const = default;
};
struct BarLinear {
  Id bar = 0;
  double wx1 = 0, wy1 = 0, wz1 = 0;
  double wx2 = 0, wy2 = 0, wz2 = 0;
  double x1 = 0.0, x2 = 1.0;
  LoadFrame frame = LoadFrame::Global;
  bool operator==(const BarLinear&) const = default;
};
struct BarParabolic {
  Id bar = 0;
  double wx0 = 0, wy0 = 0, wz0 = 0;
  double wxm = 0, wym = 0, wzm = 0;
  double wx1 = 0, wy1 = 0, wz1 = 0;
  LoadFrame frame = LoadFrame::Global;
  bool operator==(const BarParabolic&) const = default;
};
struct ImposedStrain {
  Id bar = 0;
  double eps_x = 0, kappa_x = 0, kappa_y = 0, kappa_z = 0;
  bool operator==(const ImposedStrain&) const = default;
};
struct ImposedStrainLinear {
  Id bar = 0;
  double x1 = 0, x2 = 0;
  Strain4 e1{}, e2{};
  bool over_rigidity = false;  // as ImposedStrainParabolic's
  // Set by the creep of a bar whose section takes shear: the shear strain
  // of a concentrated force beyond its abscissa x1 (x2 = 1), in the places
  // ImposedStrainParabolic's shear_twist gives it, read on the origin side
  // at x1 itself.  Never set by a script.
  bool shear_twist = false;
  bool operator==(const ImposedStrainLinear&) const = default;
};
struct ForceFlow;  // model/force_flow.hpp
struct ImposedStrainParabolic {
  Id bar = 0;
  Strain4 e0{}, emid{}, e1{};
  // Set by the creep of a bar whose section varies: the three values are the
  // strains times the rigidities (EA, GJ, EIy, EIz), and the bar divides them
  // by its own rigidities along it.  Never set by a script.
  bool over_rigidity = false;
  // Set with over_rigidity on such a bar carrying a load that follows its
  // area or varies along it: the six amplitudes of a ShapeStrain span
  // action, which then stands instead of the three values.
  bool shape = false;
  std::array<double, 6> amplitudes{};
  // Set by the creep of a bar carrying a tendon force varying along it: the
  // strain follows what the parabola through the bar's stations leaves out
  // of the actions of `flow` (a FlowStrain span action, coefficients
  // `flow_c`, divided by the bar's own rigidities with over_rigidity), and
  // stands instead of the three values.  Never set by a script.
  std::shared_ptr<const ForceFlow> flow;
  std::array<double, 3> flow_c{};
  // The integrals its end loads are formed from, per unit coefficient
  // (vlx_assembly::flow_strain_integrals of `flow`), when the creep history
  // formed them once with the record for all the loads that follow it;
  // null: formed where the loads are.  Not part of what the load is.
  std::shared_ptr<const std::array<double, 3>> flow_integrals;
  // Set by the creep of a bar whose section takes torsion or shear: the
  // three values hold the torque and the shear forces times the creep
  // factor, each in the place of the strain of its plane (entry 1 the
  // torque, entry 2 the shear force along local z, entry 3 along local y,
  // entry 0 zero), and the bar divides them by its own GJ, G Asz and G Asy
  // along it (0 where the section has none): the twist and the shear strains
  // that creep alongside the curvatures.  Never set by a script.
  bool shear_twist = false;
  bool operator==(const ImposedStrainParabolic& o) const {
    return bar == o.bar && e0 == o.e0 && emid == o.emid && e1 == o.e1 && over_rigidity == o.over_rigidity &&
           shape == o.shape && amplitudes == o.amplitudes && flow == o.flow && flow_c == o.flow_c &&
           shear_twist == o.shear_twist;
  }
};
struct Dislocation {
  Id bar = 0;
  double at = 0;
  Strain4 jump{};  // axial gap, twist, rotation about local y, rotation about local z
  bool operator==(const Dislocation&) const = default;
};
struct ShearDislocation {
  Id bar = 0;
  double at = 0;
  double vy = 0, vz = 0;
  bool operator==(const ShearDislocation&) const = default;
};
struct SupportDisp {
  Id node = 0;
  Opt6 d;  // dx, dy, dz, rx, ry, rz; absent = not prescribed
  bool operator==(const SupportDisp&) const = default;
};
struct Thermal {
  Id bar = 0;
  double dt = 0, gy = 0, gz = 0;
  bool operator==(const Thermal&) const = default;
};
struct SelfWeight {
  double gx = 0.0, gy = 0.0, gz = -9.81;
  bool operator==(const SelfWeight&) const = default;
};
struct BarConcentrated {
  Id bar = 0;
  double at = 0;
  double fx = 0, fy = 0, fz = 0;
  // A couple on the bar at one of its ends (at 0 or 1), acting inside any
  // release there: what a tendon anchored off the axis holds at a released
  // end.  Built by the tendon loads only, with no force beside it.
  double mx = 0, my = 0, mz = 0;
  LoadFrame frame = LoadFrame::Global;
  bool has_couple() const { return mx != 0.0 || my != 0.0 || mz != 0.0; }
  bool operator==(const BarConcentrated&) const = default;
};

// The mean wind on a bar: drag and lift w (global axes, force per unit
// length and unit velocity pressure) and the torque mx about the bar's local
// x axis (moment per unit length and unit velocity pressure), each times the
// velocity pressure of the wind at the height of each point of the bar
// (`along`).  Made by the mean-wind load case: the drag and lift of a bar
// whose ends stand at different heights, the torque of every bar.
struct BarWindLoad {
  Id bar = 0;
  double wx = 0, wy = 0, wz = 0;
  double mx = 0;
  PressureAlong along;
  bool operator==(const BarWindLoad&) const = default;
};


// The loads between the ends of a bar of a tendon whose force varies along
// it, as one record (`flow`, shared by the phases that read it), times
// `scale` (-1 where an increment takes it off): the axial flow along the
// bar, the transverse load and the point forces at its kinks across it
// along the tendon's direction (0, dir_y, dir_z) in local axes.  What the
// tendon holds at the bar's ends are loads of their own.  Made by the
// tendon loads of a phasing only: never offered to a script, never in a
// model's load cases.
struct BarForceFlow {
  Id bar = 0;
  std::shared_ptr<const ForceFlow> flow;
  double scale = 1.0;
  double dir_y = 1.0, dir_z = 0.0;
  // The same bar, direction and scale and records of the same content.
  bool operator==(const BarForceFlow& o) const;
};

// Variant index is the load's kind tag (0 to 14); every switch on the kind uses it.
using Load = std::variant<NodalForce, BarUniform, BarLinear, BarParabolic, ImposedStrain,
                          ImposedStrainLinear, ImposedStrainParabolic, Dislocation, ShearDislocation,
                          SupportDisp, Thermal, SelfWeight, BarConcentrated, BarWindLoad, BarForceFlow>;

enum class LoadKind : uint8_t {
  NodalForce, BarUniform, BarLinear, BarParabolic, ImposedStrain, ImposedStrainLinear,
  ImposedStrainParabolic, Dislocation, ShearDislocation, SupportDisp, Thermal, SelfWeight,
  BarConcentrated, BarWindLoad, BarForceFlow
};
inline LoadKind kind_of(const Load& l) { return static_cast<LoadKind>(l.index()); }

// The bar a load acts on; absent for nodal forces, support displacements and
// self weight.
inline std::optional<Id> loaded_bar(const Load& l) {
  return std::visit(
      [](const auto& x) -> std::optional<Id> {
        if constexpr (requires { x.bar; }) return x.bar;
        else return std::nullopt;
      },
      l);
}

// The record's class name ("NodalForce", "BarUniform", ...), for messages.
std::string_view load_class_name(const Load& l);

struct LoadCase {
  Id id = 0;
  std::optional<std::string> name;
  std::vector<Load> loads;
  bool operator==(const LoadCase&) const = default;
};

struct Model {
  AnalysisOption option = AnalysisOption::Spatiale;
  std::vector<Node> nodes;
  std::vector<Bar> bars;
  std::vector<Section> sections;
  std::vector<Material> materials;
  std::vector<Support> supports;
  std::vector<CableElement> cable_elements;
  std::vector<LoadCase> load_cases;
  std::vector<WarpingSection> warping_sections;
  // Read by the plastic-soil drivers only.
  std::vector<SoilSpring> soil_springs;
  std::vector<BarSoilCap> bar_soil_caps;

  // Defined in model.cpp, where the soil records are complete.
  Model();
  Model(const Model&);
  Model(Model&&) noexcept;
  Model& operator=(const Model&);
  Model& operator=(Model&&) noexcept;
  ~Model();
  bool operator==(const Model&) const;

  // Deep copies (records own their contents, so a value copy shares nothing).
  Model clone() const { return *this; }
  Model clone_without_cases() const;
};

// DOF component names, index 0 to 5.
inline constexpr const char* kDofNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
// Internal-force component names, index 0 to 5.
inline constexpr const char* kForceNames[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};

// Whether DOF component c (0..5) is active under the option.
constexpr bool dof_active(AnalysisOption o, int c) {
  switch (o) {
    case AnalysisOption::Plane: return c == 0 || c == 1 || c == 5;
    case AnalysisOption::Grill: return c == 2 || c == 3 || c == 4;
    case AnalysisOption::Spatiale: return true;
  }
  return true;
}

// A nodal force the analysis hands back from a state of the model (the
// reactions of a released support, the end forces of a removed bar), on the
// option's components only: the others are no DOF of the model, and carry
// what the frames of its bars put there (the rounding of a roll by pi, or
// what the option's own restraint holds), never a load.  A NaN is kept
// where it stands, so that a broken state is still refused.
inline NodalForce active_part(AnalysisOption o, Id node, const double (&v)[6]) {
  double c[6];
  for (int k = 0; k < 6; ++k) c[k] = dof_active(o, k) || std::isnan(v[k]) ? v[k] : 0.0;
  return NodalForce{node, c[0], c[1], c[2], c[3], c[4], c[5]};
}

}  // namespace vlx_model
