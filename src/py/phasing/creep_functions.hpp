// Module functions of concrete creep by hand: the creep date grids, the
// reference Volterra sums over a stress history and the temperature
// maturities.
#pragma once
#include <Python.h>

namespace vantelorix {

PyMethodDef* equivalent_maturity_def();
PyMethodDef* arrhenius_equiv_age_def();
PyMethodDef* volterra_creep_def();
PyMethodDef* volterra_creep_increment_def();
PyMethodDef* construction_dates_def();
PyMethodDef* aging_dates_def();

}  // namespace vantelorix
