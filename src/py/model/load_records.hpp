// Per-kind makers of load records from the arguments of a Python load
// method.  `LoadCase` and the construction-stage classes share these makers,
// so a load method builds the same record whichever object it is called on;
// each maker converts its arguments in signature order (the first failure
// raises with the argument's note and nothing is built).
#pragma once
#include "model/model.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

// nodal_force($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)
vlx_model::Load make_nodal_force(const vlx_py::Args& a);
// bar_uniform($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)
vlx_model::Load make_bar_uniform(const vlx_py::Args& a);
// thermal($self, bar, dt=0.0, gy=0.0, gz=0.0)
vlx_model::Load make_thermal(const vlx_py::Args& a);
// self_weight($self, gx=0.0, gy=0.0, gz=...) with gz defaulting to -9.81
vlx_model::Load make_self_weight(const vlx_py::Args& a);
// bar_concentrated($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)
vlx_model::Load make_bar_concentrated(const vlx_py::Args& a);
// bar_linear($self, bar, wx1..wz1, wx2..wz2, local=False, projected=False, x1=0.0, x2=1.0)
vlx_model::Load make_bar_linear(const vlx_py::Args& a);
// bar_parabolic($self, bar, wx0..wz0, wxm..wzm, wx1..wz1, local=False, projected=False)
vlx_model::Load make_bar_parabolic(const vlx_py::Args& a);
// imposed_strain($self, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)
vlx_model::Load make_imposed_strain(const vlx_py::Args& a);
// imposed_strain_linear($self, bar, x1, x2, e1, e2)
vlx_model::Load make_imposed_strain_linear(const vlx_py::Args& a);
// imposed_strain_parabolic($self, bar, e0, emid, e1)
vlx_model::Load make_imposed_strain_parabolic(const vlx_py::Args& a);
// dislocation($self, bar, at, jump)
vlx_model::Load make_dislocation(const vlx_py::Args& a);
// shear_dislocation($self, bar, at, vy=0.0, vz=0.0)
vlx_model::Load make_shear_dislocation(const vlx_py::Args& a);
// support_disp($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)
vlx_model::Load make_support_disp(const vlx_py::Args& a);

}  // namespace vantelorix
