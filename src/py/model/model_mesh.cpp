// The bar-mesh exports of Model.  Results of another model are refused; the
// file-writing methods test every number first and create no file when one
// is NaN or infinite.
#include "py/model/model_mesh.hpp"

#include "io/mesh_arrays.hpp"
#include "io/text_file.hpp"
#include "py/binding/error.hpp"
#include "py/statics/results.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

using Render = std::string (*)(std::span<const vlx_io::MeshPoint>, std::span<const vlx_io::MeshCell>,
                               std::span<const vlx_io::PointVector>, std::span<const vlx_io::CellScalar>);

// Common path of the two file writers, which differ only in `render` and in the method name passed
// as `what`. The results are matched to this model before any array is built from them, since the
// arrays combine the model's mesh with the results' values.
PyObject* write_mesh(const PyModel& self, Args& a, Render render, std::string_view what) {
  auto results = extract_results_of(self.model, a, 0, what);
  const std::string path = a.get<Path>(1).text;
  const vlx_io::VtuArrays arrays = vlx_io::build_vtu_arrays(self.model, results->results, results->labels);
  const auto vectors = arrays.vector_views();
  const auto scalars = arrays.scalar_views();
  // Must stay ahead of the write: a refused value then leaves a file already at `path` as it was.
  if (auto ok = vlx_io::check_finite(arrays.points, vectors, scalars); !ok) verr(ok.error());
  // The whole document is held in memory before the file is written.
  const std::string text = render(arrays.points, arrays.cells, vectors, scalars);
  if (auto w = vlx_io::write_text_file(path, text); !w) verr(w.error());
  return py_none();
}

}  // namespace

PyObject* model_write_vtu(const PyModel& self, Args& a) {
  return write_mesh(self, a, vlx_io::vtu_string_with_cells, "write_vtu");
}

PyObject* model_write_xdmf(const PyModel& self, Args& a) { return write_mesh(self, a, vlx_io::xdmf_string, "write_xdmf"); }

// Uses the same arrays and renderer as model_write_vtu, but without the finite test: a NaN or
// infinite value goes on to the renderer.
PyObject* model_vtu_string(const PyModel& self, Args& a) {
  auto results = extract_results_of(self.model, a, 0, "vtu_string");
  const vlx_io::VtuArrays arrays = vlx_io::build_vtu_arrays(self.model, results->results, results->labels);
  return py_str(vlx_io::vtu_string_with_cells(arrays.points, arrays.cells, arrays.vector_views(),
                                              arrays.scalar_views()));
}

}  // namespace vantelorix
