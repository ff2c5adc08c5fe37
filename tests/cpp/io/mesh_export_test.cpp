// The bar-mesh documents: layout to the byte on a small mesh, the plain
// number texts, escaped names and the finiteness test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "io/mesh_export.hpp"
#include "io/vtp_export.hpp"

namespace {

using vlx_io::CellScalar;
using vlx_io::MeshCell;
using vlx_io::MeshPoint;
using vlx_io::PointVector;

// The function under test appends to a string instead of returning one; starting from an empty
// string isolates its output.
std::string plain(double v) {
  std::string s;
  vlx_io::append_plain_f64(s, v);
  return s;
}

// This form never uses an exponent, however long the text becomes, unlike the number text of the
// JSON writer.
TEST(MeshExport, PlainNumbers) {
  // 1e21 takes all 22 digits, and 5e-324 takes 323 zeros after the point before its 5. Whole
  // numbers have no `.0`, and negative zero keeps its sign.
  const std::pair<double, std::string> rows[] = {
      {1.0, "1"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [v, text] : rows) EXPECT_EQ(plain(v), text) << v;
  // The largest double has 309 digits, so it is checked by reading the text back instead of
  // spelling it out.
  EXPECT_EQ(std::stod(plain(1.7976931348623157e308)), 1.7976931348623157e308);
}

// Three points joined by two cells, each cell a pair of zero-based point indices. The fields in
// `vectors` and `scalars` look into `d` and `n` instead of holding copies, so writing to `m.n`
// changes what is exported. `d` and `n` must stay declared before them, because members are
// initialised in declaration order. A copied Mesh would still look into the arrays of the one it
// was copied from, so pass it by reference.
struct Mesh {
  std::vector<MeshPoint> points{{0, 0, 0}, {1.5, 0, 0}, {1.5, 2, -0.25}};
  std::vector<MeshCell> cells{{0, 1}, {1, 2}};
  std::vector<std::array<double, 3>> d{{0, 0, 0}, {1e-3, 0, 0}, {0, -2, 1e21}};
  std::vector<double> n{12.5, -3};
  std::vector<PointVector> vectors{{"disp_case7", d}, {"a\"b<&>\t\n\r", d}};
  std::vector<CellScalar> scalars{{"N_case0", n}};
};

// Spelled out here instead of taken from the library, so that a change of wording there fails the
// tests. The VTU and XDMF documents carry it; the VTP document does not.
const std::string kComment =
    "<!-- EFFORT cell-data sign convention: N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
    "compression-positive -->\n";

TEST(MeshExport, VtuDocument) {
  Mesh m;
  // Both vector fields look into the same array, so these rows are expected twice in the document.
  const std::string disp =
      "          0 0 0\n"
      "          0.001 0 0\n"
      "          0 -2 1000000000000000000000\n";
  // Offsets are running ends in the connectivity list: two points per cell give 2, then 4. Type 3
  // is VTK's line cell. Flat lists end with a space before the newline while coordinate rows do
  // not, and the comparison is to the byte. Tabs and newlines in a name become character
  // references, since an XML parser would otherwise turn them into spaces in an attribute. The
  // first vector field is also named in the PointData tag.
  EXPECT_EQ(vlx_io::vtu_string_with_cells(m.points, m.cells, m.vectors, m.scalars),
            "<?xml version=\"1.0\"?>\n" + kComment +
                "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                "  <UnstructuredGrid>\n"
                "    <Piece NumberOfPoints=\"3\" NumberOfCells=\"2\">\n"
                "      <Points>\n"
                "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n"
                "          0 0 0\n"
                "          1.5 0 0\n"
                "          1.5 2 -0.25\n"
                "        </DataArray>\n"
                "      </Points>\n"
                "      <Cells>\n"
                "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n"
                "          0 1 1 2 \n"
                "        </DataArray>\n"
                "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n"
                "          2 4 \n"
                "        </DataArray>\n"
                "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n"
                "          3 3 \n"
                "        </DataArray>\n"
                "      </Cells>\n"
                "      <PointData Vectors=\"disp_case7\">\n"
                "        <DataArray type=\"Float64\" Name=\"disp_case7\" NumberOfComponents=\"3\" format=\"ascii\">\n" +
                disp +
                "        </DataArray>\n"
                "        <DataArray type=\"Float64\" Name=\"a&quot;b&lt;&amp;&gt;&#9;&#10;&#13;\" "
                "NumberOfComponents=\"3\" format=\"ascii\">\n" +
                disp +
                "        </DataArray>\n"
                "      </PointData>\n"
                "      <CellData Scalars=\"N_case0\">\n"
                "        <DataArray type=\"Float64\" Name=\"N_case0\" format=\"ascii\">\n"
                "          12.5 -3 \n"
                "        </DataArray>\n"
                "      </CellData>\n"
                "    </Piece>\n"
                "  </UnstructuredGrid>\n"
                "</VTKFile>\n");
}

TEST(MeshExport, EmptyMeshKeepsItsValueLines) {
  const std::vector<double> none;
  const std::vector<CellScalar> scalars{{"N_case0", none}};
  // No points, cells or vectors, but one scalar field that has a name and no values.
  const std::string vtu = vlx_io::vtu_string_with_cells({}, {}, {}, scalars);
  EXPECT_NE(vtu.find("<Piece NumberOfPoints=\"0\" NumberOfCells=\"0\">\n"), std::string::npos);
  // An empty list still gets its row, holding only the indentation, so the layout does not depend
  // on the number of values.
  EXPECT_NE(vtu.find("\"connectivity\" format=\"ascii\">\n          \n"), std::string::npos);
  EXPECT_NE(vtu.find("\"types\" format=\"ascii\">\n          \n"), std::string::npos);
  // The PointData section depends on there being a vector field, CellData on there being a scalar
  // field. The field here is empty but present, so CellData is written.
  EXPECT_EQ(vtu.find("<PointData"), std::string::npos);
  EXPECT_NE(vtu.find("<CellData Scalars=\"N_case0\">\n"), std::string::npos);
}

TEST(MeshExport, XdmfDocument) {
  Mesh m;
  // Keeps only the first vector field, leaving out the one with special characters in its name,
  // which the VTU test covers.
  m.vectors.resize(1);
  // Dimensions are counts, not indices: `2 2` is two cells of two points, `3 3` is three points of
  // three coordinates, and the cell scalar has a single `2`. The XML declaration has a space
  // before its closing mark that the VTU one lacks.
  EXPECT_EQ(vlx_io::xdmf_string(m.points, m.cells, m.vectors, m.scalars),
            "<?xml version=\"1.0\" ?>\n" + kComment +
                "<Xdmf Version=\"3.0\">\n"
                "  <Domain>\n"
                "    <Grid Name=\"vantelorix\" GridType=\"Uniform\">\n"
                "      <Topology TopologyType=\"Polyline\" NumberOfElements=\"2\" NodesPerElement=\"2\">\n"
                "        <DataItem Dimensions=\"2 2\" NumberType=\"Int\" Format=\"XML\">\n"
                "          0 1 1 2 \n"
                "        </DataItem>\n"
                "      </Topology>\n"
                "      <Geometry GeometryType=\"XYZ\">\n"
                "        <DataItem Dimensions=\"3 3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n"
                "          0 0 0\n"
                "          1.5 0 0\n"
                "          1.5 2 -0.25\n"
                "        </DataItem>\n"
                "      </Geometry>\n"
                "      <Attribute Name=\"disp_case7\" AttributeType=\"Vector\" Center=\"Node\">\n"
                "        <DataItem Dimensions=\"3 3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n"
                "          0 0 0\n"
                "          0.001 0 0\n"
                "          0 -2 1000000000000000000000\n"
                "        </DataItem>\n"
                "      </Attribute>\n"
                "      <Attribute Name=\"N_case0\" AttributeType=\"Scalar\" Center=\"Cell\">\n"
                "        <DataItem Dimensions=\"2\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n"
                "          12.5 -3 \n"
                "        </DataItem>\n"
                "      </Attribute>\n"
                "    </Grid>\n"
                "  </Domain>\n"
                "</Xdmf>\n");
}

TEST(MeshExport, FirstNonFiniteValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Takes the mesh by reference, so the check sees the arrays the test has just changed.
  // `(finite)` stands for success.
  auto first = [](const Mesh& m) {
    auto r = vlx_io::check_finite(m.points, m.vectors, m.scalars);
    return r ? std::string("(finite)") : r.error().message();
  };
  // The same mesh is spoiled step by step and never repaired. Each new bad value lies earlier in
  // the checking order than the ones before, so each changed message proves that order: points
  // first, then vector fields, then cell fields.
  Mesh m;
  EXPECT_EQ(first(m), "(finite)");
  m.n[1] = -inf;
  EXPECT_EQ(first(m), "model error: cell field 'N_case0' has a non-finite value");
  // Both vector fields see this NaN because they share the array; the first one is named.
  m.d[2][1] = nan;
  EXPECT_EQ(first(m), "model error: vector field 'disp_case7' has a non-finite value");
  m.points[2] = {1e16, nan, -1.5e-5};
  // The message prints all three coordinates, in a number form of its own: `1e16` without the plus
  // sign that the JSON writer puts in, and `0.0` where the mesh text has `0`.
  EXPECT_EQ(first(m), "model error: point 2 has a non-finite coordinate [1e16, NaN, -1.5e-5]");
  // Point 2 is still bad, but point 1 comes before it and is the one reported.
  m.points[1] = {0.0, inf, -0.0};
  EXPECT_EQ(first(m), "model error: point 1 has a non-finite coordinate [0.0, inf, -0.0]");
}

TEST(VtpExport, Document) {
  const std::vector<MeshPoint> points{{0, 0, 0}, {0.5, -1, 0}, {2, 3, 0}};
  const std::vector<double> t{20, 21.5, -0.0};
  // CellScalar carries point values here: one number for each of the three points, written under
  // PointData.
  const std::vector<CellScalar> fields{{"T<1>", t}, {"b", t}};
  // Each point becomes a vertex cell of its own, so connectivity counts 0 1 2 and the offsets are
  // 1 2 3. The name `T<1>` has to be escaped in both places where it appears, the section tag and
  // the array.
  EXPECT_EQ(vlx_io::vtp_string(points, fields),
            "<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
            "  <PolyData>\n"
            "    <Piece NumberOfPoints=\"3\" NumberOfVerts=\"3\" NumberOfLines=\"0\" NumberOfStrips=\"0\" "
            "NumberOfPolys=\"0\">\n"
            "      <Points>\n"
            "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n"
            "          0 0 0\n"
            "          0.5 -1 0\n"
            "          2 3 0\n"
            "        </DataArray>\n"
            "      </Points>\n"
            "      <Verts>\n"
            "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n"
            "          0 1 2 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n"
            "          1 2 3 \n"
            "        </DataArray>\n"
            "      </Verts>\n"
            "      <PointData Scalars=\"T&lt;1&gt;\">\n"
            "        <DataArray type=\"Float64\" Name=\"T&lt;1&gt;\" format=\"ascii\">\n"
            "          20 21.5 -0 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"Float64\" Name=\"b\" format=\"ascii\">\n"
            "          20 21.5 -0 \n"
            "        </DataArray>\n"
            "      </PointData>\n"
            "    </Piece>\n"
            "  </PolyData>\n"
            "</VTKFile>\n");
  // With no fields the PointData section disappears, while the vertex lists keep their blank rows
  // as in the VTU document.
  const std::string none = vlx_io::vtp_string({}, {});
  EXPECT_NE(none.find("NumberOfPoints=\"0\" NumberOfVerts=\"0\""), std::string::npos);
  EXPECT_NE(none.find("\"connectivity\" format=\"ascii\">\n          \n"), std::string::npos);
  EXPECT_EQ(none.find("PointData"), std::string::npos);
}

}  // namespace
