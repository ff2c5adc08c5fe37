// Prestress geometry in one include: parabolic tendons, passage-point
// profiles, polyline cable traces, pretension bond and anchorage set-back.
#pragma once
#include "model/prestress_anchor_set.hpp"
#include "model/prestress_cable_trace.hpp"
#include "model/prestress_passage_profile.hpp"
#include "model/prestress_pretension_bond.hpp"
#include "model/prestress_tendon.hpp"
