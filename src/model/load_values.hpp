// The numbers of a load that cannot be right: a NaN or an infinity in a
// force, an intensity, a strain, a jump, a displacement or a position.  One
// test serves model validation, the construction stages and the phasing
// timeline, each naming the load its own way.
#pragma once
#include <optional>
#include <string>

#include "model/model.hpp"

namespace vlx_model {

// The Python load method that makes a load of this kind ("nodal_force",
// "bar_uniform", ...).
const char* load_method_name(const Load& load);

// Whether a number of the load is a NaN or an infinity (no text is built).
bool has_non_finite_value(const Load& load);

// The first non-finite number of a load, as "{where} ({method}): {name} =
// {value} is not finite" (a strain component as "e1[2]"), or nothing.
std::optional<std::string> load_defect(const Load& load, const std::string& where);

}  // namespace vlx_model
