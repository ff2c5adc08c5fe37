// Spring triplets of elastic supports.
#include "assembly/elastic_springs.hpp"

#include "text/format.hpp"

namespace vlx_assembly {

// Turns the springs of elastic supports into triplets at full DOF indices, before any equation
// numbering. Supports of other kinds are skipped before their node is looked up, and several
// supports on one node each add their own triplets.
vlx_base::Result<std::vector<vlx_solver::Triplet>, AssemblyError> elastic_springs(const vlx_model::Model& model,
                                                                                 const vlx_model::Index& index) {
  std::vector<vlx_solver::Triplet> out;
  for (const vlx_model::Support& s : model.supports) {
    const auto* diag = std::get_if<vlx_model::SupportElasticDiag>(&s.kind);
    const auto* full = std::get_if<vlx_model::SupportElasticFull>(&s.kind);
    if (!diag && !full) continue;
    const auto pos = vlx_model::lookup(index.nodes, s.node);
    if (!pos) return vlx_base::Err{AssemblyError::bad_reference(vlx_text::format("support node {}", s.node))};
    // Node position 2 starts at 12, so its indices run from 12 to 17.
    const uint64_t base = 6 * static_cast<uint64_t>(*pos);
    if (diag) {
      for (uint64_t c = 0; c < 6; ++c)
        if (diag->k[c]) out.push_back({base + c, base + c, *diag->k[c]});
    } else {
      for (uint64_t i = 0; i < 6; ++i)
        for (uint64_t j = 0; j < 6; ++j) {
          const double v = full->k[vlx_model::packed_index(i, j)];
          // A NaN is not equal to zero, so it is kept.
          if (!(v == 0.0)) out.push_back({base + i, base + j, v});
        }
    }
  }
  return out;
}

}  // namespace vlx_assembly
