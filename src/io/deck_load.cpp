// Deck entry functions: reading, study-entry checks and lowering.
#include "io/deck_load.hpp"

#include <cmath>
#include <unordered_set>

#include "io/deck_records.hpp"
#include "io/text_file.hpp"
#include "text/format.hpp"

namespace vlx_io {

using vlx_base::Err;
using vlx_model::SectionAbscissa;
using vlx_model::StudySection;
using vlx_text::format;

namespace {

vlx_base::Result<ModelDto, IoError> read_deck(std::string_view text) { return ModelDto::deserialize(text); }

std::optional<size_t> first_nan(const std::vector<double>& v) {
  for (size_t k = 0; k < v.size(); ++k)
    if (std::isnan(v[k])) return k;
  return std::nullopt;
}

// One study entry as a request.  Exactly one abscissa mode must be set; the
// values are then checked as far as they can be without the bar: a NaN has
// no place on a bar and an oversized division count cannot be resolved, so
// both are refused here rather than after a whole solve.
vlx_base::Result<StudySection, IoError> study_request(StudySectionDto&& d) {
  const size_t set = (d.divisions ? 1 : 0) + (d.rel ? 1 : 0) + (d.abs ? 1 : 0);
  if (set != 1)
    return Err{IoError::model(format(
        "study section on bar {} must set exactly one of `divisions`, `rel`, `abs` (found {})", d.bar, set))};
  auto refuse = [&](const std::string& why) {
    return Err{IoError::model(format("study section on bar {}: {}", d.bar, why))};
  };
  StudySection s;
  s.bar = d.bar;
  s.name = std::move(d.name);
  if (d.divisions) {
    // No segment at all is no layout: not silently read as one.
    if (*d.divisions == 0) return refuse("divisions = 0 must be at least 1 (n equal segments give n + 1 sections)");
    auto a = SectionAbscissa::divisions(*d.divisions);
    if (!a) return refuse(a.error().message());
    s.abscissa = std::move(a).value();
  } else {
    std::vector<double>& values = d.rel ? *d.rel : *d.abs;
    if (auto k = first_nan(values)) {
      vlx_model::AbscissaError e;
      e.kind = vlx_model::AbscissaError::Kind::NanValue;
      e.position = *k;
      return refuse(e.message());
    }
    s.abscissa = d.rel ? SectionAbscissa::rel(std::move(values)) : SectionAbscissa::abs(std::move(values));
  }
  return s;
}

}  // namespace

vlx_base::Result<DeckWithStudy, IoError> load_deck_yaml_str(std::string_view text) {
  auto deck = read_deck(text);
  if (!deck) return Err{std::move(deck).error()};
  ModelDto dto = std::move(deck).value();
  std::vector<StudySection> requests;
  requests.reserve(dto.study.size());
  for (StudySectionDto& d : dto.study) {
    auto r = study_request(std::move(d));
    if (!r) return Err{std::move(r).error()};
    requests.push_back(std::move(r).value());
  }
  dto.study.clear();
  auto model = ModelDto::lower(std::move(dto));
  if (!model) return Err{std::move(model).error()};
  std::unordered_set<int64_t> bars;
  bars.reserve(model->bars.size());
  for (const auto& b : model->bars) bars.insert(b.id);
  for (const StudySection& s : requests)
    if (!bars.count(s.bar)) return Err{IoError::model(format("study section references unknown bar {}", s.bar))};
  return DeckWithStudy{std::move(model).value(), std::move(requests)};
}

vlx_base::Result<vlx_model::Model, IoError> load_yaml(const std::string& path, vlx_base::StopCheck& stop) {
  auto text = read_text_file(path, stop);
  if (!text) return Err{std::move(text).error()};
  auto deck = read_deck(*text);
  if (!deck) return Err{std::move(deck).error()};
  ModelDto dto = std::move(deck).value();
  dto.study.clear();
  return ModelDto::lower(std::move(dto));
}

vlx_base::Result<DeckWithStudy, IoError> load_deck_yaml(const std::string& path, vlx_base::StopCheck& stop) {
  auto text = read_text_file(path, stop);
  if (!text) return Err{std::move(text).error()};
  return load_deck_yaml_str(*text);
}

}  // namespace vlx_io
