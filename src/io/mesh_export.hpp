// The bar mesh as VTK XML UnstructuredGrid (VTU) and XDMF 3.0 text: points,
// two-node line cells, vector fields on the points and scalar fields on the
// cells, every number inline as ASCII.  The writers write each field's values
// as given (no length checks); check_finite is the test the file-writing
// roads run first.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "base/result.hpp"
#include "io/io_error.hpp"
#include "io/vtk_text.hpp"

namespace vlx_io {

using MeshPoint = std::array<double, 3>;
using MeshCell = std::array<size_t, 2>;

std::string vtu_string_with_cells(std::span<const MeshPoint> points, std::span<const MeshCell> cells,
                                  std::span<const PointVector> vectors, std::span<const CellScalar> scalars);

std::string xdmf_string(std::span<const MeshPoint> points, std::span<const MeshCell> cells,
                        std::span<const PointVector> vectors, std::span<const CellScalar> scalars);

// The first NaN or infinity, points first, then the vector fields, then the
// scalar fields (model kind): "point {position} has a non-finite coordinate
// [x, y, z]", "vector field '{}' has a non-finite value", "cell field '{}'
// has a non-finite value".
vlx_base::Status<IoError> check_finite(std::span<const MeshPoint> points, std::span<const PointVector> vectors,
                                       std::span<const CellScalar> scalars);

}  // namespace vlx_io
