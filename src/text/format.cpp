// Number texts: shortest round-trip decimals through std::to_chars.
#include "text/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/panic.hpp"

namespace vlx_text {

namespace {

// Meant for values that already failed std::isfinite. NaN is tested first because every comparison
// with it is false, so it would otherwise come out as "inf".
std::string special(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

// A negative prec asks std::to_chars for the shortest digits that read back to the same double.
// The largest doubles need 309 integer digits in fixed form, so the buffer still leaves room for
// well over a thousand decimals.
std::string chars(double v, std::chars_format f, int prec = -1) {
  char buf[2048];
  auto r = prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, f)
                    : std::to_chars(buf, buf + sizeof buf, v, f, prec);
  // std::to_chars reports a short buffer through ec and writes no terminating null, so the string
  // below is built from the pointer range.
  if (r.ec != std::errc()) vlx_base::panic("number text overflow");
  return std::string(buf, r.ptr);
}

// "2.31e-02" -> "2.31e-2", "1e+300" -> "1e300"
std::string tidy_exponent(std::string s) {
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  bool neg = !ex.empty() && ex[0] == '-';
  // Steps over the sign, then the loop drops leading zeros but always leaves one digit, so "e+00"
  // ends as "e0".
  size_t i = (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ? 1 : 0;
  while (i + 1 < ex.size() && ex[i] == '0') ++i;
  return mant + "e" + (neg ? "-" : "") + ex.substr(i);
}

}  // namespace

void append_positional(std::string& out, double v) {
  // The shortest scientific form of a double takes at most 24 characters, sign and exponent
  // included, and at most 17 significant digits, so both buffers here are large enough.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') out += '-', ++p;
  char digits[24];
  size_t nd = 0;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  int exp10 = 0;
  // std::from_chars accepts a minus but rejects a plus, so only a plus is stepped over. p rests on
  // the 'e' at this point.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exp10);
  // For 1.5e-7 the digits are "15" and point is -6, giving "0.", six zeros and "15". Zero has the
  // digit "0" and point 1, so it prints as "0".
  const int point = exp10 + 1;  // value = 0.d1d2... x 10^point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, nd);
  } else if (static_cast<size_t>(point) >= nd) {
    // The decimal point falls at or after the last digit: 1200 has digits "12" and point 4, so two
    // zeros follow.
    out.append(digits, nd);
    out.append(static_cast<size_t>(point) - nd, '0');
  } else {
    // The point falls among the digits: 12.5 has digits "125" and point 2, giving "12", "." and
    // "5".
    out.append(digits, static_cast<size_t>(point));
    out += '.';
    out.append(digits + point, nd - static_cast<size_t>(point));
  }
}

std::string f64(double v) {
  if (!std::isfinite(v)) return special(v);
  // Beyond these bounds the positional form runs to hundreds of zeros (1e308
  // has 309 digits): the shortest digits are shown with an exponent instead.
  const double a = std::fabs(v);
  // Zero is kept out of the small-value test so that it prints as "0" and not with an exponent.
  if (a >= 1e16 || (a != 0.0 && a < 1e-9)) return tidy_exponent(chars(v, std::chars_format::scientific));
  std::string out;
  append_positional(out, v);
  return out;
}

std::string f64_fixed(double v, int prec) {
  if (!std::isfinite(v)) return special(v);
  return chars(v, std::chars_format::fixed, prec);
}

std::string f64_exp(double v, int prec) {
  if (!std::isfinite(v)) return special(v);
  return tidy_exponent(chars(v, std::chars_format::scientific, prec));
}

std::string f64_debug(double v) {
  if (!std::isfinite(v)) return special(v);
  double a = std::fabs(v);
  // The lower bound is higher than in f64: 0.00005 gives "5e-5" here but "0.00005" there. What
  // passes lies inside the positional range of f64, so the ".0" added below never lands behind an
  // exponent.
  if (a != 0.0 && (a < 1e-4 || a >= 1e16)) return tidy_exponent(chars(v, std::chars_format::scientific));
  std::string s = f64(v);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string hex016(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Works byte by byte, so multi-byte UTF-8 sequences and control characters without a case of their
// own pass through unchanged.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

Arg::Arg(const std::vector<int64_t>& v) : kind_(Kind::IntList), il_(v) {}
// Elements are converted to int64_t so that one list field and one branch of render serve both
// integer vector types.
Arg::Arg(const std::vector<uint64_t>& v) : kind_(Kind::IntList) {
  for (auto x : v) il_.push_back(static_cast<int64_t>(x));
}
Arg::Arg(const std::vector<double>& v) : kind_(Kind::F64List), fl_(v) {}
Arg::Arg(const std::vector<std::string>& v) : kind_(Kind::StrList), sl_(v) {}

// Only floats panic on an unsupported spec; the other kinds fall back to their plain form. Lists
// print in debug form whatever the spec.
std::string Arg::render(std::string_view spec) const {
  bool debug = spec == "?";
  switch (kind_) {
    case Kind::F64: {
      if (spec.empty()) return f64(f_);
      if (debug) return f64_debug(f_);
      if (spec.size() >= 2 && spec[0] == '.') {
        bool exp = spec.back() == 'e';
        // Cuts off the leading '.' and a trailing 'e': ".12" and ".12e" both give 12.
        int prec = std::stoi(std::string(spec.substr(1, spec.size() - 1 - (exp ? 1 : 0))));
        return exp ? f64_exp(f_, prec) : f64_fixed(f_, prec);
      }
      if (spec == "e") return tidy_exponent(chars(f_, std::chars_format::scientific));
      vlx_base::panic("unsupported float placeholder {:" + std::string(spec) + "}");
    }
    case Kind::I64:
      // The cast shows the two's complement bits, so -1 prints as sixteen f digits.
      if (spec == "#018x") return hex016(static_cast<uint64_t>(i_));
      return std::to_string(i_);
    case Kind::U64:
      if (spec == "#018x") return hex016(u_);
      return std::to_string(u_);
    case Kind::Bool: return b_ ? "true" : "false";
    case Kind::Char: return debug ? std::string{'\'', c_, '\''} : std::string(1, c_);
    case Kind::Str: return debug ? quoted(s_) : s_;
    case Kind::IntList: {
      std::string out = "[";
      for (size_t k = 0; k < il_.size(); ++k) out += (k ? ", " : "") + std::to_string(il_[k]);
      return out + "]";
    }
    case Kind::F64List: {
      std::string out = "[";
      for (size_t k = 0; k < fl_.size(); ++k) out += (k ? ", " : "") + f64_debug(fl_[k]);
      return out + "]";
    }
    case Kind::StrList: {
      std::string out = "[";
      for (size_t k = 0; k < sl_.size(); ++k) out += (k ? ", " : "") + quoted(sl_[k]);
      return out + "]";
    }
  }
  return {};
}

std::string format_args(std::string_view fmt, const std::vector<Arg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '{') {
      // The doubled brace has to be tested before the search for '}', or it would be read as the
      // start of a placeholder.
      if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      size_t close = fmt.find('}', i);
      if (close == std::string_view::npos) vlx_base::panic("unclosed placeholder in format text");
      std::string_view inner = fmt.substr(i + 1, close - i - 1);
      // Drops the ':' so that ":.3" reaches render as ".3"; "{:}" and "{}" both give an empty
      // spec.
      std::string_view spec = inner.empty() ? inner : inner.substr(1);
      if (!inner.empty() && inner[0] != ':') vlx_base::panic("positional placeholders are not used");
      // Arguments are taken strictly in order. Surplus ones are ignored; only a shortage panics.
      if (next >= args.size()) vlx_base::panic("too few arguments for format text");
      out += args[next++].render(spec);
      i = close;
    } else if (c == '}') {
      if (i + 1 < fmt.size() && fmt[i + 1] == '}') ++i;
      out += '}';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vlx_text
