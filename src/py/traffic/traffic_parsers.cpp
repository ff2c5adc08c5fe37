/*
 * Turns the words, class numbers and load lists of Python calls into the analysis layer's enums
 * and plain vectors, or raises ValueError. A word parser reduces the text to a bare form, searches
 * a fixed table of such forms with `lookup`, and quotes the reduced word when nothing matches.
 * Lane weights take the longest path: the scheme word becomes a `DegressivityScheme`, the analysis
 * layer computes its per-lane list, and that list is then multiplied in or replaced by one
 * coefficient per loaded count. The list checks name the element at fault and leave the test
 * itself to `finite_arg`. Nothing is remembered between calls.
 */
#include "py/traffic/traffic_parsers.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "py/binding/error.hpp"
#include "text/format.hpp"

namespace vantelorix {

namespace tr = vlx_analysis::traffic;
using vlx_py::raise_value_error;

namespace {

// ASCII capitals to small letters; spaces, hyphens and underscores removed.
std::string fold_word(const std::string& text) {
  // "Convoy-File Cumul" becomes "convoyfilecumul". Other characters, full stops and non-ASCII
  // bytes included, pass through unchanged, so a word containing them matches only a key that has
  // them too.
  std::string out;
  for (char ch : text) {
    if (ch == ' ' || ch == '-' || ch == '_') continue;
    out.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  return out;
}

// Linear search returning the first equal key; N is deduced from the array, so a table can grow
// without a separate count. The comparison is exact: the caller must fold the word, and the keys
// must be written in that same folded form.
template <class T, size_t N>
std::optional<T> lookup(const std::string& word, const std::pair<std::string_view, T> (&table)[N]) {
  for (const auto& [w, v] : table)
    if (word == w) return v;
  return std::nullopt;
}

}  // namespace

// Declared [[noreturn]] in the header: callers dereference a failed-or-valid result on the very
// next line and rely on control not coming back here.
void traffic_err(const tr::TrafficError& e) { raise_value_error(e.message()); }
void placement_err(const tr::PlacementError& e) { raise_value_error(e.message()); }

tr::EurocodeClass eurocode_class(uint8_t cls) {
  // The range test has to come before the subtraction: 0 would give -1, which is no class. Class 1
  // maps to enumerator value 0 and class 6 to 5, so the enum must keep the classes in this order
  // from zero.
  if (cls < 1 || cls > 6)
    raise_value_error(vlx_text::format("EN 1991-2 traffic class must be 1, 2, 3 (EN/Setra) or 4, 5, 6 (tonnage class "
                                       "19t/12t/3.5t) (got {}); the class is required - there is no default",
                                       cls));
  return static_cast<tr::EurocodeClass>(cls - 1);
}

tr::EurocodeAlpha class_alphas_or_raise(tr::EurocodeClass c) {
  auto a = tr::class_alphas(c);
  if (!a) traffic_err(a.error());
  return *a;
}

tr::LaneMode lane_mode_from(const std::string& text) {
  using M = tr::LaneMode;
  // Keys are in `fold_word` form; one written with a capital or an underscore could not match. The
  // bare words choose the convoy modes, so "cumul" gives ConvoyFileCumul, while the distributed
  // modes need "dist", "distributed" or "voie" in the word, as in "distcumul".
  static const std::pair<std::string_view, M> kWords[] = {
      {"convoylongitudinal", M::ConvoyLongitudinal},
      {"longitudinal", M::ConvoyLongitudinal},
      {"convoyfilecumul", M::ConvoyFileCumul},
      {"cumul", M::ConvoyFileCumul},
      {"filecumul", M::ConvoyFileCumul},
      {"convoyfilenumbering", M::ConvoyFileNumbering},
      {"numbering", M::ConvoyFileNumbering},
      {"filenumbering", M::ConvoyFileNumbering},
      {"convoyfrontabreast", M::ConvoyFrontAbreast},
      {"front", M::ConvoyFrontAbreast},
      {"abreast", M::ConvoyFrontAbreast},
      {"frontabreast", M::ConvoyFrontAbreast},
      {"convoydamier", M::ConvoyDamier},
      {"damier", M::ConvoyDamier},
      {"distributedlongitudinal", M::DistributedLongitudinal},
      {"distlongitudinal", M::DistributedLongitudinal},
      {"distributedvoiecumul", M::DistributedVoieCumul},
      {"voiecumul", M::DistributedVoieCumul},
      {"distcumul", M::DistributedVoieCumul},
      {"distributeddamier", M::DistributedDamier},
      {"distdamier", M::DistributedDamier},
  };
  const std::string w = fold_word(text);
  if (auto m = lookup(w, kWords)) return *m;
  raise_value_error(vlx_text::format(
      "unknown lane mode '{}'; expected one of convoy_longitudinal / convoy_file_cumul / convoy_file_numbering / "
      "convoy_front_abreast / convoy_damier / distributed_longitudinal / distributed_voie_cumul / distributed_damier",
      w));
}

tr::DegressivityScheme degressivity_scheme(const std::string& text, tr::BridgeClass bridge_class,
                                           std::optional<tr::EurocodeClass> en_class) {
  using K = tr::DegressivityScheme::Kind;
  // The accepted words name five forms, but A1 and Bc share the single kind Fascicule61 and differ
  // in the table, so the word table cannot map straight to `Kind`.
  enum class Form { A1, Bc, None, Equal, En };
  static const std::pair<std::string_view, Form> kWords[] = {
      {"a1", Form::A1},         {"fasc61a", Form::A1},    {"systema", Form::A1},   {"fascicule61a", Form::A1},
      {"bc", Form::Bc},         {"fasc61b", Form::Bc},    {"systemb", Form::Bc},   {"fascicule61b", Form::Bc},
      {"none", Form::None},     {"equal", Form::Equal},   {"equalfiles", Form::Equal},
      {"enclass", Form::En},    {"enclassi", Form::En},   {"eurocode", Form::En},  {"alpha", Form::En},
  };
  const std::string w = fold_word(text);
  const auto form = lookup(w, kWords);
  if (!form)
    raise_value_error(vlx_text::format(
        "unknown degressivity scheme '{}'; expected one of none / equal / fasc61_a / fasc61_b / en_class", w));
  tr::DegressivityScheme s;
  switch (*form) {
    // Only this branch uses `bridge_class`; the other kinds ignore it and leave the field as
    // `DegressivityScheme` initialises it.
    case Form::A1:
    case Form::Bc:
      s.kind = K::Fascicule61;
      s.table = *form == Form::A1 ? tr::DegressivityTable::A1 : tr::DegressivityTable::Bc;
      s.bridge_class = bridge_class;
      break;
    case Form::None: s.kind = K::None; break;
    case Form::Equal: s.kind = K::Equal; break;
    case Form::En:
      // The class is optional for the caller because the other forms work without it; here it is
      // dereferenced below, so its absence must be refused first.
      if (!en_class)
        raise_value_error(
            "degressivity 'en_class' needs an EN traffic class; use lm1_worst_placement(...) (its `class` argument "
            "supplies it) or the module function vantelorix.degressivity_weights(scheme, lanes, eurocode_class=...)");
      s.kind = K::EnClass;
      s.en_class = *en_class;
      break;
  }
  return s;
}

tr::LaneWeighting resolve_traffic_weights(const std::optional<std::vector<double>>& weights,
                                          const std::optional<std::string>& degressivity, uint64_t lane_count,
                                          tr::BridgeClass bridge_class, std::optional<tr::EurocodeClass> en_class) {
  // Without a scheme the given weights go through as they are, and a missing list stays missing.
  // The lane count is not consulted on this path.
  if (!degressivity) return tr::LaneWeighting{weights, {}};
  const tr::DegressivityScheme s = degressivity_scheme(*degressivity, bridge_class, en_class);
  auto scheme = tr::degressivity_weights(s, lane_count);
  if (!scheme) traffic_err(scheme.error());
  // Lengths must agree before the product below, which indexes both lists with one counter.
  if (weights && weights->size() != scheme->size())
    raise_value_error(vlx_text::format("supplied weights length {} does not match the lane count {}", weights->size(),
                                       scheme->size()));
  // Here the scheme's own list has served only to report errors and to check the length; it is not
  // multiplied in, or the coefficient would be applied twice.
  if (s.kind == tr::DegressivityScheme::Kind::Fascicule61) {
    // The coefficient goes with the number of files actually loaded: the
    // placement tries every count, each with its own coefficient (the cell
    // of every lane loaded exists, so do those of fewer).
    tr::LaneWeighting w{weights, {}};
    // Entry k - 1 belongs to k loaded files: with 3 lanes, `by_files[0]` is for one file and
    // `by_files[2]` for three.
    for (uint64_t k = 1; k <= lane_count; ++k)
      w.by_files.push_back(*tr::fascicule61_coefficient(s.table, s.bridge_class, k));
    return w;
  }
  if (!weights) return tr::LaneWeighting{std::move(scheme).value(), {}};
  std::vector<double> out(weights->size());
  // Weights {1.0, 0.5} with scheme values {1.0, 0.8} give {1.0, 0.4}. `by_files` stays empty,
  // since the scheme is already contained in the product.
  for (size_t i = 0; i < out.size(); ++i) out[i] = (*weights)[i] * (*scheme)[i];
  return tr::LaneWeighting{std::move(out), {}};
}

tr::SpecialVehicle special_vehicle(const std::string& text) {
  using V = tr::SpecialVehicle;
  // These keys are in capitals without separators, unlike the tables above, so the word is folded
  // by the loop below and not by `fold_word`. "vs_48_grue" becomes "VS48GRUE", and "d2.f1" becomes
  // "D2F1".
  static const std::pair<std::string_view, V> kWords[] = {
      {"C1", V::C1},   {"C2", V::C2},   {"D2F1", V::D2F1},         {"D3F1", V::D3F1},         {"D3F2", V::D3F2},
      {"E2F1", V::E2F1}, {"E3F1", V::E3F1}, {"E3F2", V::E3F2},     {"VS48", V::VS_48_GRUE},   {"GRUE48", V::VS_48_GRUE},
      {"VS48GRUE", V::VS_48_GRUE},
  };
  std::string w;
  for (char ch : text) {
    if (ch == '.' || ch == '_' || ch == ' ') continue;
    w.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
  }
  if (auto v = lookup(w, kWords)) return *v;
  raise_value_error(vlx_text::format("unknown LM3 special vehicle '{}'; expected one of "
                                     "C1/C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2/VS_48_GRUE (the vehicle is required - there is "
                                     "no default)",
                                     w));
}

// Returns the value unchanged so that a check can stand inside an expression; `what` is used only
// for the message.
double finite_arg(const char* what, double v) {
  if (!std::isfinite(v)) raise_value_error(vlx_text::format("{} must be finite (got {})", what, v));
  return v;
}

std::vector<std::pair<double, double>> finite_axles(const char* what,
                                                    const std::vector<std::tuple<double, double>>& axles) {
  std::vector<std::pair<double, double>> out;
  out.reserve(axles.size());
  for (size_t k = 0; k < axles.size(); ++k) {
    const auto& [offset, load] = axles[k];
    // The temporary string lives until the end of the full expression, so the `c_str()` pointer is
    // valid throughout the call. For axle 2 of "axles" the name reads "axles[2] offset".
    finite_arg(vlx_text::format("{}[{}] offset", what, k).c_str(), offset);
    finite_arg(vlx_text::format("{}[{}] load", what, k).c_str(), load);
    out.emplace_back(offset, load);
  }
  return out;
}

std::vector<vlx_analysis::LoadBlock> finite_blocks(const char* what, const std::vector<std::tuple<double, double, double>>& blocks) {
  std::vector<vlx_analysis::LoadBlock> out;
  out.reserve(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    const auto& [start, length, total] = blocks[k];
    finite_arg(vlx_text::format("{}[{}] start", what, k).c_str(), start);
    // Tested for finiteness before sign: a NaN compares false with `< 0.0` and would pass the next
    // test. A length of zero is accepted.
    finite_arg(vlx_text::format("{}[{}] length", what, k).c_str(), length);
    // A block of negative length covers nothing and its load would vanish.
    if (length < 0.0) raise_value_error(vlx_text::format("{}[{}] length must be >= 0 (got {})", what, k, length));
    finite_arg(vlx_text::format("{}[{}] total", what, k).c_str(), total);
    out.push_back({start, length, total});
  }
  return out;
}

// Hands back the caller's own optional, not a copy, so the result must not outlive the argument; a
// reference kept from a temporary would dangle. An absent list passes, as does an empty one.
const std::optional<std::vector<double>>& finite_weights(const std::optional<std::vector<double>>& weights) {
  if (weights)
    for (size_t k = 0; k < weights->size(); ++k)
      finite_arg(vlx_text::format("weights[{}]", k).c_str(), (*weights)[k]);
  return weights;
}

}  // namespace vantelorix
