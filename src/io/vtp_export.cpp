// The section-point document and its checks.
#include "io/vtp_export.hpp"

#include <cmath>

#include "io/yaml_scalar.hpp"
#include "text/format.hpp"

namespace vlx_io {

// Builds a whole PolyData document in memory from points and scalar fields, and separately tests
// such input. The two functions share no state and the builder does not call the tests, so a
// caller that wants bad input refused has to run check_vtp itself.
std::string vtp_string(std::span<const MeshPoint> points, std::span<const CellScalar> scalars) {
  std::string out;
  // Only a size guess to spare reallocations; the string grows past it when needed.
  out.reserve(48 * points.size() + 512);
  out += "<?xml version=\"1.0\"?>\n";
  out += "<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
  out += "  <PolyData>\n";
  out += "    <Piece NumberOfPoints=\"";
  append_u64(out, points.size());
  out += "\" NumberOfVerts=\"";
  append_u64(out, points.size());
  out += "\" NumberOfLines=\"0\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n";
  out += "      <Points>\n";
  append_points_array(out, points);
  out += "      </Points>\n";
  out += "      <Verts>\n";
  append_count_array(out, "connectivity", points.size(), 0, 1);
  // An offset is the end of a cell's run in the connectivity: three points give connectivity 0 1 2
  // and offsets 1 2 3, so each vertex cell holds one point.
  append_count_array(out, "offsets", points.size(), 1, 1);
  out += "      </Verts>\n";
  append_scalar_fields(out, "PointData", scalars);
  out += "    </Piece>\n";
  out += "  </PolyData>\n";
  out += "</VTKFile>\n";
  return out;
}

vlx_base::Status<IoError> check_vtp(std::span<const MeshPoint> points, std::span<const CellScalar> scalars) {
  if (auto ok = check_finite(points, {}, {}); !ok) return ok;
  for (const CellScalar& f : scalars) {
    for (char c : f.name) {
      // Where char is signed, bytes from 0x80 up are negative and would pass for control
      // characters without this cast.
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return vlx_base::Err{IoError::model(
            vlx_text::format("scalar field name {} cannot be written to XML", debug_quoted(f.name)))};
    }
    if (f.values.size() != points.size())
      return vlx_base::Err{IoError::model(vlx_text::format("scalar field '{}' has {} values but there are {} points",
                                                           f.name, f.values.size(), points.size()))};
    for (double v : f.values)
      if (!std::isfinite(v))
        return vlx_base::Err{IoError::model(vlx_text::format("scalar field '{}' has a non-finite value", f.name))};
  }
  return vlx_base::Unit{};
}

}  // namespace vlx_io
