// The JSON Schema (draft 2020-12) of the YAML model deck, generated from the
// deck's key tables on every call.
#pragma once
#include <string>

namespace vlx_io {

// The schema text, ending with one line feed; the same bytes on every call.
std::string model_schema_json();

}  // namespace vlx_io
