// Display texts of AssemblyError.
#include "assembly/assembly_error.hpp"

#include "text/format.hpp"

namespace vlx_assembly {

// Three kinds put a fixed label before the stored text; NoFreeDofs has a text of its own and
// ignores it.
std::string AssemblyError::message() const {
  switch (kind) {
    case Kind::BadReference: return vlx_text::format("bad reference: {}", text);
    case Kind::Unsupported: return vlx_text::format("unsupported: {}", text);
    case Kind::SparseBuildFailed: return vlx_text::format("sparse build failed: {}", text);
    case Kind::NoFreeDofs: return "no free DOFs after supports";
  }
  // Reached only by a kind outside the enumerators.
  return "no free DOFs after supports";
}

}  // namespace vlx_assembly
