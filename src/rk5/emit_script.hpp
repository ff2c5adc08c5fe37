// The Python script of a converted legacy deck: a self-contained program that
// rebuilds the deck's model through the `vantelorix` API, reruns its analyses
// and prints their results.  Whatever a call cannot express is written as a
// "# NOTE: " comment where the call would stand.  Writing never fails.
#pragma once
#include <string>

#include "rk5/deck.hpp"

namespace vlx_rk5 {

// The whole script of `deck` (every line ended by LF).
std::string deck_to_python(const Deck& deck);

// Appends one `lcK = m.load_case(...)` block per load case of `model`, with one
// call per load; nothing when the model has no load case.
class BuiltIds;
// The load cases of `model`; a load on a node or bar the script does not
// build (`built`, by default the model's own) becomes a NOTE.
void emit_load_cases(std::string& script, const vlx_model::Model& model, const BuiltIds& built);
void emit_load_cases(std::string& script, const vlx_model::Model& model);
// `var.self_weight(gx=..., gy=..., gz=...)` for a POIDS gravity, at the
// gravity of the model's mass-bearing materials, as the load cases write it.
void emit_self_weight(std::string& script, const std::string& var, const vlx_model::Model& model, double gx,
                      double gy, double gz);

}  // namespace vlx_rk5
