// The section-point document and its checks.
#include "io/vtp_export.hpp"

#include <cmath>

#include "io/yaml_scalar.hpp"
#include "text/format.hpp"

namespace vlx_io {

std::string vtp_string(std::span<const MeshPoint> points, std::span<const CellScalar> scalars) {
  constexpr std::string_view kValues = "          ";
  std::string out;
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
  out += "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  for (const MeshPoint& p : points) {
    out += kValues;
    append_plain_f64(out, p[0]);
    out.push_back(' ');
    append_plain_f64(out, p[1]);
    out.push_back(' ');
    append_plain_f64(out, p[2]);
    out.push_back('\n');
  }
  out += "        </DataArray>\n";
  out += "      </Points>\n";
  out += "      <Verts>\n";
  out += "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
  out += kValues;
  for (size_t k = 0; k < points.size(); ++k) {
    append_u64(out, k);
    out.push_back(' ');
  }
  out += "\n        </DataArray>\n";
  out += "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n";
  out += kValues;
  for (size_t k = 1; k <= points.size(); ++k) {
    append_u64(out, k);
    out.push_back(' ');
  }
  out += "\n        </DataArray>\n";
  out += "      </Verts>\n";
  if (!scalars.empty()) {
    out += "      <PointData Scalars=\"";
    append_xml_name(out, scalars.front().name);
    out += "\">\n";
    for (const CellScalar& f : scalars) {
      out += "        <DataArray type=\"Float64\" Name=\"";
      append_xml_name(out, f.name);
      out += "\" format=\"ascii\">\n";
      out += kValues;
      for (double v : f.values) {
        append_plain_f64(out, v);
        out.push_back(' ');
      }
      out += "\n        </DataArray>\n";
    }
    out += "      </PointData>\n";
  }
  out += "    </Piece>\n";
  out += "  </PolyData>\n";
  out += "</VTKFile>\n";
  return out;
}

vlx_base::Status<IoError> check_vtp(std::span<const MeshPoint> points, std::span<const CellScalar> scalars) {
  if (auto ok = check_finite(points, {}, {}); !ok) return ok;
  for (const CellScalar& f : scalars) {
    for (char c : f.name) {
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
