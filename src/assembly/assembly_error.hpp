// AssemblyError: why numbering, assembly or load formation failed.  The
// analysis layer shows its text behind "assembly error: ".
#pragma once
#include <cstdint>
#include <string>

namespace vlx_assembly {

struct AssemblyError {
  // Kind order is part of the interface.
  enum class Kind : uint8_t { BadReference, Unsupported, SparseBuildFailed, NoFreeDofs };

  Kind kind = Kind::NoFreeDofs;
  std::string text;  // empty for NoFreeDofs

  static AssemblyError bad_reference(std::string what) { return {Kind::BadReference, std::move(what)}; }
  static AssemblyError unsupported(std::string what) { return {Kind::Unsupported, std::move(what)}; }
  static AssemblyError sparse_build_failed(std::string why) {
    return {Kind::SparseBuildFailed, std::move(why)};
  }
  static AssemblyError no_free_dofs() { return {Kind::NoFreeDofs, {}}; }

  // The display text, e.g. "bad reference: load bar 7".
  std::string message() const;
  bool operator==(const AssemblyError&) const = default;
};

}  // namespace vlx_assembly
