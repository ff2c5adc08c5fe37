// The records of the nonlinear soil drivers are model records
// (model/soil_records.hpp); the drivers keep their names here.
#pragma once
#include "model/soil_records.hpp"

namespace vlx_analysis {

using vlx_model::BarSoilCap;
using vlx_model::SoilAxis;
using vlx_model::SoilSpring;

}  // namespace vlx_analysis
