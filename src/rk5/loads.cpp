// CHARG: load cases and their load lines (nodal forces, imposed support
// displacements, bar loads, imposed strains and dislocations, temperature,
// self weight) and combined-load cases copied and scaled when read.
#include <algorithm>
#include <cmath>

#include "rk5/builder.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;
using namespace vlx_model;

// charg_poids records this text only in lenient mode, when the line named particular bars. In
// strict mode read_poids_line rejects such a line before any note is made.
constexpr const char* kPoidsNote =
    "POIDS PROPRE with a specific bar list globalized -- the IR self-weight is global (every dense bar); applied once "
    "per load case.";
// Recorded in place of a load when a CABLE line stands inside a load case and lenient is set.
// Nothing after the word CABLE is read.
constexpr const char* kCableNote =
    "CHARG ... CABLE n TENSION/PERTE (standalone prestress / loss-demo load case) not lowered -- the prestress effect "
    "is applied in the PHASAGE timeline (TENDRE -> tl.prestress); recover individual losses from the tendon and the "
    "loss helpers (friction_force / deferred_loss / ec2_relaxation).";

// Every intensity of a load scaled by c; ids, frames and abscissae kept.
Load scaled(Load load, double c) {
  // The load arrives by value, so the case it was copied from keeps its own intensities. Each
  // alternative of the variant has its branch, and the static_assert in the last one stops the
  // build when a new load type is added without deciding what c multiplies.
  std::visit(
      [c](auto& l) {
        using L = std::decay_t<decltype(l)>;
        auto s4 = [c](Strain4& v) {
          for (double& x : v) x *= c;
        };
        if constexpr (std::is_same_v<L, NodalForce>) {
          l.fx *= c, l.fy *= c, l.fz *= c, l.mx *= c, l.my *= c, l.mz *= c;
        } else if constexpr (std::is_same_v<L, BarUniform>) {
          l.wx *= c, l.wy *= c, l.wz *= c;
        } else if constexpr (std::is_same_v<L, BarLinear>) {
          l.wx1 *= c, l.wy1 *= c, l.wz1 *= c, l.wx2 *= c, l.wy2 *= c, l.wz2 *= c;
        } else if constexpr (std::is_same_v<L, BarParabolic>) {
          l.wx0 *= c, l.wy0 *= c, l.wz0 *= c, l.wxm *= c, l.wym *= c, l.wzm *= c, l.wx1 *= c, l.wy1 *= c, l.wz1 *= c;
        } else if constexpr (std::is_same_v<L, ImposedStrain>) {
          l.eps_x *= c, l.kappa_x *= c, l.kappa_y *= c, l.kappa_z *= c;
        } else if constexpr (std::is_same_v<L, ImposedStrainLinear>) {
          s4(l.e1), s4(l.e2);
        } else if constexpr (std::is_same_v<L, ImposedStrainParabolic>) {
          s4(l.e0), s4(l.emid), s4(l.e1);
          for (double& x : l.flow_c) x *= c;
        } else if constexpr (std::is_same_v<L, Dislocation>) {
          s4(l.jump);
        } else if constexpr (std::is_same_v<L, ShearDislocation>) {
          l.vy *= c, l.vz *= c;
        } else if constexpr (std::is_same_v<L, SupportDisp>) {
          // Only the components that are set are multiplied. An unset one must stay unset, because
          // comb_line reads presence, not value, as "this DOF is imposed". With c = 0 a set
          // component becomes an imposed zero and still counts.
          for (auto& d : l.d)
            if (d) *d *= c;
        } else if constexpr (std::is_same_v<L, Thermal>) {
          l.dt *= c, l.gy *= c, l.gz *= c;
        } else if constexpr (std::is_same_v<L, SelfWeight>) {
          l.gx *= c, l.gy *= c, l.gz *= c;
        } else if constexpr (std::is_same_v<L, BarConcentrated>) {
          l.fx *= c, l.fy *= c, l.fz *= c;
        } else if constexpr (std::is_same_v<L, BarForceFlow>) {
          // The flow carries one common factor, so multiplying it scales the whole load and its
          // other members stay as read.
          l.scale *= c;
        } else {
          static_assert(std::is_same_v<L, BarWindLoad>);
          l.wx *= c, l.wy *= c, l.wz *= c, l.mx *= c;
        }
      },
      load);
  return load;
}

