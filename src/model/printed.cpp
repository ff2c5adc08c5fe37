// Printed forms of model records and of the values inside them.
#include "model/printed.hpp"

#include <cstdio>
#include <type_traits>
#include <variant>

#include "text/format.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace vlx_model {

namespace {

// Decodes one UTF-8 scalar at s[i]; an ill-formed sequence reads as U+FFFD
// spanning its maximal well-formed prefix (at least one byte), the usual
// lossy reading, so no input byte is silently dropped from the form.
char32_t decode_utf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  // C0 and C1 could only start overlong two-byte forms, so they fall to the last branch, as do
  // stray continuation bytes 80..BF and F5..FF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    // After E0, a second byte below A0 would spell a scalar under U+0800, which has a shorter
    // form; the 0x90 bound after F0 has the same reason.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    ++i;
    return 0xFFFD;
  }
  size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    // The size test must come first, since byte(k) has no bounds check. On failure i stops at the
    // offending byte, which is then decoded afresh: E2 82 41 gives one U+FFFD and then 'A'.
    if (k >= s.size() || byte(k) < lo || byte(k) > hi) {
      i = k;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: for E2 82 AC, cp goes 2, 0x82, 0x20AC.
    cp = (cp << 6) | (byte(k) & 0x3F);
    // The narrowed bounds apply to the second byte alone; later ones may span the full 80..BF.
    lo = 0x80, hi = 0xBF;
  }
  i = k;
  return cp;
}

// One character of a quoted text or character form.  A text escapes the
// double quote, a character the single quote; everything else is shared.
void write_escaped(std::string& out, char32_t c, bool in_text) {
  switch (c) {
    case U'\0': out += "\\0"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\\': out += "\\\\"; return;
    case U'"':
      out += in_text ? "\\\"" : "\"";
      return;
    case U'\'':
      out += in_text ? "'" : "\\'";
      return;
    default: break;
  }
  if (vlx_text::is_grapheme_extend(c) || !vlx_text::is_printable(c)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
    return;
  }
  vlx_text::append_utf8(out, c);
}

template <class T, size_t N, class W>
void write_array(std::string& out, const std::array<T, N>& a, W write_item) {
  out += '[';
  for (size_t k = 0; k < N; ++k) {
    if (k) out += ", ";
    write_item(out, a[k]);
  }
  out += ']';
}

}  // namespace

// A value matched by no case falls to the last return and reads as Spatiale, so the result is
// never null.
const char* option_name(AnalysisOption option) {
  switch (option) {
    case AnalysisOption::Plane: return "Plane";
    case AnalysisOption::Grill: return "Grill";
    case AnalysisOption::Spatiale: return "Spatiale";
  }
  return "Spatiale";
}

// Shortest round-trip digits; positional with at least one decimal when
// 1e-4 <= |x| < 1e16 (or zero), scientific without '+' or padding otherwise.
void write_f64(std::string& out, double v) { out += vlx_text::f64_debug(v); }

void write_text(std::string& out, std::string_view utf8) {
  out += '"';
  // decode_utf8 takes i by reference and advances it by at least one byte per call, which is what
  // ends this loop; an empty text gives just the two quotes.
  size_t i = 0;
  while (i < utf8.size()) write_escaped(out, decode_utf8(utf8, i), true);
  out += '"';
}

void write_char(std::string& out, char32_t c) {
  out += '\'';
  write_escaped(out, c, false);
  out += '\'';
}

void write_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

void write_i64(std::string& out, int64_t v) { out += std::to_string(v); }

void write_opt_f64(std::string& out, const std::optional<double>& v) { write_opt(out, v, write_f64); }

// An absent text prints None and an empty one Some(""), so the two stay distinct.
void write_opt_text(std::string& out, const std::optional<std::string>& v) {
  write_opt(out, v, [](std::string& o, const std::string& t) { write_text(o, t); });
}

void write_printed(std::string& out, AnalysisOption v) { out += option_name(v); }

// The PrintedFields constructor writes the name and opening brace, its destructor the closing one,
// so the form is complete only once f goes out of scope: Vec3 { x: 0.0, y: 1.5, z: -2.0 }.
void write_printed(std::string& out, const Vec3& v) {
  PrintedFields f(out, "Vec3");
  f.f64("x", v.x);
  f.f64("y", v.y);
  f.f64("z", v.z);
}

void write_printed(std::string& out, const Node& v) {
  PrintedFields f(out, "Node");
  f.i64("id", v.id);
  f.rec("pos", v.pos);
}

void write_printed(std::string& out, const EndReleases& v) {
  PrintedFields f(out, "EndReleases");
  f.boolean("ry_or", v.ry_or);
  f.boolean("rz_or", v.rz_or);
  f.boolean("ry_ex", v.ry_ex);
  f.boolean("rz_ex", v.rz_ex);
}

void write_printed(std::string& out, const SoilProps& v) {
  PrintedFields f(out, "SoilProps");
  f.f64("kfx", v.kfx);
  f.f64("kfy", v.kfy);
  f.f64("kfz", v.kfz);
  f.f64("kmx", v.kmx);
}

