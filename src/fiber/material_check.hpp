// The plausibility of a hot concrete record's numbers, the one rule every
// maker of a FireMaterial applies: a density in kg/m3 (the heating rules read
// it in those units whatever the model's), a positive cold modulus, a strength
// not negative, and a strength not plainly typed in another unit than the
// modulus beside it.
//
// The model is unit-agnostic, so the unit of stresses in force is read from
// e_20: a modulus of 2 to 100 GPa reads as Pa, kPa or MPa (N/mm2) where its
// number falls.  A strength is refused as a slip only where it reads as no
// concrete in that unit (below 0.5 or above 500 MPa) while its number is an
// ordinary strength (2 to 250 MPa) in one of the other two: 30 beside
// 3.3e10 (Pa) is refused, 30 beside 33000 (N/mm2) is not.  A modulus that
// reads as no concrete in any of the three units (the strengthless filler of
// a steel section, e_20 = 1) leaves the strength unchecked.
#pragma once
#include <optional>
#include <string>

#include "fiber/material.hpp"

namespace vlx_fiber::material {

// The refusal text of the first fault of the record's rho_20, e_20 and fck_20
// (finite values), none when they are plausible.  `who` names the maker in
// the text.
std::optional<std::string> fire_material_fault(const FireMaterial& m, const char* who);

// The same rule for a hot steel record: a modulus of 100 to 300 GPa reads
// as Pa, kPa or MPa where its number falls, and a strength that reads as no
// steel in that unit (below 50 or above 5000 MPa) while its number is an
// ordinary one (100 to 2500 MPa) in another is refused as typed in that
// unit (500 beside 2e11 Pa).  `e_name` and `f_name` name the numbers as the
// maker reads them; both are finite and positive.
std::optional<std::string> steel_fire_fault(double e, double f, const char* who, const char* e_name,
                                            const char* f_name);

}  // namespace vlx_fiber::material