// Keyword/value pairs to the end of `t` from `k` (value read before the word is judged).
template <class Set>
BuildStatus keyword_pairs(const Builder& b, const Toks& t, size_t k, Set set) {
  // An empty range succeeds without calling `set`, so the caller's starting values stand. `set`
  // answers false for a word it does not know, and since the value is read first, an unknown word
  // followed by an unreadable value reports the value's error.
  while (k < t.size()) {
    if (t.kind(k) != Tok::Ident) return Err{BuildError::malformed("cara/cons", "keyword, got " + t.debug(k))};
    const std::string w = lower_word(t.text(k));
    VLX_TRY(v, b.take_expr(t, k + 1));
    if (!set(w, v.first)) return Err{BuildError::malformed("cara/cons", "unknown keyword '" + w + "'")};
    k = v.second;
  }
  return Unit{};
}

// A word that is no frame word leaves the current frame in place. The callers here ask
// is_frame_word first, so for them the fallback does not come into play.
LoadFrame frame_word(std::string_view w, LoadFrame current) {
  if (w == "glo") return LoadFrame::Global;
  if (w == "loc") return LoadFrame::Local;
  if (w == "pro") return LoadFrame::Projected;
  return current;
}

bool is_frame_word(std::string_view w) { return w == "glo" || w == "loc" || w == "pro"; }

}  // namespace

// ---- header and lines ------------------------------------------------------------

BuildStatus Builder::cmd_charg(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  size_t k = n.second;
  bool comb = false;
  // The header order is fixed: number, then COMB, then a quoted name. `CHARG 12 COMB 'ELU'` opens
  // combined case 12 with that name, while a name written before COMB leaves COMB as an unexpected
  // token.
  if (args.is_word(k, "comb")) comb = true, ++k;
  LoadCase c;
  c.id = to_i64_rounded(n.first);
  if (k < args.size() && args.kind(k) == Tok::QuotedString) c.name = std::string(args.text(k++));
  // This test stands before the push_back so that a rejected header adds no case to the model.
  if (k < args.size()) return Err{BuildError::malformed("charg", "unexpected tokens after CHARG header: " + args.opt_debug(k))};
  model.load_cases.push_back(std::move(c));
  // The open case is remembered by its index, not by a pointer or reference, since a later
  // push_back into load_cases may move the elements. comb_case and open_case tell which kind of
  // line follows: terms for comb_line or loads for process_charg_line.
  const size_t at = model.load_cases.size() - 1;
  if (comb) comb_case = at;
  else open_case = at;
  // A bare BARRE, DEFOR or TEMP of an earlier case must not decide how the first lines of this one
  // are read.
  charg_mode = ChargMode::None;
  return Unit{};
}

BuildStatus Builder::process_charg_line(const Toks& stmt) {
  // Needs a statement with at least one token and an open case, because the load handlers
  // dereference open_case unchecked. A leading word picks the handler. A line that starts with a
  // number goes straight to the mode switch below.
  if (stmt.kind(0) == Tok::Ident) {
    const std::string w = lower_word(stmt.text(0));
    const Toks rest = stmt.from(1);
    const bool alone = rest.empty();
    if (w == "noeud") return charg_noeud(rest);
    if (w == "appui") return charg_appui(rest);
    if (w == "barre") {
      // BARRE alone on its line opens a mode: the lines below it start directly with their bar
      // list and still reach charg_barre. BARRE with its load on the same line is read at once and
      // leaves the mode as it was. DEFOR and TEMP follow the same pattern.
      if (alone) charg_mode = ChargMode::Barre;
      return alone ? BuildStatus(Unit{}) : charg_barre(rest);
    }
    if (w == "defor") {
      if (alone) charg_mode = ChargMode::Defor;
      return alone ? BuildStatus(Unit{}) : charg_defor(rest);
    }
    if (w == "temp") {
      if (alone) charg_mode = ChargMode::Temp;
      return alone ? BuildStatus(Unit{}) : charg_temp(rest);
    }
    if (w == "poids") return charg_poids(rest);
    if (w == "fin") {
      // Nothing has to be stored here, since each load line has already pushed its records into
      // the case.
      open_case.reset();
      charg_mode = ChargMode::None;
      return Unit{};
    }
    // In strict mode the word is not taken here and goes on to the mode switch, where it is read
    // as the start of a list or, with no mode set, refused as an unexpected load line.
    if (w == "cable" && lenient) {
      record_note(*this, kCableNote);
      return Unit{};
    }
  }
  // Words that name no load line also arrive here, because a list may begin with TOUT or a list
  // variable. They are valid only under a mode set by an earlier bare word.
  switch (charg_mode) {
    case ChargMode::Barre: return charg_barre(stmt);
    case ChargMode::Defor: return charg_defor(stmt);
    case ChargMode::Temp: return charg_temp(stmt);
    case ChargMode::None: break;
  }
  return Err{BuildError::malformed("charg", "unexpected load line " + stmt.opt_debug(0))};
}

