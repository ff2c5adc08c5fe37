// ModelError: why a model failed validation, with its display text.  The
// analysis layer shows the text behind "model error: ".
#pragma once
#include <cstdint>
#include <string>

#include "model/model.hpp"

namespace vlx_model {

struct ModelError {
  // Kind order is part of the interface (callers switch on it).
  enum class Kind : uint8_t {
    BarMissingNode,            // id = bar, ref = node
    BarMissingSection,         // id = bar, ref = section
    BarMissingMaterial,        // id = bar, ref = material
    SupportMissingNode,        // id = node
    LoadCaseMissing,           // id = load case, text = "node {}" or "bar {}"
    DuplicateId,               // id = repeated id, text = kind word
    ZeroLengthBar,             // id = bar
    SectionInvalid,            // id = section, text
    MaterialInvalid,           // id = material, text
    Unsupported,               // text
    CableMissingNode,          // id = cable element, ref = node
    CableInvalid,              // id = cable element, text
    NoTranslationalRestraint,  // no payload
    LoadsMissing,              // text: the whole message (loads named by their owner)
    NodeInvalid,               // id = node, text
    LoadInvalid,               // text: the whole message (case or owner, load position and kind, value)
    SupportInvalid,            // id = node, text
    BarInvalid,                // id = bar, text
  };

  Kind kind = Kind::NoTranslationalRestraint;
  Id id = 0;
  Id ref = 0;
  std::string text;

  static ModelError bar_missing_node(Id bar, Id node) { return {Kind::BarMissingNode, bar, node, {}}; }
  static ModelError bar_missing_section(Id bar, Id section) { return {Kind::BarMissingSection, bar, section, {}}; }
  static ModelError bar_missing_material(Id bar, Id material) {
    return {Kind::BarMissingMaterial, bar, material, {}};
  }
  static ModelError support_missing_node(Id node) { return {Kind::SupportMissingNode, node, 0, {}}; }
  static ModelError load_case_missing(Id load_case, std::string what) {
    return {Kind::LoadCaseMissing, load_case, 0, std::move(what)};
  }
  static ModelError duplicate_id(Id id, std::string kind_word) {
    return {Kind::DuplicateId, id, 0, std::move(kind_word)};
  }
  static ModelError zero_length_bar(Id bar) { return {Kind::ZeroLengthBar, bar, 0, {}}; }
  static ModelError section_invalid(Id section, std::string why) {
    return {Kind::SectionInvalid, section, 0, std::move(why)};
  }
  static ModelError material_invalid(Id material, std::string why) {
    return {Kind::MaterialInvalid, material, 0, std::move(why)};
  }
  static ModelError unsupported(std::string what) { return {Kind::Unsupported, 0, 0, std::move(what)}; }
  static ModelError cable_missing_node(Id cable, Id node) { return {Kind::CableMissingNode, cable, node, {}}; }
  static ModelError cable_invalid(Id cable, std::string why) {
    return {Kind::CableInvalid, cable, 0, std::move(why)};
  }
  static ModelError no_translational_restraint() { return {Kind::NoTranslationalRestraint, 0, 0, {}}; }
  static ModelError loads_missing(std::string text) { return {Kind::LoadsMissing, 0, 0, std::move(text)}; }
  static ModelError node_invalid(Id node, std::string why) { return {Kind::NodeInvalid, node, 0, std::move(why)}; }
  static ModelError load_invalid(std::string text) { return {Kind::LoadInvalid, 0, 0, std::move(text)}; }
  static ModelError support_invalid(Id node, std::string why) {
    return {Kind::SupportInvalid, node, 0, std::move(why)};
  }
  static ModelError bar_invalid(Id bar, std::string why) { return {Kind::BarInvalid, bar, 0, std::move(why)}; }

  // The display text, e.g. "bar 3 references missing node 7".
  std::string message() const;

  bool operator==(const ModelError&) const = default;
};

}  // namespace vlx_model
