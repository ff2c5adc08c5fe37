// Seismic-isolation devices as standalone calculators: the bilinear
// lead-rubber bearing with its exact hysteresis along a displacement path,
// and the high-damping rubber bearing read from a strain table.  Units: N, m,
// Pa.  A device exists only once its constructor has checked it.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace vlx_analysis::seismic {

struct IsolationError {
  struct InvalidParameter {
    std::string text;  // names the parameter and its rule
  };
  struct StrainOutsideTable {
    double gamma, first, last;
  };
  struct FullCouplingUnavailable {
    std::string device;
  };
  std::variant<InvalidParameter, StrainOutsideTable, FullCouplingUnavailable> kind;

  static IsolationError invalid(std::string text) { return {InvalidParameter{std::move(text)}}; }
  std::string message() const;
};

struct Hysteresis {
  std::vector<double> forces;  // F = k2 d + q at each path point
  std::vector<double> q;       // hysteretic part, within [-Qd, Qd]
  double area = 0.0;           // trapezoid-rule integral of F dd along the path
};

class BilinearLrb {
 public:
  static vlx_base::Result<BilinearLrb, IsolationError> make(double k1, double k2, double qd);
  // k1 = fy / dy, qd = fy - dy k2; dy is checked first, then fy.
  static vlx_base::Result<BilinearLrb, IsolationError> from_yield(double k2, double fy, double dy);

  double k1() const { return k1_; }
  double k2() const { return k2_; }
  double qd() const { return qd_; }

  // q0 (0 when absent) is clamped to [-Qd, Qd] before the first point.
  Hysteresis history(const std::vector<double>& disp, std::optional<double> q0) const;

 private:
  BilinearLrb(double k1, double k2, double qd) : k1_(k1), k2_(k2), qd_(qd) {}
  double k1_, k2_, qd_;
};

// One strain-table row: shear strain, shear modulus G (Pa), damping ratio.
using HdrRow = std::array<double, 3>;

class Hdr {
 public:
  static vlx_base::Result<Hdr, IsolationError> make(std::vector<HdrRow> table, double area, double tr);

  const std::vector<HdrRow>& table() const { return table_; }
  double area() const { return area_; }
  double tr() const { return tr_; }

  // G or xi at a strain by linear interpolation inside the table; outside it
  // (or a non-finite strain) is an error, never an extrapolation.
  vlx_base::Result<double, IsolationError> g_at(double gamma) const;
  vlx_base::Result<double, IsolationError> xi_at(double gamma) const;

  // G(D/Tr) A / Tr and xi(D/Tr) at a design displacement D > 0.
  vlx_base::Result<double, IsolationError> k_eff(double d) const;
  vlx_base::Result<double, IsolationError> xi_eff(double d) const;

 private:
  Hdr(std::vector<HdrRow> table, double area, double tr) : table_(std::move(table)), area_(area), tr_(tr) {}
  vlx_base::Result<double, IsolationError> lookup(double gamma, size_t column) const;
  std::vector<HdrRow> table_;
  double area_, tr_;
};

}  // namespace vlx_analysis::seismic
