// Section points as VTK XML PolyData (VTP): every point its own vertex cell,
// scalar fields as point data, numbers and names as in the mesh documents.
#pragma once
#include <span>
#include <string>

#include "base/result.hpp"
#include "io/io_error.hpp"
#include "io/mesh_export.hpp"

namespace vlx_io {

// Writes each field's values as given (no length or finiteness checks).
std::string vtp_string(std::span<const MeshPoint> points, std::span<const CellScalar> scalars);

// The tests of the file-writing road, first failure only (model kind): the
// points ("point {} has a non-finite coordinate [..]"), then field by field a
// name that XML cannot carry ("scalar field name {:?} cannot be written to
// XML": a control character other than tab, LF and CR), the length ("scalar
// field '{}' has {} values but there are {} points") and the values
// ("scalar field '{}' has a non-finite value").
vlx_base::Status<IoError> check_vtp(std::span<const MeshPoint> points, std::span<const CellScalar> scalars);

}  // namespace vlx_io
