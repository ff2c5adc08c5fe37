// EXEC SPECTRE REPONSE and EXEC HISTORIQUE sections of a converted script:
// response-spectrum base shears per response, accelerogram time histories.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "rk5/emit_literals.hpp"
#include "rk5/emit_sections.hpp"

namespace vlx_rk5 {

namespace {

using vlx_model::AnalysisOption;

constexpr const char* kDirLetter[3] = {"x", "y", "z"};

// Damping reduction factor of the elastic spectrum.
double eta_of(double xi) { return std::max(std::sqrt(10.0 / (5.0 + 100.0 * xi)), 0.55); }

// The visitor reads `direction` from whichever alternative is held, so every type in the variant
// must have that field or this does not compile.
uint8_t direction_code(const SpectrumComponent& c) {
  return std::visit([](const auto& v) { return v.direction; }, c);
}

// A table is never flagged, because spectrum_text writes its rows out one by one instead of
// fitting them to a parametric form.
bool non_default(const SpectrumComponent& c) {
  if (const auto* e = std::get_if<SpectrumElastic>(&c)) return e->custom;
  if (const auto* d = std::get_if<SpectrumDesign>(&c)) return d->custom;
  return false;
}

// Whether a component with direction code `code` serves ground direction d.
bool serves(uint8_t code, int d, bool plane) {
  // Code 0 serves directions 0 and 1 in a spatial model, but only direction 0 in a plane one.
  // There direction 1 takes code 2 or 3 instead.
  switch (d) {
    case 0: return code == 0 || code == 1;
    case 1: return plane ? (code == 2 || code == 3) : (code == 0 || code == 2);
    default: return code == 3;
  }
}

// Writes the Python constructor call for one sub-spectrum. `xi` matters only to the elastic form,
// and only when its eta was left at 1.
std::string spectrum_text(const SpectrumComponent& c, double xi) {
  if (const auto* t = std::get_if<SpectrumTable>(&c)) {
    std::string out = "vantelorix.Spectrum.table([";
    for (size_t k = 0; k < t->rows.size(); ++k) {
      if (k) out += ", ";
      out += "(" + py_float(t->rows[k].first) + ", " + py_float(t->rows[k].second) + ")";
    }
    return out + "])";
  }
  if (const auto* e = std::get_if<SpectrumElastic>(&c)) {
    // An eta of 1 is taken as not set and is derived from the damping: xi = 0.05 gives sqrt(10/10)
    // = 1, xi = 0.10 gives sqrt(10/15) = 0.816, and high damping stops at 0.55. Any other eta is
    // written as the deck gives it.
    const double eta = std::abs(e->eta - 1.0) < 1e-12 ? eta_of(xi) : e->eta;
    return "vantelorix.Spectrum.ec8_elastic(ag=" + py_float(e->ag) + ", s=" + py_float(e->amp) +
           ", tb=" + py_float(e->tb) + ", tc=" + py_float(e->tc) + ", td=" + py_float(e->td) +
           ", eta=" + py_float(eta) + ")";
  }
  // Table and elastic have returned by now; std::get throws if the variant holds anything but a
  // design spectrum.
  const auto& d = std::get<SpectrumDesign>(c);
  return "vantelorix.Spectrum.ec8_design(ag=" + py_float(d.ag) + ", s=" + py_float(d.amp) + ", tb=" + py_float(d.tb) +
         ", tc=" + py_float(d.tc) + ", td=" + py_float(d.td) + ", q=" + py_float(d.q) + ", beta=" + py_float(d.beta) +
         ")";
}

// With duplicate ids the first record in list order wins. The pointer refers into `list`, so it
// lasts only while that vector is left unchanged.
template <class T>
const T* first_with_id(const std::vector<T>& list, int64_t id) {
  for (const auto& r : list)
    if (r.id == id) return &r;
  return nullptr;
}

void emit_spectra(std::string& s, const Deck& deck) {
  s += "\n# ===== EXEC SPECTRE REPONSE -- modal response-spectrum combination (manual s.10.5-10.6) =====\n";
  // With a mode request in the deck, the calls below rely on `modal` having been assigned earlier
  // in the script, so this section has to come after that one.
  if (!deck.mode_request) s += "modal = m.modal_analysis()\n";

  std::vector<double> ratios;
  // Rayleigh sets carry alpha and beta rather than a ratio, so they are left out here;
  // emit_histories uses them instead.
  for (const auto& set : deck.damping_sets)
    if (set.damping.kind != Damping::Kind::Rayleigh) ratios.push_back(set.damping.xi * set.pond);
  // The first ratio in deck order stands for all modes. The 0.05 fallback is the damping at which
  // eta_of gives exactly 1.
  const double xi = ratios.empty() ? 0.05 : ratios.front();
  if (std::any_of(ratios.begin(), ratios.end(), [&](double r) { return std::abs(r - xi) > 1e-9; }))
    s += "# NOTE: the deck's AMORTISSEMENT sets give different modal damping ratios (the legacy solver would form a "
         "per-mode strain-energy composite); the converter uses a single representative xi for the CQC.\n";
  s += "xi_resp = " + py_float(xi) + "\n";
  s += "resp_base = {}\n";

  const bool plane = deck.model.option == AnalysisOption::Plane;
  // Several responses may share a spectrum, so its Python variable, and the NOTE that goes with
  // it, are written once per direction.
  std::set<std::pair<int64_t, int>> defined;  // (SPECTRE id, direction) already named
  for (int64_t run : deck.spectre_runs) {
    const std::string rid = id_text(run);
    const ResponseDef* resp = first_with_id(deck.responses, run);
    if (!resp) {
      s += "# NOTE: EXEC SPECTRE REPONSE " + rid + " references an undefined response -- skipped.\n";
      continue;
    }
    const SpectrumDef* spec = first_with_id(deck.spectra, resp->spectre);
    const std::string sid = id_text(resp->spectre);
    if (!spec) {
      s += "# NOTE: response " + rid + " references undefined SPECTRE " + sid + " -- skipped.\n";
      continue;
    }
    // Both SRSS and LIN run the modes with "srss". The requested rule is still read further down,
    // where the directions are combined.
    const char* rule = resp->rule == ModalRule::Cqc ? "cqc" : "srss";
    if (resp->rule == ModalRule::Lin)
      s += "# NOTE: response " + rid + " requested LIN modal combination; vantelorix has no linear rule -- using SRSS.\n";
    std::vector<int> dirs;
    for (int d = 0; d < 3; ++d)
      if (resp->pond[d] != 0) dirs.push_back(d);
    if (dirs.empty()) {
      s += "# NOTE: response " + rid + " has no POND direction weight -- skipped.\n";
      continue;
    }
    std::vector<std::string> terms;
    for (int d : dirs) {
      const SpectrumComponent* comp = nullptr;
      // The first component that serves the direction is taken, so the order of spec->components
      // decides when several would match.
      for (const auto& c : spec->components)
        if (serves(direction_code(c), d, plane)) {
          comp = &c;
          break;
        }
      if (!comp) {
        s += "# NOTE: SPECTRE " + sid + " declares no sub-spectrum for direction " + kDirLetter[d] + "; the POND " +
             kDirLetter[d] + " contribution of response " + rid +
             " is skipped (a wrong-axis ordinate would be silently wrong).\n";
        continue;
      }
      // The name holds the direction as well as the id, because one spectrum can supply a
      // different component for each direction. name_id keeps it a valid identifier for a negative
      // id.
      const std::string name = "spectrum_" + name_id(spec->id) + "_" + std::to_string(d);
      if (defined.insert({spec->id, d}).second) {
        if (non_default(*comp))
          s += "# NOTE: SPECTRE " + sid + " dir " + kDirLetter[d] +
               " uses a non-default ALPHA / a 4th corner / the VERTICAL (alpha 3, no soil S) convention vantelorix's "
               "ec8_* cannot represent exactly.\n";
        s += name + " = " + spectrum_text(*comp, xi) + "\n";
      }
      // `_r0` to `_r2` are overwritten by the next response, so the expression that reads them has
      // to be written before the loop moves on.
      const std::string r = "_r" + std::to_string(d);
      s += r + " = modal.response_spectrum(" + std::to_string(d) + ", " + name + ", xi=xi_resp, rule=\"" + rule +
           "\")\n";
      terms.push_back(py_float(resp->pond[d]) + "*" + r + "[0]");
    }
    // Every weighted direction lacked a sub-spectrum and already has its NOTE, so resp_base gets
    // no entry for this response.
    if (terms.empty()) continue;
    std::string expr;
    for (size_t k = 0; k < terms.size(); ++k) {
      if (k) expr += " + ";
      // SRSS takes the root of the summed squares over directions; CQC and LIN add the weighted
      // terms plainly. With weights 1 and 0.3 on shears 100 and 50, SRSS gives sqrt(100² + 15²) =
      // 101.1 and the others give 115.
      expr += resp->rule == ModalRule::Srss ? "(" + terms[k] + ")**2" : terms[k];
    }
    if (resp->rule == ModalRule::Srss) expr = "(" + expr + ")**0.5";
    s += "resp_base[" + rid + "] = " + expr + "\n";
    s += "print(\"response " + rid + " base shear (spectre " + sid + ", " + rule + "):\", resp_base[" + rid + "])\n";
  }
}

// Method3 leaves the switch for the final return, which also gives a value outside the enumerators
// a result.
const char* scheme_text(IntegScheme::Kind k) {
  switch (k) {
    case IntegScheme::Kind::Method1: return "average";
    case IntegScheme::Kind::Method2: return "linear";
    case IntegScheme::Kind::Method3: break;
  }
  return "hht";
}

// Requires deck.historique_runs to hold a value, which emit_dynamics checks before calling. An
// empty list there means every accelerogram of the deck.
void emit_histories(std::string& s, const Deck& deck) {
  const auto& named = *deck.historique_runs;
  std::vector<const Accelerogram*> selected;
  std::vector<int64_t> missing;
  if (named.empty()) {
    for (const auto& a : deck.accelerograms) selected.push_back(&a);
  } else {
    // An unknown id goes into the NOTE below but does not stop the known ones from running.
    for (int64_t id : named) {
      if (const Accelerogram* a = first_with_id(deck.accelerograms, id)) selected.push_back(a);
      else missing.push_back(id);
    }
  }
  s += "\n# ===== EXEC HISTORIQUE -- linear-elastic time history (manual s.10.7-10.8) =====\n";
  s += "th_results = {}\n";
  if (!missing.empty()) {
    s += "# NOTE: EXEC HISTORIQUE references undefined accelerogram(s) [";
    for (size_t k = 0; k < missing.size(); ++k) {
      if (k) s += ", ";
      s += id_text(missing[k]);
    }
    s += "] -- analysis skipped.\n";
  }
  // This return comes after `th_results` is written, so the script has that name even when nothing
  // is integrated.
  if (selected.empty()) return;

  double alpha = 0, beta = 0;
  // Only the first Rayleigh set counts, with both coefficients scaled by its weight; they apply to
  // every accelerogram below.
  const auto rayleigh = std::find_if(deck.damping_sets.begin(), deck.damping_sets.end(),
                                     [](const DampingDef& d) { return d.damping.kind == Damping::Kind::Rayleigh; });
  if (rayleigh != deck.damping_sets.end()) {
    alpha = rayleigh->damping.alpha * rayleigh->pond;
    beta = rayleigh->damping.beta * rayleigh->pond;
  } else {
    s += "# NOTE: no AUTOMATIQUE (Rayleigh) AMORTISSEMENT set found; the time history runs undamped (alpha=beta=0). "
         "The legacy solver requires structural damping for a forced/seismic history.\n";
  }

  for (const Accelerogram* a : selected) {
    const std::string id = id_text(a->id);
    const std::string nid = name_id(a->id);
    // Keeps the directions in which some sample is not zero, so no force history is built for a
    // still axis.
    std::vector<int> dirs;
    for (int d = 0; d < 3; ++d)
      if (std::any_of(a->samples.begin(), a->samples.end(), [d](const auto& row) { return row[d] != 0; }))
        dirs.push_back(d);
    if (dirs.empty()) {
      s += "# NOTE: accelerogram " + id + " has an all-zero ground motion -- nothing to integrate.\n";
      continue;
    }
    const std::string dt = py_float(a->pas_temps);
    // Written as a negated comparison so that a NaN step is rejected along with zero and negative
    // ones.
    if (!(a->pas_temps > 0)) {
      s += "# NOTE: accelerogram " + id + " has no positive PAS_TEMPS (dt=" + dt +
           "); the time history is not emitted (a zero step would freeze the response).\n";
      continue;
    }
    const char* scheme = scheme_text(a->scheme.kind);
    // Only Method3 carries an alpha of its own; the other schemes pass 0.0 in that argument.
    const double hht = a->scheme.kind == IntegScheme::Kind::Method3 ? a->scheme.alpha : 0.0;
    s += "# accelerogram " + id + ": dt=" + dt + ", scheme=" + scheme + ", Rayleigh C = " + py_float(alpha) + "*M + " +
         py_float(beta) + "*K\n";
    for (int d : dirs) {
      const std::string dd = std::to_string(d);
      s += "_a" + dd + " = [";
      for (size_t k = 0; k < a->samples.size(); ++k) {
        if (k) s += ", ";
        // The accelerogram's weight is applied to each sample here, so the script's lists are
        // already scaled. Appending in place avoids a temporary string per sample.
        append_py_float(s, a->samples[k][d] * a->pond);
      }
      s += "]\n";
      s += "_f" + dd + " = m.seismic_force(" + dd + ", _a" + dd + ")\n";
    }
    const std::string force = "force_" + nid;
    if (dirs.size() == 1) {
      s += force + " = _f" + std::to_string(dirs[0]) + "\n";
    } else {
      // Adds the directional forces entry by entry within each step k: [1, 0] from one direction
      // and [0, 2] from another give [1, 2]. The `_f` lists are scratch names reused by the next
      // accelerogram, while `force_` keeps the id.
      s += force + " = [[sum(v) for v in zip(";
      for (size_t k = 0; k < dirs.size(); ++k) {
        if (k) s += ", ";
        s += "_f" + std::to_string(dirs[k]) + "[k]";
      }
      s += ")] for k in range(len(_f" + std::to_string(dirs[0]) + "))]\n";
    }
    // The length of one step's force vector sizes the two zero lists passed to time_history.
    s += "_n = len(" + force + "[0])\n";
    s += "(u_" + nid + ", v_" + nid + ", a_" + nid + ", e_" + nid + ") = m.time_history(" + dt + ", " + force +
         ", [0.0]*_n, [0.0]*_n, (" + py_float(alpha) + ", " + py_float(beta) + "), \"" + scheme + "\", " +
         py_float(hht) + ")\n";
    s += "__vlx_solves__.append((\"time_history\", u_" + nid + "))\n";
    // The peak is the largest absolute value over all entries of all steps, and 0.0 when there are
    // no entries.
    s += "th_results[" + id + "] = max((abs(x) for step in u_" + nid + " for x in step), default=0.0)\n";
    s += "print(\"accelerogram " + id + " peak |displacement|:\", th_results[" + id + "])\n";
  }
}

}  // namespace

// EXEC SPECTRE DIR: the design spectrum the conversion ran, on the script's
// own modal analysis, SRSS and 5 % damping as the deck's run.
void emit_spectre_dir(std::string& s, const Deck& deck) {
  s += "\n# ===== EXEC SPECTRE DIR -- EN 1998-1 design spectrum along a ground direction (SRSS, 5 % damping) =====\n";
  // This analysis has its own name, so the section works whether or not `modal` exists in the
  // script.
  s += "modal_dir = m.modal_analysis()\n";
  s += "__vlx_solves__.append((\"modal\", modal_dir))\n";
  s += "spectre_dir = []\n";
  for (const SpectreDirRun& r : deck.spectre_dir_runs) {
    // r.dir indexes the literal directly and must be 0, 1 or 2.
    const std::string letter(1, "XYZ"[r.dir]);
    s += "spectre_dir.append(modal_dir.response_spectrum(" + std::to_string(r.dir) +
         ", vantelorix.Spectrum.ec8_design(ag=" + py_float(r.ag) + ", s=" + py_float(r.s) + ", tb=" + py_float(r.tb) +
         ", tc=" + py_float(r.tc) + ", td=" + py_float(r.td) + ", q=" + py_float(r.q) + ", beta=" + py_float(r.beta) +
         "), xi=0.05, rule=\"srss\"))\n";
    // Index -1 is the run appended just above, so each print has to follow its own append.
    s += "print(\"EXEC SPECTRE DIR " + letter + " base shear:\", spectre_dir[-1][0])\n";
  }
}

void emit_dynamics(std::string& s, const Deck& deck) {
  if (!deck.spectre_dir_runs.empty()) emit_spectre_dir(s, deck);
  if (!deck.spectre_runs.empty()) emit_spectra(s, deck);
  // This tests that a list is present, not that it has items: an empty one still calls
  // emit_histories, which then selects all accelerograms.
  if (deck.historique_runs) emit_histories(s, deck);
}

}  // namespace vlx_rk5
