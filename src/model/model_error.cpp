// Display texts of validation failures.
#include "model/model_error.hpp"

#include "text/format.hpp"

namespace vlx_model {

// Builds the text from `kind` and whichever payload fields that kind fills; fields it doesn't use
// are ignored, so a wrongly filled payload still yields a message.
std::string ModelError::message() const {
  using vlx_text::format;
  // No `default` label, so compilers that check enum switches can warn when a new `Kind` has no
  // text here.
  switch (kind) {
    case Kind::BarMissingNode: return format("bar {} references missing node {}", id, ref);
    case Kind::BarMissingSection: return format("bar {} references missing section {}", id, ref);
    case Kind::BarMissingMaterial: return format("bar {} references missing material {}", id, ref);
    // `id` holds the node, not a support number.
    case Kind::SupportMissingNode: return format("support references missing node {}", id);
    // `text` already carries the target's number: id 2 with "node 7" gives "load case 2 references
    // missing node 7".
    case Kind::LoadCaseMissing: return format("load case {} references missing {}", id, text);
    case Kind::DuplicateId: return format("duplicate {} id {}", text, id);
    case Kind::ZeroLengthBar: return format("bar {} has zero length", id);
    case Kind::SectionInvalid: return format("section {}: {}", id, text);
    case Kind::MaterialInvalid: return format("material {}: {}", id, text);
    case Kind::Unsupported: return format("unsupported feature: {}", text);
    case Kind::CableMissingNode: return format("cable element {} references missing node {}", id, ref);
    case Kind::CableInvalid: return format("cable element {}: {}", id, text);
    // Also the text of a default-constructed `ModelError`, whose `kind` starts here.
    case Kind::NoTranslationalRestraint:
      return "no support or Winkler foundation restrains any translation: the structure has a "
             "rigid-body translation mode (singular stiffness)";
    case Kind::LoadsMissing: return text;
    case Kind::NodeInvalid: return format("node {}: {}", id, text);
    case Kind::LoadInvalid: return text;
    case Kind::SupportInvalid: return format("support at node {}: {}", id, text);
    case Kind::BarInvalid: return format("bar {}: {}", id, text);
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return {};
}

}  // namespace vlx_model