// ---- NOEUD, APPUI ----------------------------------------------------------------

BuildResult<Builder::NodalLine> Builder::read_nodal_line(const Toks& args) const {
  VLX_TRY(list, read_list(args, Ids::Nodes));
  NodalLine line;
  line.nodes = std::move(list.first);
  auto& f = line.f;
  size_t k = list.second;
  // The first token after the node list chooses between two forms: bare values in the order fx,
  // fy, fz, mx, my, mz, or keyword and value pairs in any order. The two are not mixed within this
  // reader.
  if (k < args.size() && args.kind(k) != Tok::Ident) {
    // Fewer than six values are accepted: `0 0 -10` sets fx, fy and fz and leaves the moments at
    // their starting value.
    for (int c = 0; c < 6 && k < args.size(); ++c) {
      VLX_TRY(v, take_expr(args, k));
      f[c] = v.first, k = v.second;
    }
  } else {
    static constexpr std::string_view kWords[6] = {"fx", "fy", "fz", "mx", "my", "mz"};
    VLX_TRY(read, keyword_pairs(*this, args, k, [&](const std::string& w, double v) {
              // The comma expression stores the value and returns true in one step. A keyword
              // written twice keeps its last value.
              for (int c = 0; c < 6; ++c)
                if (w == kWords[c]) return f[c] = v, true;
              return false;
            }));
    (void)read;
  }
  return line;
}

BuildStatus Builder::charg_noeud(const Toks& args) {
  // The line is read completely before the case is touched, so a failing line adds no force. The
  // same components then go to each node of the list as separate records.
  VLX_TRY(line, read_nodal_line(args));
  const auto& f = line.f;
  auto& loads = model.load_cases[*open_case].loads;
  for (double v : line.nodes) loads.push_back(NodalForce{to_i64_truncated(v), f[0], f[1], f[2], f[3], f[4], f[5]});
  return Unit{};
}

BuildStatus Builder::charg_appui(const Toks& args) {
  VLX_TRY(list, read_list(args, Ids::Nodes));
  size_t k = list.second;
  // Without this test a line with only a node list would store a record that imposes nothing.
  if (k >= args.size()) return Err{BuildError::malformed("charg appui", "expected at least one DX..RZ imposed-displacement component")};
  Opt6 d;
  while (k < args.size()) {
    if (args.kind(k) != Tok::Ident)
      return Err{BuildError::malformed("charg appui", "expected a DX..RZ keyword, got " + args.opt_debug(k))};
    const auto dof = dof_index(args.text(k));
    if (!dof)
      return Err{BuildError::malformed("charg appui",
                           "unknown component '" + lower_word(args.text(k)) + "' (expected DX/DY/DZ/RX/RY/RZ)")};
    VLX_TRY(v, take_expr(args, k + 1));
    // Storing into an optional keeps `DX 0`, a displacement held at zero, apart from a DX that was
    // not written. A component given twice keeps the later value.
    d[*dof] = v.first;
    k = v.second;
  }
  auto& loads = model.load_cases[*open_case].loads;
  for (double v : list.first) loads.push_back(SupportDisp{to_i64_truncated(v), d});
  return Unit{};
}

// ---- BARRE -----------------------------------------------------------------------

