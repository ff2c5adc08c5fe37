// Texts of the reinforced-concrete section errors.
#include "rc/rc_error.hpp"

#include "text/format.hpp"

namespace vlx_rc {

// The kind alone picks the text, and with it whether `name` and `index` are read: Fibre uses both,
// Singular neither. A caller must therefore fill the members its kind reads, or the text shows an
// empty name or a zero.
std::string RcError::message() const {
  using vlx_text::format;
  switch (kind) {
    case Kind::NonFiniteRebar: return "non-finite rebar input: " + name;
    case Kind::RebarArea: return format("rebar {} has non-positive area", index);
    case Kind::RebarFyk: return format("rebar {} has non-positive fyk", index);
    case Kind::NoBars: return "rebar layout has no bars";
    case Kind::NonFiniteAction: return "non-finite section action component: " + name;
    case Kind::LawParameter: return "sigma-epsilon law parameter " + name + " must be finite and > 0";
    // indexed(Kind::Fibre, 3, "negative area") gives "concrete fibre 3 is malformed: negative
    // area".
    case Kind::Fibre: return format("concrete fibre {} is malformed: {}", index, name);
    case Kind::Singular:
      return "degenerate section: the sup-tangent matrix is singular (cannot resist one of N/My/Mz)";
    // Here `index` is an iteration count, not a position.
    case Kind::NotConverged:
      return format("section-state solve did not converge after {} iterations (target outside the section capacity)",
                    index);
    case Kind::NoUltimateStrain:
      return "capacity requested on a concrete law with no ultimate strain (need a parabola-rectangle law with "
             "eps_cu2/eps_c2)";
    case Kind::NoBracket:
      return "interaction-surface radial search could not bracket the capacity (empty section, or no depth along "
             "the loading direction)";
    case Kind::Interrupted:
      return "interrupted";
  }
  // Reached only by a value outside the enumerators, as each has its case above.
  return "rc: unknown error";
}

}  // namespace vlx_rc
