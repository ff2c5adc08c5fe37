// Timeline methods of the tendon events and of Date: every argument is
// converted first, words parsed last, then exactly one event is appended.
#include "py/phasing/timeline_prestress.hpp"

#include "py/phasing/prestress_classes.hpp"
#include "py/phasing/pretension_bond.hpp"
#include "py/phasing/tendon_losses.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ev = vlx_analysis::phasing::events;
namespace ps = vlx_model::prestress;

namespace {

std::optional<ps::BondLaw::Kind> bond_law_word(const std::string& text, std::string& lowered) {
  lowered = text;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered == "lin" || lowered == "linear" || lowered == "lineaire") return ps::BondLaw::Kind::Lineaire;
  if (lowered == "parabol" || lowered == "parabole" || lowered == "parabolic") return ps::BondLaw::Kind::Parabol;
  if (lowered == "bilin" || lowered == "bilinear" || lowered == "bilineaire") return ps::BondLaw::Kind::Bilineaire;
  return std::nullopt;
}

}  // namespace

PyObject* timeline_prestress(PyTimeline& self, Args& a) {
  auto t = a.instance<PyTendon>(0);
  self.events.push_back(ev::Prestress{{t->tendon}});
  return py_none();
}

PyObject* timeline_prestress_losses(PyTimeline& self, Args& a) {
  auto t = a.instance<PyTendon>(0);
  ps::TendonLosses l;
  l.p0 = a.get_or<double>(1, 0.0);
  l.mu = a.get_or<double>(2, 0.0);
  l.alpha = a.get_or<double>(3, 0.0);
  l.k = a.get_or<double>(4, 0.0);
  l.s = a.get_or<double>(5, 0.0);
  l.delta = a.get_or<double>(6, 0.0);
  l.ep = a.get_or<double>(7, 0.0);
  l.ap = a.get_or<double>(8, 0.0);
  auto relax = a.get_or<std::optional<std::string>>(9, std::nullopt);
  l.sigma_pi = a.get_or<double>(10, 0.0);
  l.fpk = a.get_or<double>(11, 0.0);
  l.bonded = a.get_or<bool>(12, true);
  auto pretension = a.get_or<std::optional<std::string>>(13, std::nullopt);
  ps::PretensionBond bond;
  bond.l_bt = a.get_or<double>(14, 0.0);
  const double lg1 = a.get_or<double>(15, 0.0);
  const double alpha = a.get_or<double>(16, 0.0);
  const bool on_bench = a.get_or<bool>(17, false);
  bond.origin_transfer = a.get_or<bool>(18, false);
  bond.origin_offset = a.get_or<double>(19, 0.0);
  bond.extremity_transfer = a.get_or<bool>(20, false);
  bond.extremity_offset = a.get_or<double>(21, 0.0);
  if (relax) l.relaxation = parse_relax_class(*relax);
  if (pretension) {
    std::string lowered;
    auto kind = bond_law_word(*pretension, lowered);
    if (!kind)
      raise_value_error("unknown pretension bond law '" + lowered + "' (expected lineaire / parabol / bilineaire)");
    bond.law = *kind == ps::BondLaw::Kind::Bilineaire ? ps::BondLaw::bilineaire(lg1, alpha) : ps::BondLaw{*kind, 0.0, 0.0};
    bond.state = on_bench ? ps::BenchState::OnBench : ps::BenchState::Transferred;
    l.pretension = bond;
  }
  self.events.push_back(ev::PrestressLosses{{{t->tendon, l}}});
  return py_none();
}

PyObject* timeline_prestress_with_losses(PyTimeline& self, Args& a) {
  auto t = a.instance<PyTendon>(0);
  auto l = a.instance<PyTendonLosses>(1);
  self.events.push_back(ev::PrestressLosses{{{t->tendon, l->losses}}});
  return py_none();
}

PyObject* timeline_prestress_loss_ratio(PyTimeline& self, Args& a) {
  auto bars = a.get<std::vector<int64_t>>(0);
  const double ratio = a.get<double>(1);
  self.events.push_back(ev::PrestressLossRatio{std::move(bars), ratio});
  return py_none();
}

PyObject* timeline_detension(PyTimeline& self, Args& a) {
  auto bars = a.get<std::vector<int64_t>>(0);
  self.events.push_back(ev::Detension{std::move(bars)});
  return py_none();
}

PyObject* timeline_grout(PyTimeline& self, Args& a) {
  auto bars = a.get<std::vector<int64_t>>(0);
  self.events.push_back(ev::Grout{std::move(bars)});
  return py_none();
}

PyObject* timeline_release_bench(PyTimeline& self, Args& a) {
  auto bars = a.get<std::vector<int64_t>>(0);
  self.events.push_back(ev::ReleaseBench{std::move(bars)});
  return py_none();
}

PyObject* timeline_date(PyTimeline& self, Args& a) {
  const double t = a.get<double>(0);
  self.events.push_back(ev::Date{t});
  return py_none();
}

}  // namespace vantelorix
