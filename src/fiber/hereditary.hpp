// Path-dependent uniaxial laws stepped one total strain at a time: linear
// kinematic-hardening steel and no-tension concrete that unloads on a
// straight line and reopens its crack.  The caller carries the state.
#pragma once
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace vlx_fiber::hereditary {

struct HereditaryLawError {
  enum class Kind { NonFinite, NotPositive, HardeningRatio, EpsCu2BelowEpsC2, FckOutOfRange, StateMismatch };
  Kind kind = Kind::NonFinite;
  std::string name;
  double fck = 0.0;
  std::string message() const;
};

// Steel: a = plastic strain, b = back stress.
// Concrete: a = reopening strain, b = most compressive strain reached.
struct HereditaryFiberState {
  uint8_t kind = 0;  // 0 steel, 1 concrete
  double eps = 0.0, sigma = 0.0, tangent = 0.0, a = 0.0, b = 0.0;
};

struct HystereticFiberLaw {
  uint8_t kind = 0;  // 0 SteelKinematic {e, fy, b}; 1 ConcreteNoTension {fcd, eps_c2, eps_cu2, n, e_unl}
  double p[5] = {0, 0, 0, 0, 0};

  using R = vlx_base::Result<HystereticFiberLaw, HereditaryLawError>;
  static R steel_kinematic(double e, double fy, double b);
  static R concrete_no_tension(double fcd, double eps_c2, double eps_cu2, double n, double e_unl);
  static R ec2_concrete_no_tension(double fck, double fcd, double e_unl);

  HereditaryFiberState initial_state() const;
  double tangent_sup() const;
  vlx_base::Result<HereditaryFiberState, HereditaryLawError> update(const HereditaryFiberState& state,
                                                                    double eps) const;
};

}  // namespace vlx_fiber::hereditary
