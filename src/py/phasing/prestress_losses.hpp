// Module functions of the classic prestress losses in closed form: friction,
// anchorage set-back, EC2 relaxation, elastic shortening, thermal and
// combined deferred losses.
#pragma once
#include <Python.h>

#include <string>
#include <string_view>

namespace vantelorix {

// A text between double quotes with backslash escapes for quotes,
// backslashes and control characters (\0, \t, \n, \r, else \u{hex}).
std::string escaped_quoted(std::string_view s);

PyMethodDef* ec2_relaxation_def();
PyMethodDef* friction_force_def();
PyMethodDef* anchorage_setback_def();
PyMethodDef* anchorage_setback_bounded_def();
PyMethodDef* anchorage_setback_double_end_def();
PyMethodDef* elastic_shortening_loss_def();
PyMethodDef* deferred_loss_def();
PyMethodDef* thermal_prestress_loss_def();
PyMethodDef* relaxation_increment_def();

}  // namespace vantelorix
