// Timeline.set_regime: the analysis regime of the increments that follow.
#include "py/binding/error.hpp"
#include "py/phasing/timeline_structural.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;
namespace ev = vlx_analysis::phasing::events;

namespace {

// Words match exactly, so "Linear" is refused. No return follows the raise, so raise_value_error
// must never come back to this function.
ph::AnalysisRegime parse_analysis_regime(const std::string& w) {
  if (w == "linear") return ph::AnalysisRegime::Linear;
  if (w == "second_order") return ph::AnalysisRegime::SecondOrder;
  if (w == "corotational") return ph::AnalysisRegime::Corotational;
  raise_value_error(
      vlx_text::format("unknown analysis regime '{}' (expected 'linear', 'second_order' or 'corotational')", w));
}

}  // namespace

PyObject* timeline_set_regime(PyTimeline& self, Args& a) {
  const std::string word = a.get<std::string>(0);
  // The word is parsed while the event is being built, before push_back runs, so an unknown regime
  // leaves the timeline as it was.
  self.events.push_back(ev::SetRegime{parse_analysis_regime(word)});
  return py_none();
}

}  // namespace vantelorix
