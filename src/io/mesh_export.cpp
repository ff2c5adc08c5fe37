// VTU and XDMF documents of the bar mesh.
#include "io/mesh_export.hpp"

#include <cmath>
#include <vector>

#include "text/format.hpp"

namespace vlx_io {

// Assembles two XML text forms of one line mesh with its point and cell fields, and offers a
// separate check for values that are not finite. Both builders go from points and cells to the
// fields, appending to a single string in document order, and take cell indices and field lengths
// as given. Neither of them calls check_finite, so a caller who wants NaN or infinity refused must
// run it before building the text.
std::string vtu_string_with_cells(std::span<const MeshPoint> points, std::span<const MeshCell> cells,
                                  std::span<const PointVector> vectors, std::span<const CellScalar> scalars) {
  std::string out;
  // Only a starting estimate: the string still grows as needed, and the fields are not counted in
  // it.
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
  append_points_array(out, points);
  out += "      </Points>\n";
  out += "      <Cells>\n";
  open_data_array(out, "Int64", "connectivity", 0);
  // Connectivity holds zero-based positions in the points array, two per cell, not the node ids of
  // a model.
  append_pair_line(out, cells);
  close_data_array(out);
  // VTK offsets mark where each cell ends in the connectivity list. With two points per cell they
  // start at 2 and rise by 2, so three cells need 2, 4, 6.
  append_count_array(out, "offsets", cells.size(), 2, 2);
  // Every cell is a VTK_LINE (3).
  open_data_array(out, "UInt8", "types", 0);
  append_count_line(out, cells.size(), 3, 0);
  close_data_array(out);
  out += "      </Cells>\n";
  // VTK expects one tuple per point here and one value per cell in the next block, in the same
  // order as the points and cells above.
  append_vector_fields(out, "PointData", vectors);
  append_scalar_fields(out, "CellData", scalars);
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
  // kFloat begins with the quotation mark that closes the Dimensions attribute, so it may only be
  // appended straight after the dimension numbers.
  std::string out;
  out.reserve(48 * points.size() + 1024);
  out += "<?xml version=\"1.0\" ?>\n";
  out += kSignConventionComment;
  out += "<Xdmf Version=\"3.0\">\n";
  out += "  <Domain>\n";
  out += "    <Grid Name=\"vantelorix\" GridType=\"Uniform\">\n";
  out += "      <Topology TopologyType=\"Polyline\" NumberOfElements=\"";
  append_u64(out, cells.size());
  // A Polyline topology has no fixed size per element, so the node count must be stated; 2 makes
  // each element a single segment.
  out += "\" NodesPerElement=\"2\">\n";
  out += "        <DataItem Dimensions=\"";
  append_u64(out, cells.size());
  out += " 2\" NumberType=\"Int\" Format=\"XML\">\n";
  append_pair_line(out, cells);
  out += "        </DataItem>\n";
  out += "      </Topology>\n";
  out += "      <Geometry GeometryType=\"XYZ\">\n";
  out += "        <DataItem Dimensions=\"";
  append_u64(out, points.size());
  // The second dimension is the three coordinates: 10 points give "10 3".
  out += " 3";
  out += kFloat;
  append_xyz_lines(out, points);
  out += "        </DataItem>\n";
  out += "      </Geometry>\n";
  for (const PointVector& f : vectors) {
    out += "      <Attribute Name=\"";
    append_xml_name(out, f.name);
    out += "\" AttributeType=\"Vector\" Center=\"Node\">\n";
    out += "        <DataItem Dimensions=\"";
    // The size comes from the field itself, not from points, so the header always agrees with the
    // number of vectors handed to the line writer.
    append_u64(out, f.values.size());
    out += " 3";
    out += kFloat;
    append_xyz_lines(out, f.values);
    out += "        </DataItem>\n";
    out += "      </Attribute>\n";
  }
  for (const CellScalar& f : scalars) {
    out += "      <Attribute Name=\"";
    append_xml_name(out, f.name);
    out += "\" AttributeType=\"Scalar\" Center=\"Cell\">\n";
    out += "        <DataItem Dimensions=\"";
    // Scalars have one dimension, so no second number comes before kFloat.
    append_u64(out, f.values.size());
    out += kFloat;
    append_value_line(out, f.values);
    out += "        </DataItem>\n";
    out += "      </Attribute>\n";
  }
  out += "    </Grid>\n";
  out += "  </Domain>\n";
  out += "</Xdmf>\n";
  return out;
}

// Stops at the first value that is NaN or infinite, looking at points, then vector fields, then
// scalar fields, so only one problem is reported per call. Lengths are not compared with each
// other, and empty spans pass.
vlx_base::Status<IoError> check_finite(std::span<const MeshPoint> points, std::span<const PointVector> vectors,
                                       std::span<const CellScalar> scalars) {
  for (size_t i = 0; i < points.size(); ++i) {
    const MeshPoint& p = points[i];
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) continue;
    // Names the point by its zero-based position and shows all three coordinates, copied into a
    // vector for the formatter, so the bad one can be seen beside the others.
    return vlx_base::Err{IoError::model(vlx_text::format("point {} has a non-finite coordinate {:?}", i,
                                                         std::vector<double>(p.begin(), p.end())))};
  }
  // For fields only the name is reported, not the position of the value within it.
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