BuildStatus Builder::charg_barre(const Toks& args) {
  VLX_TRY(list, read_list(args, Ids::Bars));
  size_t k = list.second;
  if (k >= args.size() || args.kind(k) != Tok::Ident) return Err{BuildError::malformed("barre-load", "expected UNI/CON/LIN")};
  const std::string form = lower_word(args.text(k++));
  // The order of the list is kept, so bars[i] and list.first[i] speak of the same bar. The loads
  // take the integer id and the messages show the number as the deck gave it.
  const std::vector<int64_t> bars = ids_truncated(list.first);
  auto& loads = model.load_cases[*open_case].loads;
  if (form == "uni" || form == "con") {
    // UNI and CON share one reader. The flag tells it to take the position along the bar before
    // the keywords, which only CON has.
    VLX_TRY(line, read_uni_con(args, k, form == "con"));
    const auto& w = line.w;
    for (int64_t b : bars) {
      if (form == "uni") loads.push_back(BarUniform{b, w[0], w[1], w[2], line.frame});
      else loads.push_back(BarConcentrated{b, line.at, w[0], w[1], w[2], 0.0, 0.0, 0.0, line.frame});
    }
    return Unit{};
  }
  if (form == "lin" || form == "par") {
    const bool lin = form == "lin";
    const char* what = lin ? "lin" : "par";
    // Each component keyword must be followed by this many values: LIN gives the two ends of the
    // loaded length and PAR three stations. `FZ -2 -5` under LIN fills w[2][0] = -2 and w[2][1] =
    // -5, and components not written stay 0.
    const size_t n_values = lin ? 2 : 3;
    double w[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // [component][station]
    std::optional<std::pair<double, double>> xl;
    bool absolute = false;
    LoadFrame frame = LoadFrame::Global;
    while (k < args.size()) {
      if (args.kind(k) != Tok::Ident) return Err{BuildError::malformed(what, args.debug(k))};
      const std::string word = lower_word(args.text(k));
      if (is_frame_word(word)) {
        frame = frame_word(word, frame), ++k;
      } else if (lin && (word == "abs" || word == "rel")) {
        // XL counts as relative unless ABS appears, and once ABS has been read a later REL does
        // not undo it. charg_defor starts from the opposite default, absolute, so the two parsers
        // cannot share this flag as it stands.
        absolute = absolute || word == "abs", ++k;
      } else if (lin && word == "xl") {
        VLX_TRY(a, take_expr(args, k + 1));
        VLX_TRY(b, take_expr(args, a.second));
        xl = std::pair<double, double>{a.first, b.first}, k = b.second;
      } else if (word == "fx" || word == "fy" || word == "fz") {
        // Turns the second letter into a row of w: fx gives 0, fy gives 1 and fz gives 2. The test
        // just above guarantees that the letter is one of these three.
        const int c = word[1] - 'x';
        k = k + 1;
        for (size_t s = 0; s < n_values; ++s) {
          VLX_TRY(v, take_expr(args, k));
          w[c][s] = v.first, k = v.second;
        }
      } else {
        return Err{BuildError::malformed(what, "unknown keyword '" + word + "'")};
      }
    }
    // w is held component by component while the load records take their values station by
    // station, which is why the first index runs fastest in these argument lists. PAR always
    // covers the whole bar, as ABS, REL and XL are refused for it above.
    if (!lin) {
      for (int64_t b : bars)
        loads.push_back(BarParabolic{b, w[0][0], w[1][0], w[2][0], w[0][1], w[1][1], w[2][1], w[0][2], w[1][2],
                                     w[2][2], frame});
      return Unit{};
    }
    for (size_t i = 0; i < bars.size(); ++i) {
      double x1 = 0.0, x2 = 1.0;
      bool check = true;
      if (xl) {
        x1 = xl->first, x2 = xl->second;
        // The conversion is made bar by bar because each has its own length. `ABS XL 1 3` becomes
        // 0.25 and 0.75 on a bar of length 4, but 0.5 and 1.5 on one of length 2, which the range
        // test then refuses.
        if (absolute) {
          VLX_TRY(length, bar_length(bars[i]));
          // A bar without a positive length cannot turn absolute positions into fractions. It
          // takes the load over its whole extent, and the range test is switched off for it.
          if (length > 0) x1 /= length, x2 /= length;
          else x1 = 0.0, x2 = 1.0, check = false;
        }
      }
      // Written as a negated chain so that a NaN, for which each comparison is false, is refused
      // as well. Equal ends pass, and so do exactly 0 and 1.
      if (check && !(0.0 <= x1 && x1 <= x2 && x2 <= 1.0))
        return Err{BuildError::malformed("lin", vlx_text::format("XL {} {} (relative) on bar {} must satisfy 0 ≤ x1 ≤ x2 ≤ 1", x1,
                                                     x2, list.first[i]))};
      loads.push_back(BarLinear{bars[i], w[0][0], w[1][0], w[2][0], w[0][1], w[1][1], w[2][1], x1, x2, frame});
    }
    return Unit{};
  }
  return Err{BuildError::malformed("barre-load", form)};
}

BuildResult<Builder::BarLoadLine> Builder::read_uni_con(const Toks& args, size_t k, bool con) const {
  BarLoadLine line;
  // In `CON 0.5 FZ -10` the position 0.5 has no keyword, so it must be taken before the loop,
  // which accepts nothing but words. The value is stored as written, without conversion by the
  // bar's length.
  if (con) {
    VLX_TRY(a, take_expr(args, k));
    line.at = a.first, k = a.second;
  }
  while (k < args.size()) {
    if (args.kind(k) != Tok::Ident) return Err{BuildError::malformed("barre-load", args.debug(k))};
    const std::string word = lower_word(args.text(k));
    if (is_frame_word(word)) {
      line.frame = frame_word(word, line.frame), ++k;
    } else if (word == "fx" || word == "fy" || word == "fz") {
      VLX_TRY(v, take_expr(args, k + 1));
      // A component written twice keeps the last value. The index is the letter's distance from x,
      // as in charg_barre.
      line.w[static_cast<size_t>(word[1] - 'x')] = v.first, k = v.second;
    } else {
      return Err{BuildError::malformed("barre-load", "unknown keyword '" + word + "'")};
    }
  }
  return line;
}

// ---- DEFOR -----------------------------------------------------------------------

BuildStatus Builder::charg_defor(const Toks& args) {
  VLX_TRY(list, read_list(args, Ids::Bars));
  size_t k = list.second;
  if (k >= args.size() || args.kind(k) != Tok::Ident) return Err{BuildError::malformed("defor", "expected CON/UNI/LIN")};
  const std::string form = lower_word(args.text(k++));
  // The form is checked first because the loop below depends on it for the number of values, the
  // words allowed and the wording of its messages.
  if (form != "con" && form != "uni" && form != "lin")
    return Err{BuildError::malformed("defor", "expected CON/UNI/LIN, got " + form)};
  const char* what = form == "con" ? "defor" : form == "uni" ? "defor uni" : "defor lin";
  const char* word_what = form == "con" ? "defor con" : what;
  const std::vector<int64_t> bars = ids_truncated(list.first);
  auto& loads = model.load_cases[*open_case].loads;
  // Components in the order dx, dy, dz, rx, ry, rz; two stations for LIN.
  double v[6][2] = {};
  std::optional<std::pair<double, double>> xl;
  // Positions are absolute lengths unless REL appears, and one REL is enough whatever follows it.
  bool relative = false;
  const size_t stations = form == "lin" ? 2 : 1;
  while (k < args.size()) {
    if (args.kind(k) != Tok::Ident) return Err{BuildError::malformed(what, args.debug(k))};
    const std::string word = lower_word(args.text(k));
    // GLO is an error, not ignored, since the records built below carry no frame and the values
    // would be taken in the bar's axes. LOC names the frame already in use and is skipped.
    if (word == "glo")
      return Err{BuildError::malformed("defor", "GLO frame not supported for imposed deformations (local frame only)")};
    if (word == "loc") {
      ++k;
      continue;
    }
    // UNI has no position, so under it ABS, REL and XL are not taken here and go on to the
    // component lookup, which reports them as unknown keywords.
    if (form != "uni" && (word == "abs" || word == "rel")) {
      relative = relative || word == "rel", ++k;
      continue;
    }
    if (form != "uni" && word == "xl") {
      VLX_TRY(a, take_expr(args, k + 1));
      k = a.second;
      double b = 0.0;
      // CON sits at one point and reads one abscissa. LIN needs the start and the end, so it reads
      // a second one.
      if (form == "lin") {
        VLX_TRY(bv, take_expr(args, k));
        b = bv.first, k = bv.second;
      }
      xl = std::pair<double, double>{a.first, b};
      continue;
    }
    const auto dof = dof_index(word);
    // Indices 1 and 2 are DY and DZ. Only CON can hold them, as a ShearDislocation. For UNI and
    // LIN there is no record for a transverse shear strain, so the line fails here instead of
    // losing the component.
    if (dof && form != "con" && (*dof == 1 || *dof == 2)) {
      if (form == "uni")
        return Err{BuildError::malformed("defor uni", word + " (uniform transverse shear strain) is not representable in the "
                                                 "initial-strain model")};
      return Err{BuildError::malformed("defor lin",
                           word + " (transverse shear strain) is not representable in the initial-strain model")};
    }
    if (!dof) return Err{BuildError::malformed(word_what, "unknown keyword '" + word + "'")};
    k = k + 1;
    for (size_t s = 0; s < stations; ++s) {
      VLX_TRY(x, take_expr(args, k));
      v[*dof][s] = x.first, k = x.second;
    }
  }
  if (form == "con") {
    bool any = false;
    // The test is on values, not on words: `CON DX 0` counts as no jump. Only station 0 is looked
    // at because CON reads a single value per component.
    for (auto& c : v) any = any || c[0] != 0.0;
    if (!any) return Err{BuildError::malformed("defor", "CON specifies no jump (need at least one of DX/DY/DZ/RX/RY/RZ)")};
    // Without XL the jump sits at the start of the bar, which is 0 in absolute and relative terms
    // alike.
    const double x = xl ? xl->first : 0.0;
    for (size_t i = 0; i < bars.size(); ++i) {
      double at;
      if (!relative) {
        // The length test comes first so that the division below cannot meet zero. The record
        // holds a fraction of the bar: XL 2 on a bar of length 8 is stored as 0.25, and XL 9 on it
        // is refused.
        VLX_TRY(length, bar_length(bars[i]));
        if (length <= 0 || x < 0 || x > length)
          return Err{BuildError::malformed("defor con", vlx_text::format("XL {} (ABS) must be in [0,{}] for bar {}", x, length,
                                                             list.first[i]))};
        at = x / length;
      } else {
        // A relative position needs no bar length, so bar_length is not asked for one in this
        // branch.
        if (x < 0 || x > 1) return Err{BuildError::malformed("defor con", vlx_text::format("XL {} (REL) must be in [0,1]", x))};
        at = x;
      }
      // Picks DX, RX, RY and RZ, indices 0, 3, 4 and 5, as the jump of a Dislocation. DY and DZ go
      // to a ShearDislocation at the same abscissa, so `CON DX 0.001 DY 0.002` gives two records
      // per bar, and a part that is all zero gives none.
      const Strain4 jump{v[0][0], v[3][0], v[4][0], v[5][0]};
      if (jump[0] != 0 || jump[1] != 0 || jump[2] != 0 || jump[3] != 0) loads.push_back(Dislocation{bars[i], at, jump});
      if (v[1][0] != 0 || v[2][0] != 0) loads.push_back(ShearDislocation{bars[i], at, v[1][0], v[2][0]});
    }
    return Unit{};
  }
  if (form == "uni") {
    if (v[0][0] == 0 && v[3][0] == 0 && v[4][0] == 0 && v[5][0] == 0)
      return Err{BuildError::malformed("defor uni", "UNI specifies no strain (need DX/RX/RY/RZ)")};
    for (int64_t b : bars) loads.push_back(ImposedStrain{b, v[0][0], v[3][0], v[4][0], v[5][0]});
    return Unit{};
  }
  bool any = false;
  // DY and DZ were refused while reading, so only these four components can be nonzero. One
  // nonzero value at either station is enough.
  for (int c : {0, 3, 4, 5}) any = any || v[c][0] != 0 || v[c][1] != 0;
  if (!any) return Err{BuildError::malformed("defor lin", "LIN specifies no strain (need at least one of DX/RX/RY/RZ)")};
  for (int64_t b : bars) {
    double x1 = 0.0, x2 = 1.0;
    if (xl) {
      x1 = xl->first, x2 = xl->second;
      // Absolute ends are divided by this bar's own length. A bar without a positive length takes
      // the strain from end to end, and without XL each bar does the same.
      if (!relative) {
        VLX_TRY(length, bar_length(b));
        if (length > 0) x1 /= length, x2 /= length;
        else x1 = 0.0, x2 = 1.0;
      }
    }
    loads.push_back(ImposedStrainLinear{b, x1, x2, Strain4{v[0][0], v[3][0], v[4][0], v[5][0]},
                                        Strain4{v[0][1], v[3][1], v[4][1], v[5][1]}});
  }
  return Unit{};
}

// ---- TEMP, POIDS -----------------------------------------------------------------

BuildStatus Builder::charg_temp(const Toks& args) {
  VLX_TRY(list, read_list(args, Ids::Bars));
  size_t k = list.second;
  // The word UNI may be written or left out before the values. Removing it here keeps it from
  // being taken for the first keyword.
  if (args.is_word(k, "uni")) ++k;
  double t[3] = {0, 0, 0};
  if (k < args.size() && args.kind(k) == Tok::Ident) {
    VLX_TRY(read, keyword_pairs(*this, args, k, [&](const std::string& w, double v) {
              if (w == "dt") return t[0] = v, true;
              if (w == "gy") return t[1] = v, true;
              if (w == "gz") return t[2] = v, true;
              return false;
            }));
    (void)read;
  } else {
    // Bare values are taken as dt, gy, gz in that order and may stop early, leaving the rest 0. A
    // fourth value or a keyword after them is caught by the test that follows.
    for (int c = 0; c < 3 && k < args.size(); ++c) {
      VLX_TRY(v, take_expr(args, k));
      t[c] = v.first, k = v.second;
    }
    if (k < args.size())
      return Err{BuildError::malformed("charg", "unexpected tokens after CHARG TEMP <list> <dt> <gy> <gz>: " + args.opt_debug(k))};
  }
  auto& loads = model.load_cases[*open_case].loads;
  for (double v : list.first) loads.push_back(Thermal{to_i64_truncated(v), t[0], t[1], t[2]});
  return Unit{};
}

// The text sits in the unnamed namespace, so code outside this source file can reach it only
// through this function.
const char* poids_list_note() { return kPoidsNote; }

BuildResult<bool> Builder::read_poids_line(const Toks& rest) const {
  Toks args = rest;
  if (args.is_word(0, "propre")) args = args.from(1);
  bool specific = false;
  // The result tells whether the line named particular bars. Nothing after PROPRE and TOUT both
  // give false. A particular list gives true in lenient mode and an error otherwise, so a caller
  // that sees true is always in lenient mode.
  if (!args.empty()) {
    auto parsed = parse_list(args, env);
    if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
    specific = !parsed->first.all;
    if (specific && !lenient)
      return Err{BuildError::malformed("poids propre",
                           "a specific bar list is not representable (self-weight is global in the IR); use TOUT or "
                           "omit the list")};
  }
  return specific;
}

std::array<double, 3> Builder::poids_gravity() const {
  // Gravity points down the vertical axis of the model: along -Y when the analysis is Plane and
  // along -Z for the other options.
  const bool plane = model.option == AnalysisOption::Plane;
  return {0.0, plane ? -kPoidsGravity : 0.0, plane ? 0.0 : -kPoidsGravity};
}

BuildStatus Builder::charg_poids(const Toks& rest) {
  VLX_TRY(specific, read_poids_line(rest));
  auto& loads = model.load_cases[*open_case].loads;
  // The self-weight covers the whole structure, so a second record in one case would count it
  // twice. A repeated POIDS line is still read and can still fail, but it adds neither a load nor
  // a note.
  for (const Load& l : loads)
    if (std::holds_alternative<SelfWeight>(l)) return Unit{};
  if (specific) record_note(*this, kPoidsNote);
  const auto g = poids_gravity();
  loads.push_back(SelfWeight{g[0], g[1], g[2]});
  return Unit{};
}

// ---- combined-load cases ---------------------------------------------------------

BuildStatus Builder::comb_line(const Toks& stmt) {
  // Needs comb_case to be set by a CHARG ... COMB header. FIN only closes it, since the terms were
  // copied line by line.
  if (stmt.is_word(0, "fin")) {
    comb_case.reset();
    return Unit{};
  }
  // A term may start with CHARG or directly with its case numbers: `CHARG 1 2 1.35` and `1 2 1.35`
  // are read alike.
  const Toks body = stmt.is_word(0, "charg") ? stmt.from(1) : stmt;
  auto parsed = parse_list(body, env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  if (parsed->first.all)
    return Err{BuildError::malformed("charg comb", "TOUT is not allowed as a combined-load term (list the case numbers explicitly)")};
  if (parsed->first.values.empty())
    return Err{BuildError::malformed("charg comb", "a combined-load term needs at least one case number")};
  size_t k = parsed->second;
  // A term without a coefficient is copied at full value.
  double coef = 1.0;
  if (k < body.size()) {
    VLX_TRY(c, take_expr(body, k));
    coef = c.first, k = c.second;
    if (k < body.size()) return Err{BuildError::malformed("charg comb", "unexpected tokens after CHARG <list> <coef>")};
  }
  const size_t self = *comb_case;
  const int64_t own_id = model.load_cases[self].id;
  // Case numbers are rounded here just as cmd_charg rounds the number of a header, so both sides
  // of the comparison below follow one rule.
  const std::vector<int64_t> ids = ids_rounded(parsed->first.values);
  // The loads are copied as the line is read, so a term must name a case
  // written above it: a typo, a case written further down or the combined
  // case itself would leave the combination without that term.  The whole
  // line is judged before any copy.
  std::vector<size_t> sources(ids.size(), model.load_cases.size());
  // Each entry of sources starts at load_cases.size(), which is no valid index and so means "no
  // case found". Entries that keep it are skipped in the copy loop.
  for (size_t k = 0; k < ids.size(); ++k) {
    std::string text;
    if (ids[k] == own_id) {
      text = vlx_text::format(
          "CHARG {} COMB: a term names the combined case {} itself (a combined case copies the loads of other "
          "cases, written above it)",
          own_id, own_id);
    } else {
      // The first case with this number is taken if several share it. The combined case is already
      // in load_cases, which is why its own number is tested before this search.
      for (size_t c = 0; c < model.load_cases.size(); ++c)
        if (model.load_cases[c].id == ids[k]) {
          sources[k] = c;
          break;
        }
      if (sources[k] < model.load_cases.size()) continue;
      text = vlx_text::format(
          "CHARG {} COMB: load case {} is not defined before this term (a combined case copies the loads of the "
          "cases written above it)",
          own_id, ids[k]);
    }
    // In strict mode the first bad term ends the line with nothing copied. In lenient mode it
    // leaves a note and the remaining terms are still used.
    if (!lenient) return Err{BuildError::malformed("charg comb", text)};
    record_note(*this, text + vlx_text::format(" -- that term is left out of case {}.", own_id));
  }
  // Terms are added in written order, and a number listed twice is copied twice, so its effect
  // counts double.
  for (size_t c : sources) {
    if (c == model.load_cases.size()) continue;
    const std::vector<Load> source = model.load_cases[c].loads;  // copied as read now
    auto& target = model.load_cases[self].loads;
    for (size_t k = 0; k < source.size(); ++k) {
      // Loads other than imposed displacements simply add up when they stand side by side, so a
      // scaled copy at the end of the list is enough.
      if (!std::holds_alternative<SupportDisp>(source[k])) {
        target.push_back(scaled(source[k], coef));
        continue;
      }
      // An imposed displacement of a DOF replaces an earlier one of that DOF
      // in its case, but the terms of a combination add up: each DOF takes
      // the value its source case holds (its last), scaled, summed into the
      // one record of the combined case that holds that DOF.
      SupportDisp d = std::get<SupportDisp>(scaled(source[k], coef));
      // Each DOF is settled alone, as one record may hold several. Say the source has DX 0.01 then
      // DX 0.02 for a node, the coefficient is 1.5 and the target already holds DX 0.01 there: the
      // first is dropped, and the second gives 0.03 and raises the target to 0.04.
      for (size_t comp = 0; comp < 6; ++comp) {
        if (!d.d[comp]) continue;
        const auto sets = [&](const Load& l) {
          const auto* o = std::get_if<SupportDisp>(&l);
          return o && o->node == d.node && o->d[comp].has_value();
        };
        // Only records after the current one are searched, so the last record that sets this DOF
        // is the one that survives.
        if (std::any_of(source.begin() + static_cast<std::ptrdiff_t>(k) + 1, source.end(), sets)) {
          d.d[comp].reset();
          continue;
        }
        for (Load& l : target)
          if (sets(l)) {
            *std::get<SupportDisp>(l).d[comp] += *d.d[comp];
            // The component is cleared once it has been added in, otherwise the push below would
            // store it a second time.
            d.d[comp].reset();
            break;
          }
      }
      // Pushes only what found no partner in the target. A record whose components were all
      // replaced or merged would be empty and is dropped.
      if (std::any_of(d.d.begin(), d.d.end(), [](const auto& v) { return v.has_value(); })) target.push_back(d);
    }
  }
  return Unit{};
}

}  // namespace vlx_rk5
