/*
 * Finds the first fault in the numbers that an event or a concrete law carries and words it as a
 * sentence naming the place and the value. event_defect picks the checks by the type of the event
 * and calls the tendon and loss checks of the unnamed namespace; a law goes straight to the creep
 * model's own check. For tendons and their losses finiteness is tested before signs and ratios,
 * since a comparison with a NaN is false and would let it through. No state is kept between calls,
 * and an empty optional means that no fault was found.
 */
#include "analysis/phasing/input_checks.hpp"

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "model/load_values.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

namespace {

using Named = std::initializer_list<std::pair<const char*, double>>;

// Goes through the values in the order listed and reports the first NaN or infinity, so one text
// comes back even when several values are bad.
std::optional<std::string> first_non_finite(const std::string& where, Named values) {
  for (const auto& [name, v] : values)
    if (!std::isfinite(v)) return vlx_text::format("{}: {} = {} is not finite", where, name, v);
  return std::nullopt;
}

// Finiteness goes first because a NaN force would get past the test force < 0 below. A force of
// exactly 0 is accepted.
std::optional<std::string> tendon_defect(const std::string& where, const vlx_model::prestress::Tendon& t) {
  if (auto d = first_non_finite(where, {{"e_start", t.e_start}, {"e_mid", t.e_mid}, {"e_end", t.e_end}, {"force", t.force}}))
    return d;
  if (auto d = t.points_fault()) return vlx_text::format("{}: {}", where, *d);
  if (t.force < 0.0)
    return vlx_text::format("{}: force = {} is negative (the force is the compression the tendon delivers)", where,
                            t.force);
  return std::nullopt;
}

// Goes from single values to pairs: finite, not negative, values that need one another, then upper
// limits. A zero area, modulus or strength counts as not given, so a tendon with all three at zero
// gets through the pair tests as long as it has no draw-in and no relaxation class.
std::optional<std::string> losses_defect(const std::string& where, const vlx_model::prestress::TendonLosses& l) {
  if (auto d = first_non_finite(where, {{"p0", l.p0},
                                        {"mu", l.mu},
                                        {"alpha", l.alpha},
                                        {"k", l.k},
                                        {"s", l.s},
                                        {"delta", l.delta},
                                        {"ep", l.ep},
                                        {"ap", l.ap},
                                        {"sigma_pi", l.sigma_pi},
                                        {"fpk", l.fpk}}))
    return d;
  // The order of the table decides which negative value is named: ap = -1 with mu = -0.2 reports
  // ap. p0 is not in it, because event_defect takes a p0 that is not above zero as not given and
  // uses the tendon's force.
  for (const auto& [name, v, what] : {std::tuple{"ap", l.ap, "a steel area"},
                                      {"delta", l.delta, "an anchorage draw-in"},
                                      {"s", l.s, "a distance from the jack"},
                                      {"mu", l.mu, "a friction coefficient"},
                                      {"k", l.k, "a wobble coefficient"},
                                      {"alpha", l.alpha, "an angular deviation accumulated from the jack"},
                                      {"ep", l.ep, "a steel modulus"},
                                      {"sigma_pi", l.sigma_pi, "a steel stress"},
                                      {"fpk", l.fpk, "a steel strength"}})
    if (v < 0.0) return vlx_text::format("{}: {} = {} is negative ({})", where, name, v, what);
  // The draw-in is a stress loss: without the steel's area and modulus it
  // would be dropped without a word.
  if (l.delta > 0.0 && !(l.ap > 0.0))
    return vlx_text::format("{}: delta = {} needs the steel area ap (ap = {})", where, l.delta, l.ap);
  if (l.delta > 0.0 && !(l.ep > 0.0))
    return vlx_text::format("{}: delta = {} needs the steel modulus ep (ep = {})", where, l.delta, l.ep);
  // The relaxation loss is a stress of the steel's strength over its area:
  // a class without them would be dropped without a word.
  if (l.relaxation && !(l.fpk > 0.0))
    return vlx_text::format("{}: relaxation class {} needs the steel's strength fpk (fpk = {})", where,
                            static_cast<int>(*l.relaxation), l.fpk);
  if (l.relaxation && !(l.ap > 0.0))
    return vlx_text::format("{}: relaxation class {} needs the steel area ap (ap = {})", where,
                            static_cast<int>(*l.relaxation), l.ap);
  // The elastic-shortening and deferred losses are stress changes of the
  // steel over its area: a modulus without it would be dropped without a word.
  if (l.ep > 0.0 && !(l.ap > 0.0))
    return vlx_text::format("{}: ep = {} needs the steel area ap (ap = {})", where, l.ep, l.ap);
  // Without a strength (fpk = 0) there is no limit to hold sigma_pi to. Equality passes: with fpk
  // = 1860, a sigma_pi of 1860 is accepted and 1861 is not.
  if (l.fpk > 0.0 && l.sigma_pi > l.fpk)
    return vlx_text::format("{}: sigma_pi = {} is above the steel's strength fpk = {}", where, l.sigma_pi, l.fpk);
  // The length is optional, so it is absent from the finiteness list above and gets its own test
  // here.
  if (l.tendon_length) {
    const double lt = *l.tendon_length;
    if (!(std::isfinite(lt) && lt > 0.0))
      return vlx_text::format("{}: tendon_length = {} must be a positive length", where, lt);
    // A distance equal to the length is accepted: s = 30 on a tendon of length 30 is its far end.
    if (l.s > lt)
      return vlx_text::format("{}: s = {} lies beyond the end of the tendon (tendon_length = {})", where, l.s, lt);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> law_defect(const vlx_model::creep::TimeDependentConcrete& law) {
  return vlx_model::creep::parameter_defect(law);
}

std::optional<std::string> event_defect(const PhaseEvent& event) {
  if (const auto* e = std::get_if<events::Date>(&event)) {
    if (std::isfinite(e->t)) return std::nullopt;
    return vlx_text::format("phasage timeline date {} is not a finite day", e->t);
  }
  if (const auto* e = std::get_if<events::Charg>(&event)) {
    for (size_t k = 0; k < e->loads.size(); ++k)
      if (auto d = load_defect(e->loads[k], vlx_text::format("phasage Charg load {}", k))) return d;
    return std::nullopt;
  }
  if (const auto* e = std::get_if<events::Prestress>(&event)) {
    for (const auto& t : e->tendons)
      if (auto d = tendon_defect(vlx_text::format("phasage Prestress tendon on bar {}", t.bar), t)) return d;
    return std::nullopt;
  }
  if (const auto* e = std::get_if<events::PrestressLosses>(&event)) {
    // Each tendon is checked before its losses, and both before the stress test, which divides
    // one's force by the other's area and needs finite numbers.
    for (const auto& [t, l] : e->tendons) {
      const std::string where = vlx_text::format("phasage PrestressLosses tendon on bar {}", t.bar);
      if (auto d = tendon_defect(where, t)) return d;
      if (auto d = losses_defect(where, l)) return d;
      // The jacking force over the steel area is the stress the strand takes,
      // whatever sigma_pi (the stress of its relaxation law) says: a force
      // above what the steel carries would be kept, and a save point of the
      // run refused on resume.
      const bool given = l.p0 > 0.0;
      // With p0 = 0 the tendon's force is used: force = 2.0 over ap = 0.001 gives 2000, refused
      // for fpk = 1860, while p0 = 1.8 gives 1800 and passes. An ap or fpk of 0 skips the test,
      // which also keeps the division off zero.
      const double p0 = given ? l.p0 : t.force;
      if (l.ap > 0.0 && l.fpk > 0.0 && p0 / l.ap > l.fpk)
        return vlx_text::format("{}: the jacking stress {} / ap = {} is above the steel's strength fpk = {}", where,
                                given ? "p0" : "force", p0 / l.ap, l.fpk);
    }
    return std::nullopt;
  }
  if (const auto* e = std::get_if<events::Jack>(&event))
    return first_non_finite(vlx_text::format("phasage Jack on node {}", e->node), {{"value", e->value}});
  // The other event types have no number tested here; the age of an Activate is tested when the
  // run dispatches it.
  return std::nullopt;
}

}  // namespace vlx_analysis::phasing
