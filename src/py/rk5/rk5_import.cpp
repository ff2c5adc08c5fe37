// import_rk5 / import_rk5_file: run the legacy-deck interpreter (strict on a
// text, lenient on a file) and write the script of the resulting deck.  The
// deck lives only for the call.
#include "py/rk5/rk5_import.hpp"

#include <optional>
#include <string>

#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "rk5/driver.hpp"
#include "rk5/emit_script.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

PyObject* import_rk5(Args& a) {
  const std::string src = a.get<std::string>(0);
  const std::string base_dir = a.get<std::optional<Path>>(1).value_or(Path{"."}).text;
  vlx_rk5::Rk5Par par;
  par.option = "plane";
  par.lmax = 128;
  // A deck's loops and its analyses may run long: without the lock, asking
  // for Ctrl-C between statements.
  auto deck = without_gil([&](vlx_base::StopCheck& stop) {
    return vlx_rk5::run_rk5_str_inner(src, base_dir, par, false, stop);
  });
  if (!deck) raise_value_error(vlx_text::format("RK5 parse failed: {}", deck.error().text()));
  return py_str(vlx_rk5::deck_to_python(*deck));
}

PyObject* import_rk5_file(Args& a) {
  const std::string path = a.get<Path>(0).text;
  auto deck = without_gil([&](vlx_base::StopCheck& stop) { return vlx_rk5::run_rk5_lenient(path, stop); });
  if (!deck) raise_value_error(vlx_text::format("RK5 parse failed for {}: {}", path, deck.error().text()));
  return py_str(vlx_rk5::deck_to_python(*deck));
}

PyMethodDef import_rk5_method = function<
    "import_rk5(src, base_dir=None)\n--\n\n"
    "Transpile an in-memory legacy RK5 deck `src` into an equivalent `vantelorix` Python script.\n\n"
    "`LIRE` includes resolve relative to `base_dir` (default `\".\"`). Returns the Python source as a string;\n"
    "raises `ValueError` if the deck fails to parse. The engine is complete, so this converts — it does not\n"
    "re-solve; run the returned script to solve the model.",
    import_rk5>();

PyMethodDef import_rk5_file_method = function<
    "import_rk5_file(path)\n--\n\n"
    "Transpile a legacy RK5 deck file at `path` into an equivalent `vantelorix` Python script.\n\n"
    "Uses the lenient file driver (tolerates Windows-1252/CRLF, resolves a sibling converter config and\n"
    "`LIRE` includes from the file's directory). Returns the Python source; raises `ValueError` on a parse\n"
    "failure.",
    import_rk5_file>();

}  // namespace

PyMethodDef* import_rk5_def() { return &import_rk5_method; }
PyMethodDef* import_rk5_file_def() { return &import_rk5_file_method; }

}  // namespace vantelorix
