// Structural Timeline methods.  Arguments are converted in signature order,
// then the words are parsed in the order of the method's words; only then is
// the one event appended.
#include "py/phasing/timeline_structural.hpp"

#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/model/parsers.hpp"
#include "py/phasing/phasing_options.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;
namespace ev = vlx_analysis::phasing::events;
using vlx_text::format;

namespace {

// As in the other word parsers here, the match is exact and the final raise must not return, since
// no value follows it.
ph::JackMode parse_jack_mode(const std::string& w) {
  if (w == "absolu") return ph::JackMode::Absolu;
  if (w == "relatif") return ph::JackMode::Relatif;
  if (w == "fois") return ph::JackMode::Fois;
  raise_value_error(format("unknown jack mode '{}' (expected absolu / relatif / fois)", w));
}

ph::BarEnd parse_bar_end(const std::string& w) {
  if (w == "origin") return ph::BarEnd::Origin;
  if (w == "extremity") return ph::BarEnd::Extremity;
  raise_value_error(format("unknown bar end '{}' (expected 'origin' or 'extremity')", w));
}

ph::PlacementMode parse_placement_mode(const std::string& w) {
  if (w == "rel") return ph::PlacementMode::Rel;
  if (w == "abs") return ph::PlacementMode::Abs;
  raise_value_error(format("unknown placement mode '{}' (expected 'rel' or 'abs')", w));
}

ph::RepercussionRule parse_repercussion_rule(const std::string& w) {
  if (w == "rigid_lever") return ph::RepercussionRule::RigidLever;
  if (w == "qvd_compat") return ph::RepercussionRule::QvdCompat;
  raise_value_error(format("unknown repercussion rule '{}' (expected 'rigid_lever' or 'qvd_compat')", w));
}

// The pieces of `text` between runs of Unicode White_Space.
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  size_t i = 0, start = 0;
  bool in_piece = false;
  while (i < text.size()) {
    // next_code_point moves i past the character it reads, so its starting byte is saved first.
    // That offset is where a piece begins or where the previous one ends.
    const size_t at = i;
    const char32_t c = vlx_text::next_code_point(text, i);
    if (vlx_text::is_white_space(c)) {
      // Only the first white space after a piece closes it, so runs yield no empty pieces. In "ab
      // c" the space at byte 2 emits "ab", the one at 3 emits nothing, and "c" starts at 4.
      if (in_piece) pieces.emplace_back(text.substr(start, at - start));
      in_piece = false;
    } else if (!in_piece) {
      start = at;
      in_piece = true;
    }
  }
  // A piece that reaches the end of the text has no white space to close it, so it is added here.
  // Empty or blank text yields no pieces.
  if (in_piece) pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace

PyObject* timeline_activate_placed(PyTimeline& self, Args& a) {
  auto o = options_from(a, phasing_options::activate_placed);
  // Mode is parsed before rule, so when both words are wrong the mode is the one reported.
  const ph::PlacementMode m = parse_placement_mode(o.mode);
  const ph::RepercussionRule r = parse_repercussion_rule(o.rule);
  // `o` is left non-const so that its two target lists can be moved into the event rather than
  // copied. It must not be read for them afterwards.
  self.events.push_back(
      ev::ActivatePlaced{o.carrier, std::move(o.targets.bars), std::move(o.targets.supports), m, r, o.age});
  return py_none();
}

PyObject* timeline_modify_section(PyTimeline& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const int64_t section = a.get<int64_t>(1);
  // Both values are int64_t, so the compiler would not notice if bar and section were swapped.
  self.events.push_back(ev::ModifySection{bar, section});
  return py_none();
}

PyObject* timeline_jack(PyTimeline& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const std::string dof = a.get<std::string>(1);
  const double value = a.get<double>(2);
  const std::string mode = options_from(a, phasing_options::jack).mode;
  // The dof and mode words wait until the value and the options are converted, so a value of the
  // wrong type is reported before an unknown dof.
  const size_t d = dof_index(dof);
  const ph::JackMode m = parse_jack_mode(mode);
  // The event takes its fields in another order than the Python call: mode, value, node, dof. The
  // cast is needed because braces refuse an implicit narrowing from size_t to uint8_t.
  self.events.push_back(ev::Jack{m, value, node, static_cast<uint8_t>(d)});
  return py_none();
}

PyObject* timeline_jack_to_zero(PyTimeline& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  // The default-constructed form carries no dof; the reaction variant below names its kind and dof
  // explicitly.
  self.events.push_back(ev::JackToZero{ph::JackToZeroForm{}, node});
  return py_none();
}

PyObject* timeline_jack_reaction_to_zero(PyTimeline& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const std::string dof = a.get<std::string>(1);
  const size_t d = dof_index(dof);
  self.events.push_back(
      ev::JackToZero{ph::JackToZeroForm{ph::JackToZeroForm::Kind::Reaction, static_cast<uint8_t>(d)}, node});
  return py_none();
}

PyObject* timeline_replace_support(PyTimeline& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const std::string dofs = a.get<std::string>(1);
  vlx_model::Support s;
  s.node = node;
  s.kind = vlx_model::SupportRigid{};
  // Each name sets one flag, so order does not matter and a repeated name changes nothing. A blank
  // string sets no flag here, yet the event is still appended.
  for (const std::string& piece : split_white_space(dofs)) s.blocked[dof_index(piece)] = true;
  self.events.push_back(ev::ReplaceSupport{std::move(s)});
  return py_none();
}

PyObject* timeline_place_hinge(PyTimeline& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const std::string end = a.get<std::string>(1);
  const auto h = options_from(a, phasing_options::place_hinge);
  // The end word is parsed last, after the options, though it comes before them in the call. It
  // still runs ahead of push_back, so a bad word appends nothing.
  self.events.push_back(ev::PlaceHinge{bar, parse_bar_end(end), h.ry, h.rz});
  return py_none();
}

PyObject* timeline_close_hinge(PyTimeline& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const std::string end = a.get<std::string>(1);
  // Closing needs only the bar and its end, so no ry or rz is read.
  self.events.push_back(ev::CloseHinge{bar, parse_bar_end(end)});
  return py_none();
}

PyObject* timeline_replace_hinge(PyTimeline& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const std::string end = a.get<std::string>(1);
  // Replacing reads its own option table, separate from the one for place_hinge, so a change to
  // one signature does not carry over to the other.
  const auto h = options_from(a, phasing_options::replace_hinge);
  self.events.push_back(ev::ReplaceHinge{bar, parse_bar_end(end), h.ry, h.rz});
  return py_none();
}

}  // namespace vantelorix
