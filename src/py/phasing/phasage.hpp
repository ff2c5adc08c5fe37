// The Python `Phasage` (PyPhasage): the result of one phasing run, owning
// every state it shows and a copy of the model (for the node index of the
// results it builds); and Model.solve_phasage, which makes it.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/statics/static_results.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyPhasage {
  vlx_analysis::statics::StaticResults results;  // etat states in timeline order, final state last
  std::vector<std::string> etat_labels;
  std::vector<std::pair<std::string, vlx_analysis::statics::CaseResult>> etats;
  std::vector<std::pair<std::string, std::string>> snapshot_texts;
  vlx_analysis::phasing::PrestressLedgers ledgers;
  vlx_analysis::statics::CaseResult final_state;
  vlx_model::Model model;
  std::vector<vlx_analysis::phasing::PlacementRecord> placements;
  std::vector<vlx_analysis::phasing::SectionStage> section_stages;
  std::vector<std::pair<const char*, vlx_analysis::phasing::AnalysisRegime>> regime_stamps;
  std::optional<std::pair<std::string, double>> resumed_from;

  static PyTypeObject* py_type();
};

// The Phasage of a finished run on `model`.
PyPhasage phasage_to_py(const vlx_model::Model& model, vlx_analysis::phasing::PhasageResult result);

PyObject* model_solve_phasage(const PyModel& self, vlx_py::Args& a);
PyObject* model_resume_phasage(const PyModel& self, vlx_py::Args& a);
PyObject* model_tangent_of_snapshot_json(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_phasage_variants(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_phasage_chain(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_phasage_pse(const PyModel& self, vlx_py::Args& a);

// The JSON text of every save point, in order; a snapshot the writer refuses
// raises "snapshot serialization failed: ...".
std::vector<std::pair<std::string, std::string>> snapshot_texts_of(
    const std::vector<std::pair<std::string, vlx_analysis::phasing::PhasingSnapshot>>& snapshots);
// The snapshot of a JSON text; a text the reader refuses raises
// "snapshot parse failed: ...".
vlx_analysis::phasing::PhasingSnapshot parse_snapshot(const std::string& text);
PyObject* phasage_snapshot_json(const PyPhasage& self, vlx_py::Args& a);
PyObject* phasage_write_snapshot(const PyPhasage& self, vlx_py::Args& a);
// The module function read_snapshot.
PyMethodDef* read_snapshot_def();

}  // namespace vantelorix
