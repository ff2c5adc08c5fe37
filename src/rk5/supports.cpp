// APPUI (rigid, skew and elastic supports, the EL stiffness over several
// rows), ART (end releases), EXC (end eccentricities) and BETA (roll angle).
#include "model/end_offset.hpp"
#include "rk5/builder.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// Model order of the deck's row-packed lower triangle: model entry m is deck term kColumnOrder[m].
constexpr size_t kColumnOrder[21] = {0, 1, 3, 6, 10, 15, 2, 4, 7, 11, 16, 5, 8, 12, 17, 9, 13, 18, 14, 19, 20};

// A token as the deck wrote it: a number in plain decimal, a word as
// written, anything else by its kind.
std::string shown_token(const Toks& args, size_t k) {
  switch (args.kind(k)) {
    case Tok::Number: return vlx_text::format("{}", args[k].value);
    case Tok::Ident:
    case Tok::QuotedString: return std::string(args.text(k));
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    default: return args.debug(k);
  }
}

}  // namespace

// The position found is the index into the blocked array of a support, so the order of this table
// is fixed: `rz` gives 5. nullopt lets cmd_appui go on to try its clause words.
std::optional<size_t> dof_index(std::string_view word) {
  static constexpr std::string_view kWords[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  for (size_t k = 0; k < 6; ++k)
    if (word_is(word, kWords[k])) return k;
  return std::nullopt;
}

// terms must hold 6 values for a diagonal and 21 for a full matrix; they are indexed without a
// check. close_el is reached only when the count has come to el.expected.
vlx_model::SupportKind el_kind_from_terms(bool diagonal, const std::vector<double>& terms) {
  if (diagonal) {
    vlx_model::SupportElasticDiag d;
    for (size_t k = 0; k < 6; ++k) d.k[k] = terms[k];
    return d;
  }
  vlx_model::SupportElasticFull f;
  // The deck gives the lower triangle row by row, so row r, column c is term r(r+1)/2 + c, while
  // the model runs down the columns. Entry 6 opens the second column at row 1, column 1, which is
  // deck term 1 + 1 = 2, as the table says.
  for (size_t m = 0; m < 21; ++m) f.k[m] = terms[kColumnOrder[m]];
  return f;
}

// support_at_ maps a node to its place in model.supports, so that list must not be reordered or
// shortened without updating the map. A second APPUI on a node replaces the whole earlier support,
// blocked directions included, and does not merge with it.
void Builder::set_support(int64_t node, const vlx_model::Support& support) {
  auto [it, fresh] = support_at_.try_emplace(node, model.supports.size());
  if (fresh) model.supports.push_back(support);
  else model.supports[it->second] = support;
}

void Builder::close_el(PendingEl el) {
  vlx_model::Support s;
  s.blocked = el.blocked;
  s.kind = el_kind_from_terms(el.diagonal, el.terms);
  s.rot_alpha = el.rot;
  for (int64_t node : el.nodes) {
    s.node = node;
    set_support(node, s);
  }
}

// ---- APPUI ---------------------------------------------------------------------

BuildStatus Builder::cmd_appui(const Toks& args) {
  if (args.empty()) return Unit{};
  VLX_TRY(list, read_list(args, Ids::Nodes));
  std::vector<double> nodes = std::move(list.first);
  std::array<bool, 6> blocked{};
  std::optional<double> rot;
  size_t k = list.second;
  while (k < args.size()) {
    // The node list ends at the first token that no comma joins to it: a
    // value there (`APPUI 2 3 DY`) is a node the line would leave free.
    if (args.kind(k) != Tok::Ident)
      return Err{BuildError::malformed(
          "appui", vlx_text::format("`{}` stands outside the node list: the nodes of one APPUI are joined by commas "
                                    "(`2, 3`) or written as an interval (`2 A 3`), and a node left out of the list "
                                    "would get no support",
                                    shown_token(args, k)))};
    const std::string_view word = args.text(k);
    if (auto dof = dof_index(word)) {
      blocked[*dof] = true;
      ++k;
    } else if (word_is(word, "rot")) {
      VLX_TRY(v, take_expr(args, k + 1));
      rot = v.first;
      k = v.second;
    } else if (word_is(word, "noeud")) {
      VLX_TRY(other, read_list(args.from(k + 1), Ids::Nodes));
      // NOEUD replaces the nodes read so far instead of adding to them. other.second counts from
      // the token after NOEUD, hence k + 1 + other.second.
      nodes = std::move(other.first);
      k = k + 1 + other.second;
    } else if (word_is(word, "el")) {
      // The remaining tokens are all read as stiffness terms, so directions and ROT take effect
      // only when written before EL.
      return appui_el_start(args, k + 1, ids_truncated(nodes), blocked, rot);
    } else if (word_is(word, "decol")) {
      return Err{BuildError::malformed("appui",
                           "DECOL (compression-only / uplift) supports are not wired through the CHARG/PHASAGE exec "
                           "path yet; a DECOL clause must not be silently treated as rigid")};
    } else if (word_is(word, "x") || word_is(word, "y") || word_is(word, "z") || word_is(word, "a") ||
               word_is(word, "non") || word_is(word, "pos") || word_is(word, "neg") || word_is(word, "pas")) {
      ++k;
    } else {
      return Err{BuildError::malformed("appui", "unknown clause / DOF keyword '" + std::string(word) + "'")};
    }
  }
  vlx_model::Support s;
  // Supports are stored only after the whole row has been read, so a bad clause leaves the model
  // as it was.
  s.blocked = blocked;
  s.kind = vlx_model::SupportRigid{};
  s.rot_alpha = rot;
  for (double v : nodes) {
    s.node = to_i64_truncated(v);
    set_support(s.node, s);
  }
  return Unit{};
}

BuildStatus Builder::appui_el_start(const Toks& args, size_t pos, std::vector<int64_t> nodes,
                                    std::array<bool, 6> blocked, std::optional<double> rot) {
  PendingEl el;
  if (args.is_word(pos, "di")) el.diagonal = true, el.expected = 6, ++pos;
  VLX_TRY(terms, read_all_exprs(args, pos));
  // Too many terms is an error at once, the exact count closes the support, and fewer leave it in
  // pending_el for appui_el_row to complete. `EL DI` with four terms waits for two more.
  if (terms.size() > el.expected)
    return Err{BuildError::malformed(el.diagonal ? "appui-el-di" : "appui-el",
                         vlx_text::format("EL{} expects {} terms (SPATIALE), got {} (reduced PLANE/GRILL EL sets are "
                                          "not supported)",
                                          el.diagonal ? " DI" : "", el.expected, terms.size()))};
  el.rot = rot, el.nodes = std::move(nodes), el.terms = std::move(terms), el.blocked = blocked;
  if (el.terms.size() == el.expected) close_el(std::move(el));
  else pending_el = std::move(el);
  return Unit{};
}

BuildStatus Builder::appui_el_row(const Toks& stmt) {
  // A row opening with anything other than a number, a sign or an opening parenthesis is not taken
  // as terms, so the stiffness is reported as unfinished. The caller must have an open pending_el,
  // which is used below without a test.
  const Tok first = stmt.kind(0);
  if (first != Tok::Number && first != Tok::LParen && first != Tok::Plus && first != Tok::Minus)
    return Err{BuildError::malformed("appui-el",
                         "APPUI ... EL stiffness ended before all terms were given (the row-packed lower triangle / "
                         "diagonal must be completed before the next command)")};
  VLX_TRY(terms, read_all_exprs(stmt, 0));
  PendingEl& el = *pending_el;
  el.terms.insert(el.terms.end(), terms.begin(), terms.end());
  if (el.terms.size() > el.expected) {
    // el refers into pending_el, so its content is moved out before the reset; the message still
    // needs the count. The support is dropped altogether and no node receives it.
    const PendingEl dropped = std::move(el);
    pending_el.reset();
    return Err{BuildError::malformed(dropped.diagonal ? "appui-el-di" : "appui-el",
                         vlx_text::format("EL stiffness has too many terms: expected {}, got {}", dropped.expected,
                                          dropped.terms.size()))};
  }
  if (el.terms.size() == el.expected) {
    PendingEl done = std::move(el);
    pending_el.reset();
    close_el(std::move(done));
  }
  return Unit{};
}

// ---- ART -----------------------------------------------------------------------

BuildStatus Builder::cmd_art(const Toks& args) {
  if (args.empty()) return Err{BuildError::malformed("art", "expected a bar list and an OR/EX release clause")};
  VLX_TRY(list, read_list(args, Ids::Bars));
  // The releases are collected in a fresh object that later replaces each bar's old ones, so an
  // ART row states both ends in full: a release from an earlier row that is not repeated is lost.
  vlx_model::EndReleases rel;
  int side = -1;  // 0 origin, 1 extremity
  for (size_t k = list.second; k < args.size(); ++k) {
    if (args.kind(k) != Tok::Ident) return Err{BuildError::malformed("art", "expected OR/EX/RY/RZ, got " + args.opt_debug(k))};
    const std::string w = lower_word(args.text(k));
    if (w == "or" || w == "ex") {
      // A side stays in force until the next one: `OR RY RZ EX RY` sets ry_or, rz_or and ry_ex.
      side = w == "or" ? 0 : 1;
    } else if (w == "ry" || w == "rz") {
      if (side < 0)
        return Err{BuildError::malformed("art", w == "ry" ? "RY must follow an OR/EX side keyword" : "RZ must follow an OR/EX side keyword")};
      if (w == "ry") (side == 0 ? rel.ry_or : rel.ry_ex) = true;
      else (side == 0 ? rel.rz_or : rel.rz_ex) = true;
    } else {
      return Err{BuildError::malformed("art", "unknown ART keyword '" + w + "' (expected OR/EX/RY/RZ)")};
    }
  }
  if (side < 0)
    return Err{BuildError::malformed("art", "ART needs at least one OR/EX side (an empty ART would clear no specific releases)")};
  // An unknown bar stops the row here; bars earlier in the list have already been changed.
  for (double v : list.first) {
    vlx_model::Bar* bar = find_bar(to_i64_truncated(v));
    if (!bar)
      return Err{BuildError::malformed("art", vlx_text::format("unknown bar {} (declare it with BARRE/GENER before ART)", v))};
    bar->releases = rel;
  }
  return Unit{};
}

// ---- EXC -----------------------------------------------------------------------

BuildStatus Builder::cmd_exc(const Toks& args) {
  if (args.empty()) return Unit{};
  VLX_TRY(list, read_list(args, Ids::Bars));
  size_t k = list.second;
  if (k >= args.size()) return Err{BuildError::malformed("exc", "EXC needs at least one OR/EX side with offset coordinates")};
  const bool spatial = model.option == vlx_model::AnalysisOption::Spatiale;
  // A side the row does not name stays empty, and both ends are written at the bottom, so an EXC
  // row with only OR also replaces what the EX end of the bar had.
  std::optional<vlx_model::Vec3> sides[2];
  auto side_word = [&](size_t i) { return args.is_word(i, "or") || args.is_word(i, "ex"); };
  while (k < args.size()) {
    if (args.kind(k) != Tok::Ident) return Err{BuildError::malformed("exc", "expected OR/EX, got " + args.opt_debug(k))};
    const std::string w = lower_word(args.text(k));
    if (w != "or" && w != "ex") return Err{BuildError::malformed("exc", "unknown EXC keyword '" + w + "' (expected OR/EX)")};
    ++k;
    // Coordinates start at zero for each side, so a side may give only some of them, or none when
    // the next side or the end of the row follows at once.
    double xyz[3] = {0, 0, 0};
    if (k < args.size() && args.kind(k) == Tok::Ident) {
      if (args.is_word(k, "x") || args.is_word(k, "y") || args.is_word(k, "z")) {
        while (k < args.size() && !side_word(k)) {
          if (args.kind(k) != Tok::Ident)
            return Err{BuildError::malformed("exc", "expected X/Y/Z or OR/EX, got " + args.opt_debug(k))};
          const std::string c = lower_word(args.text(k));
          if (c != "x" && c != "y" && c != "z")
            return Err{BuildError::malformed("exc", "unknown EXC coordinate '" + c + "' (expected X/Y/Z)")};
          VLX_TRY(v, take_expr(args, k + 1));
          xyz[c[0] - 'x'] = v.first;
          k = v.second;
        }
      } else if (!side_word(k)) {
        return Err{BuildError::malformed("exc", "unexpected EXC token '" + std::string(args.text(k)) +
                                        "' (expected X/Y/Z, a coordinate, or OR/EX)")};
      }
    } else if (k < args.size()) {
      VLX_TRY(x, take_expr(args, k));
      xyz[0] = x.first, k = x.second;
      if (k < args.size() && !side_word(k)) {
        VLX_TRY(y, take_expr(args, k));
        xyz[1] = y.first, k = y.second;
        // A third bare value is taken only in a Spatiale model. In the others it stays unread, and
        // the loop then meets a number where it wants OR or EX and reports an error.
        if (spatial && k < args.size() && !side_word(k)) {
          VLX_TRY(z, take_expr(args, k));
          xyz[2] = z.first, k = z.second;
        }
      }
    }
    // This matters for the labelled form, where Z is accepted in every option; outside Spatiale
    // its value is discarded.
    if (!spatial) xyz[2] = 0.0;
    sides[w == "or" ? 0 : 1] = vlx_model::Vec3{xyz[0], xyz[1], xyz[2]};
  }
  for (double v : list.first) {
    vlx_model::Bar* bar = find_bar(to_i64_truncated(v));
    if (!bar)
      return Err{BuildError::malformed("exc", vlx_text::format("unknown bar {} (declare it with BARRE/GENER before EXC)", v))};
    bar->ecc_or = vlx_model::end_offset(sides[0]);
    bar->ecc_ex = vlx_model::end_offset(sides[1]);
  }
  return Unit{};
}

// ---- BETA ----------------------------------------------------------------------

BuildStatus Builder::cmd_beta(const Toks& args) {
  if (args.empty()) return Err{BuildError::malformed("beta", "expected a bar list and an angle")};
  VLX_TRY(list, read_list(args, Ids::Bars));
  if (list.second >= args.size()) return Err{BuildError::malformed("beta", "expected an angle after the bar list")};
  VLX_TRY(angle, take_expr(args, list.second));
  // Anything left after the expression means the row is not one list and one angle, and it is
  // refused before a bar changes.
  if (angle.second < args.size()) return Err{BuildError::malformed("beta", "unexpected tokens after BETA <list> <angle>")};
  for (double v : list.first) {
    vlx_model::Bar* bar = find_bar(to_i64_truncated(v));
    if (!bar)
      return Err{BuildError::malformed("beta", vlx_text::format("unknown bar {} (declare it with BARRE/GENER before BETA)", v))};
    // The value is stored as the expression gave it, with no conversion of unit here.
    bar->beta = angle.first;
  }
  return Unit{};
}

}  // namespace vlx_rk5
