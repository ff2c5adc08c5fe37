// The save points of a Phasage as JSON texts (made once, when the Phasage is
// built), Phasage.snapshot_json / write_snapshot, and the module function
// read_snapshot.
#include "io/snapshot_json.hpp"
#include "io/text_file.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "py/phasing/phasage.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

// Goes into the provenance of snapshots made by snapshot_texts_of. Reading or writing a file
// carries over the provenance already in the text instead.
constexpr const char* kGenerator = "vlx-py 1.2.1";

// Returns a reference into the Phasage's own list, valid only while that list is unchanged. The
// first match wins, so a repeated label gives its earliest save point.
const std::string& stored_text(const PyPhasage& p, const std::string& label) {
  for (const auto& [l, text] : p.snapshot_texts)
    if (l == label) return text;
  raise_value_error(vlx_text::format("no SAUVER snapshot labelled '{}'", label));
}

PyObject* read_snapshot(Args& a) {
  const std::string path = a.get<Path>(0).text;
  // Only the file read runs without the interpreter lock; parsing and the error messages come
  // after it is held again.
  auto text = without_gil([&](vlx_base::StopCheck& stop) { return vlx_io::read_text_file(path, stop); });
  if (!text) raise_value_error(vlx_text::format("read_snapshot failed for {}: {}", path, text.error().message()));
  auto read = vlx_io::snapshot_from_json(*text);
  if (!read) raise_value_error(vlx_text::format("read_snapshot failed for {}: {}", path, read.error().message()));
  // The provenance read from the file is passed on rather than made anew, since a fresh one would
  // change the text.
  auto out = vlx_io::snapshot_to_json(read->snapshot, std::move(read->provenance));
  if (!out) raise_value_error(vlx_text::format("snapshot serialization failed: {}", out.error().message()));
  return py_str(*out);
}

PyMethodDef read_snapshot_method = function<
    "read_snapshot(path)\n--\n\n"
    "Read a SAUVER snapshot from the JSON file at `path` (the file-path form of\n"
    "`Phasage.snapshot_json`) and return its deterministic JSON — the SUITE input of\n"
    "`Model.resume_phasage`. The file is parsed (its format version and canonical form checked, a\n"
    "newer version or a non-canonical file rejected) and re-serialized, so the returned string is\n"
    "byte-identical to the snapshot that was written with `Phasage.write_snapshot`. Raises\n"
    "`ValueError` on a missing/unreadable file or invalid snapshot JSON.",
    read_snapshot>();

}  // namespace

// Raises a Python error, so the caller must hold the interpreter lock; model_resume_phasage
// therefore calls it before its unlocked section.
vlx_analysis::phasing::PhasingSnapshot parse_snapshot(const std::string& text) {
  auto read = vlx_io::snapshot_from_json(text);
  if (!read) raise_value_error(vlx_text::format("snapshot parse failed: {}", read.error().message()));
  return std::move(read->snapshot);
}

// All or nothing: the first snapshot that is refused raises, and the texts already made are
// dropped.
std::vector<std::pair<std::string, std::string>> snapshot_texts_of(
    const std::vector<std::pair<std::string, vlx_analysis::phasing::PhasingSnapshot>>& snapshots) {
  std::vector<std::pair<std::string, std::string>> texts;
  texts.reserve(snapshots.size());
  for (const auto& [label, snap] : snapshots) {
    // The provenance takes the snapshot's own label, while the pair is keyed by the label from the
    // list, which is the one stored_text compares.
    auto text = vlx_io::snapshot_to_json(snap, vlx_io::Provenance{kGenerator, snap.label});
    if (!text) raise_value_error(vlx_text::format("snapshot serialization failed: {}", text.error().message()));
    texts.emplace_back(label, std::move(text).value());
  }
  return texts;
}

PyObject* phasage_snapshot_json(const PyPhasage& self, Args& a) {
  const std::string label = a.get<std::string>(0);
  return py_str(stored_text(self, label));
}

PyObject* phasage_write_snapshot(const PyPhasage& self, Args& a) {
  const std::string label = a.get<std::string>(0);
  const std::string path = a.get<Path>(1).text;
  // The lookup comes before any file access, so an unknown label leaves `path` untouched.
  const std::string& stored = stored_text(self, label);
  // The stored text is parsed and serialized again before the file is written, so a text that
  // fails either step raises without touching the file.
  auto read = vlx_io::snapshot_from_json(stored);
  if (!read) raise_value_error(vlx_text::format("snapshot deserialization failed: {}", read.error().message()));
  auto text = vlx_io::snapshot_to_json(read->snapshot, std::move(read->provenance));
  if (!text) raise_value_error(vlx_text::format("write_snapshot failed for {}: {}", path, text.error().message()));
  if (auto w = vlx_io::write_text_file(path, *text); !w)
    raise_value_error(vlx_text::format("write_snapshot failed for {}: {}", path, w.error().message()));
  return py_none();
}

// Python keeps the pointer to a function's PyMethodDef, so the entry has to be a static object and
// not a temporary.
PyMethodDef* read_snapshot_def() { return &read_snapshot_method; }

}  // namespace vantelorix
