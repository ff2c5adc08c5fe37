// The frame file the Python peer scripts rebuild a benchmark model from:
// one JSON object with the material and section constants, "nodes"
// [id, x, y, z], "bars" [id, n1, n2] and a list of supports.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model.hpp"

namespace bench {

struct FrameConstants {
  double e, nu, rho, a, j, iy, iz;
};

// The supports go under `supports_key`, each item as `item(f, support)`
// writes it.  Exits when the file cannot be opened.
template <class WriteSupport>
void write_frame_json(const std::string& path, const FrameConstants& c, const vlx_model::Model& m,
                      const char* supports_key, WriteSupport item) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(f, "{\"E\": %.17g, \"nu\": %.17g, \"rho\": %.17g, \"A\": %.17g, \"J\": %.17g, \"Iy\": %.17g, "
                  "\"Iz\": %.17g,\n \"nodes\": [",
               c.e, c.nu, c.rho, c.a, c.j, c.iy, c.iz);
  for (size_t k = 0; k < m.nodes.size(); ++k)
    std::fprintf(f, "%s[%lld, %.17g, %.17g, %.17g]", k ? ", " : "", static_cast<long long>(m.nodes[k].id),
                 m.nodes[k].pos.x, m.nodes[k].pos.y, m.nodes[k].pos.z);
  std::fprintf(f, "],\n \"bars\": [");
  for (size_t k = 0; k < m.bars.size(); ++k)
    std::fprintf(f, "%s[%lld, %lld, %lld]", k ? ", " : "", static_cast<long long>(m.bars[k].id),
                 static_cast<long long>(m.bars[k].n1), static_cast<long long>(m.bars[k].n2));
  std::fprintf(f, "],\n \"%s\": [", supports_key);
  for (size_t k = 0; k < m.supports.size(); ++k) {
    std::fputs(k ? ", " : "", f);
    item(f, m.supports[k]);
  }
  std::fprintf(f, "]}\n");
  std::fclose(f);
}

}  // namespace bench
