// The ways into a YAML model deck: from a text or a file, with or without
// the study-section requests it declares.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/stop.hpp"
#include "io/io_error.hpp"
#include "model/model.hpp"
#include "model/study_abscissa.hpp"

namespace vlx_io {

using DeckWithStudy = std::pair<vlx_model::Model, std::vector<vlx_model::StudySection>>;

// Reads, checks the study entries, lowers, then checks the study bars, in
// that order, so a deck with several faults reports the first of these steps.
vlx_base::Result<DeckWithStudy, IoError> load_deck_yaml_str(std::string_view text);

// Reads and lowers a deck file; its `study` block is parsed and dropped.
// The file is read as read_text_file reads it (regular files only; `stop`
// asked between chunks).
vlx_base::Result<vlx_model::Model, IoError> load_yaml(const std::string& path,
                                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The file form of load_deck_yaml_str.
vlx_base::Result<DeckWithStudy, IoError> load_deck_yaml(const std::string& path,
                                                        vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_io
