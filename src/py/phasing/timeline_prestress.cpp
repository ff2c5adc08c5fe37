// Timeline methods of the tendon events and of Date: every argument is
// converted first, words parsed last, then exactly one event is appended.
#include "py/phasing/timeline_prestress.hpp"

#include "py/binding/options.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/phasing/prestress_classes.hpp"
#include "py/phasing/pretension_bond.hpp"
#include "py/phasing/tendon_losses.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ev = vlx_analysis::phasing::events;
namespace ps = vlx_model::prestress;

namespace {

// Folds ASCII letters only, independent of locale, so "BiLin" becomes "bilin" and gives
// Bilineaire. `lowered` is filled even when no word matches, because the caller quotes it in its
// error message.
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
  // Three option groups are read from the same arguments, and their order decides which bad option
  // is reported first. The words inside them wait until all three are converted.
  ps::TendonLosses l = options_from(a, phasing_options::timeline_losses);
  const auto law = options_from(a, phasing_options::timeline_pretension);
  const auto& relax = law.relaxation;
  const auto& pretension = law.pretension;
  const double lg1 = law.bond_lg1;
  const double alpha = law.bond_alpha;
  const bool on_bench = law.on_bench;
  ps::PretensionBond bond = options_from(a, phasing_options::timeline_bond);
  // Relaxation does not depend on the pretension word. When it is absent, the value already in `l`
  // stays.
  if (relax) l.relaxation = parse_relax_class(*relax);
  // The bond options, lg1, alpha and on_bench take effect only when a pretension word is given;
  // otherwise l.pretension is not assigned here.
  if (pretension) {
    std::string lowered;
    auto kind = bond_law_word(*pretension, lowered);
    if (!kind)
      raise_value_error("unknown pretension bond law '" + lowered + "' (expected lineaire / parabol / bilineaire)");
    // Only the bilinear law takes lg1 and alpha. The other two kinds carry zeros in their place,
    // whatever the caller passed.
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
  // The losses come from an object built beforehand, so there are no words to parse and the event
  // has the same shape as in timeline_prestress_losses.
  self.events.push_back(ev::PrestressLosses{{{t->tendon, l->losses}}});
  return py_none();
}

PyObject* timeline_prestress_loss_ratio(PyTimeline& self, Args& a) {
  auto bars = a.get<std::vector<int64_t>>(0);
  const double ratio = a.get<double>(1);
  // A single ratio covers the whole bar list and is stored as passed, with no range check here.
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
  // The bars go in as listed, with neither sorting nor removal of duplicates.
  self.events.push_back(ev::ReleaseBench{std::move(bars)});
  return py_none();
}

PyObject* timeline_date(PyTimeline& self, Args& a) {
  const double t = a.get<double>(0);
  // The date is not compared with earlier Date events here. Its place in the list fixes which
  // events come before and after it.
  self.events.push_back(ev::Date{t});
  return py_none();
}

}  // namespace vantelorix
