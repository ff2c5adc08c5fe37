// VTU and XDMF documents of the bar mesh.
#include "io/mesh_export.hpp"

#include <cmath>
#include <vector>

#include "text/format.hpp"

namespace vlx_io {

namespace {

constexpr std::string_view kValues = "          ";  // indent of value lines

void xyz_line(std::string& out, const std::array<double, 3>& v) {
  out += kValues;
  append_plain_f64(out, v[0]);
  out.push_back(' ');
  append_plain_f64(out, v[1]);
  out.push_back(' ');
  append_plain_f64(out, v[2]);
  out.push_back('\n');
}

void cell_line(std::string& out, std::span<const MeshCell> cells) {
  out += kValues;
  for (const MeshCell& c : cells) {
    append_u64(out, c[0]);
    out.push_back(' ');
    append_u64(out, c[1]);
    out.push_back(' ');
  }
  out.push_back('\n');
}

void scalar_line(std::string& out, std::span<const double> values) {
  out += kValues;
  for (double v : values) {
    append_plain_f64(out, v);
    out.push_back(' ');
  }
  out.push_back('\n');
}

}  // namespace

std::string vtu_string_with_cells(std::span<const MeshPoint> points, std::span<const MeshCell> cells,
                                  std::span<const PointVector> vectors, std::span<const CellScalar> scalars) {
  std::string out;
  out.reserve(64 * points.size() + 1024);
  out += "<?xml version=\"1.0\"?>\n";
  out += kSignConventionComment;
  out += "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
  out += "  <UnstructuredGrid>\n";
  out += "    <Piece NumberOfPoints=\"";
  append_u64(out, points.size());
  out += "\" NumberOfCells=\"";
  append_u64(out, cells.size());
  out += "\">\n";
  out += "      <Points>\n";
  out += "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  for (const MeshPoint& p : points) xyz_line(out, p);
  out += "        </DataArray>\n";
  out += "      </Points>\n";
  out += "      <Cells>\n";
  out += "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
  cell_line(out, cells);
  out += "        </DataArray>\n";
  out += "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n";
  out += kValues;
  for (size_t k = 1; k <= cells.size(); ++k) {
    append_u64(out, 2 * k);
    out.push_back(' ');
  }
  out += "\n        </DataArray>\n";
  out += "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n";
  out += kValues;
  for (size_t k = 0; k < cells.size(); ++k) out += "3 ";
  out += "\n        </DataArray>\n";
  out += "      </Cells>\n";
  if (!vectors.empty()) {
    out += "      <PointData Vectors=\"";
    append_xml_name(out, vectors.front().name);
    out += "\">\n";
    for (const PointVector& f : vectors) {
      out += "        <DataArray type=\"Float64\" Name=\"";
      append_xml_name(out, f.name);
      out += "\" NumberOfComponents=\"3\" format=\"ascii\">\n";
      for (const auto& v : f.values) xyz_line(out, v);
      out += "        </DataArray>\n";
    }
    out += "      </PointData>\n";
  }
  if (!scalars.empty()) {
    out += "      <CellData Scalars=\"";
    append_xml_name(out, scalars.front().name);
    out += "\">\n";
    for (const CellScalar& f : scalars) {
      out += "        <DataArray type=\"Float64\" Name=\"";
      append_xml_name(out, f.name);
      out += "\" format=\"ascii\">\n";
      scalar_line(out, f.values);
      out += "        </DataArray>\n";
    }
    out += "      </CellData>\n";
  }
  out += "    </Piece>\n";
  out += "  </UnstructuredGrid>\n";
  out += "</VTKFile>\n";
  return out;
}

std::string xdmf_string(std::span<const MeshPoint> points, std::span<const MeshCell> cells,
                        std::span<const PointVector> vectors, std::span<const CellScalar> scalars) {
  // Float items state their precision: without it an XDMF reader takes
  // 4-byte floats and loses digits of coordinates and results.
  constexpr std::string_view kFloat = "\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n";
  std::string out;
  out.reserve(48 * points.size() + 1024);
  out += "<?xml version=\"1.0\" ?>\n";
  out += kSignConventionComment;
  out += "<Xdmf Version=\"3.0\">\n";
  out += "  <Domain>\n";
  out += "    <Grid Name=\"vantelorix\" GridType=\"Uniform\">\n";
  out += "      <Topology TopologyType=\"Polyline\" NumberOfElements=\"";
  append_u64(out, cells.size());
  out += "\" NodesPerElement=\"2\">\n";
  out += "        <DataItem Dimensions=\"";
  append_u64(out, cells.size());
  out += " 2\" NumberType=\"Int\" Format=\"XML\">\n";
  cell_line(out, cells);
  out += "        </DataItem>\n";
  out += "      </Topology>\n";
  out += "      <Geometry GeometryType=\"XYZ\">\n";
  out += "        <DataItem Dimensions=\"";
  append_u64(out, points.size());
  out += " 3";
  out += kFloat;
  for (const MeshPoint& p : points) xyz_line(out, p);
  out += "        </DataItem>\n";
  out += "      </Geometry>\n";
  for (const PointVector& f : vectors) {
    out += "      <Attribute Name=\"";
    append_xml_name(out, f.name);
    out += "\" AttributeType=\"Vector\" Center=\"Node\">\n";
    out += "        <DataItem Dimensions=\"";
    append_u64(out, f.values.size());
    out += " 3";
    out += kFloat;
    for (const auto& v : f.values) xyz_line(out, v);
    out += "        </DataItem>\n";
    out += "      </Attribute>\n";
  }
  for (const CellScalar& f : scalars) {
    out += "      <Attribute Name=\"";
    append_xml_name(out, f.name);
    out += "\" AttributeType=\"Scalar\" Center=\"Cell\">\n";
    out += "        <DataItem Dimensions=\"";
    append_u64(out, f.values.size());
    out += kFloat;
    scalar_line(out, f.values);
    out += "        </DataItem>\n";
    out += "      </Attribute>\n";
  }
  out += "    </Grid>\n";
  out += "  </Domain>\n";
  out += "</Xdmf>\n";
  return out;
}

vlx_base::Status<IoError> check_finite(std::span<const MeshPoint> points, std::span<const PointVector> vectors,
                                       std::span<const CellScalar> scalars) {
  for (size_t i = 0; i < points.size(); ++i) {
    const MeshPoint& p = points[i];
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) continue;
    return vlx_base::Err{IoError::model(vlx_text::format("point {} has a non-finite coordinate {:?}", i,
                                                         std::vector<double>(p.begin(), p.end())))};
  }
  for (const PointVector& f : vectors)
    for (const auto& v : f.values)
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return vlx_base::Err{IoError::model(vlx_text::format("vector field '{}' has a non-finite value", f.name))};
  for (const CellScalar& f : scalars)
    for (double v : f.values)
      if (!std::isfinite(v))
        return vlx_base::Err{IoError::model(vlx_text::format("cell field '{}' has a non-finite value", f.name))};
  return vlx_base::Unit{};
}

}  // namespace vlx_io
