// Load records from Python load-method arguments.
#include "py/model/load_records.hpp"

namespace vantelorix {

using namespace vlx_model;
using vlx_py::Args;

namespace {

double f(const Args& a, size_t i, double dflt = 0.0) { return a.get_or<double>(i, dflt); }
bool flag(const Args& a, size_t i) { return a.get_or<bool>(i, false); }

// The two frame flags, `projected` winning over `local`.
LoadFrame frame(const Args& a, size_t local_at) {
  bool local = flag(a, local_at);
  bool projected = flag(a, local_at + 1);
  return frame_from_flags(local, projected);
}

}  // namespace

Load make_nodal_force(const Args& a) {
  NodalForce r;
  r.node = a.get<int64_t>(0);
  r.fx = f(a, 1);
  r.fy = f(a, 2);
  r.fz = f(a, 3);
  r.mx = f(a, 4);
  r.my = f(a, 5);
  r.mz = f(a, 6);
  return r;
}

Load make_bar_uniform(const Args& a) {
  BarUniform r;
  r.bar = a.get<int64_t>(0);
  r.wx = f(a, 1);
  r.wy = f(a, 2);
  r.wz = f(a, 3);
  r.frame = frame(a, 4);
  return r;
}

Load make_thermal(const Args& a) {
  Thermal r;
  r.bar = a.get<int64_t>(0);
  r.dt = f(a, 1);
  r.gy = f(a, 2);
  r.gz = f(a, 3);
  return r;
}

Load make_self_weight(const Args& a) {
  SelfWeight r;
  r.gx = f(a, 0);
  r.gy = f(a, 1);
  r.gz = f(a, 2, -9.81);
  return r;
}

Load make_bar_concentrated(const Args& a) {
  BarConcentrated r;
  r.bar = a.get<int64_t>(0);
  r.at = a.get<double>(1);
  r.fx = f(a, 2);
  r.fy = f(a, 3);
  r.fz = f(a, 4);
  r.frame = frame(a, 5);
  return r;
}

Load make_bar_linear(const Args& a) {
  BarLinear r;
  r.bar = a.get<int64_t>(0);
  r.wx1 = f(a, 1);
  r.wy1 = f(a, 2);
  r.wz1 = f(a, 3);
  r.wx2 = f(a, 4);
  r.wy2 = f(a, 5);
  r.wz2 = f(a, 6);
  r.frame = frame(a, 7);
  r.x1 = f(a, 9, 0.0);
  r.x2 = f(a, 10, 1.0);
  return r;
}

Load make_bar_parabolic(const Args& a) {
  BarParabolic r;
  r.bar = a.get<int64_t>(0);
  r.wx0 = f(a, 1);
  r.wy0 = f(a, 2);
  r.wz0 = f(a, 3);
  r.wxm = f(a, 4);
  r.wym = f(a, 5);
  r.wzm = f(a, 6);
  r.wx1 = f(a, 7);
  r.wy1 = f(a, 8);
  r.wz1 = f(a, 9);
  r.frame = frame(a, 10);
  return r;
}

Load make_imposed_strain(const Args& a) {
  ImposedStrain r;
  r.bar = a.get<int64_t>(0);
  r.eps_x = f(a, 1);
  r.kappa_x = f(a, 2);
  r.kappa_y = f(a, 3);
  r.kappa_z = f(a, 4);
  return r;
}

Load make_imposed_strain_linear(const Args& a) {
  ImposedStrainLinear r;
  r.bar = a.get<int64_t>(0);
  r.x1 = a.get<double>(1);
  r.x2 = a.get<double>(2);
  r.e1 = a.get<Strain4>(3);
  r.e2 = a.get<Strain4>(4);
  return r;
}

Load make_imposed_strain_parabolic(const Args& a) {
  ImposedStrainParabolic r;
  r.bar = a.get<int64_t>(0);
  r.e0 = a.get<Strain4>(1);
  r.emid = a.get<Strain4>(2);
  r.e1 = a.get<Strain4>(3);
  return r;
}

Load make_dislocation(const Args& a) {
  Dislocation r;
  r.bar = a.get<int64_t>(0);
  r.at = a.get<double>(1);
  r.jump = a.get<Strain4>(2);
  return r;
}

Load make_shear_dislocation(const Args& a) {
  ShearDislocation r;
  r.bar = a.get<int64_t>(0);
  r.at = a.get<double>(1);
  r.vy = f(a, 2);
  r.vz = f(a, 3);
  return r;
}

Load make_support_disp(const Args& a) {
  SupportDisp r;
  r.node = a.get<int64_t>(0);
  for (size_t k = 0; k < 6; ++k) r.d[k] = a.get<std::optional<double>>(1 + k);
  return r;
}

}  // namespace vantelorix