// A zone prints as a bare pair, without record name or field labels, so it does not go through
// PrintedFields.
void write_printed(std::string& out, const SoilZone& v) {
  out += '(';
  write_printed(out, v.props);
  out += ", ";
  write_f64(out, v.x_end);
  out += ')';
}

// An absent ecc_or, ecc_ex or soil is written as None rather than left out, so the labels are the
// same for every bar. soil_zones goes through the list overload and gives [] when empty.
void write_printed(std::string& out, const Bar& v) {
  PrintedFields f(out, "Bar");
  f.i64("id", v.id);
  f.i64("n1", v.n1);
  f.i64("n2", v.n2);
  f.i64("section", v.section);
  f.i64("material", v.material);
  f.f64("beta", v.beta);
  f.rec("releases", v.releases);
  f.opt_rec("ecc_or", v.ecc_or);
  f.opt_rec("ecc_ex", v.ecc_ex);
  f.opt_rec("soil", v.soil);
  f.rec("soil_zones", v.soil_zones);
}

void write_printed(std::string& out, const Props& v) {
  PrintedFields f(out, "Props");
  f.f64("sx", v.sx);
  f.opt_f64("sy", v.sy);
  f.opt_f64("sz", v.sz);
  f.f64("ix", v.ix);
  f.f64("iy", v.iy);
  f.f64("iz", v.iz);
  f.opt_f64("ipol", v.ipol);
  f.opt_f64("vy", v.vy);
  f.opt_f64("wy", v.wy);
  f.opt_f64("vz", v.vz);
  f.opt_f64("wz", v.wz);
  f.opt_f64("exty", v.exty);
  f.opt_f64("extz", v.extz);
}

void write_printed(std::string& out, const SectionKind& v) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        // A plain if would not compile here: the lambda is instantiated for each alternative, and
        // the other branches name members that alternative lacks.
        if constexpr (std::is_same_v<K, SectionConstant>) {
          out += "Constant(";
          write_printed(out, k.props);
          out += ')';
        } else if constexpr (std::is_same_v<K, SectionVarLin>) {
          PrintedFields f(out, "VarLin");
          // The label is or while the member is or_, because or is a reserved word in C++.
          f.rec("or", k.or_);
          f.rec("ex", k.ex);
          // The axis is one byte; bytes above 0x7f read as U+0080..U+00FF.
          write_char(f.field("axis"), static_cast<unsigned char>(k.axis));
        } else {
          PrintedFields f(out, "VarPara");
          f.rec("or", k.or_);
          f.rec("mi", k.mi);
          f.rec("ex", k.ex);
        }
      },
      v);
}

void write_printed(std::string& out, const Section& v) {
  PrintedFields f(out, "Section");
  f.i64("id", v.id);
  write_opt_text(f.field("name"), v.name);
  f.rec("kind", v.kind);
}

void write_printed(std::string& out, const Material& v) {
  PrintedFields f(out, "Material");
  f.i64("id", v.id);
  write_opt_text(f.field("name"), v.name);
  f.f64("e", v.e);
  f.f64("nu", v.nu);
  f.opt_f64("rho", v.rho);
  f.f64("g_dyn", v.g_dyn);
  f.opt_f64("alpha_temp", v.alpha_temp);
}

void write_printed(std::string& out, const SupportKind& v) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SupportRigid>) {
          out += "Rigid";
        } else if constexpr (std::is_same_v<K, SupportElasticDiag>) {
          out += "ElasticDiag(";
          // Each entry may be absent and prints as None or Some(..), while ElasticFull below
          // writes plain numbers without that wrapper.
          write_array(out, k.k, write_opt_f64);
          out += ')';
        } else if constexpr (std::is_same_v<K, SupportUnilateral>) {
          out += "Unilateral(";
          write_array(out, k.sign, write_opt_f64);
          out += ')';
        } else {
          out += "ElasticFull(";
          write_array(out, k.k, write_f64);
          out += ')';
        }
      },
      v);
}

void write_printed(std::string& out, const Support& v) {
  PrintedFields f(out, "Support");
  f.i64("node", v.node);
  write_array(f.field("blocked"), v.blocked, write_bool);
  f.rec("kind", v.kind);
  f.opt_f64("rot_alpha", v.rot_alpha);
}

void write_printed(std::string& out, const CableElement& v) {
  PrintedFields f(out, "CableElement");
  f.i64("id", v.id);
  f.i64("n1", v.n1);
  f.i64("n2", v.n2);
  f.f64("l0", v.l0);
  f.f64("ea", v.ea);
  f.f64("w", v.w);
}

// The returned text already includes the surrounding quotes and the escapes, so a message must not
// quote it again.
std::string printed_text(std::string_view utf8) {
  std::string out;
  write_text(out, utf8);
  return out;
}

std::string printed_char(char32_t c) {
  std::string out;
  write_char(out, c);
  return out;
}

std::string printed_f64(double v) {
  std::string out;
  write_f64(out, v);
  return out;
}

}  // namespace vlx_model
