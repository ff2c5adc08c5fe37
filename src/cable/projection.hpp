// Projections of a planar elastic catenary for given end forces, with their
// flexibility and L0 sensitivities.
#pragma once

namespace vlx_cable::kernel {

struct Projection {
  double lx = 0.0;       // horizontal projection reached
  double lz = 0.0;       // vertical projection reached (up positive)
  double f11 = 0.0;      // dlx/dH
  double f12 = 0.0;      // dlx/dV = dlz/dH
  double f22 = 0.0;      // dlz/dV
  double dlx_dl0 = 0.0;  // at fixed H, V
  double dlz_dl0 = 0.0;
  bool taut_series = false;  // the small-sag series form was used
};

// Projections of a cable of unstressed length l0 pulled by horizontal tension
// h and vertical end-1 force v (along the cable toward end 2).  Never fails;
// non-finite inputs give non-finite outputs.
Projection projection(double h, double v, double l0, double ea, double w);

}  // namespace vlx_cable::kernel
