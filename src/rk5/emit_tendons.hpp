// The tendons of a converted deck's CABLE blocks: one parabolic Tendon per
// bar of a cable, its eccentricities read from the cable's passage-point
// trace at the ends and middle of the bar's flexible part and turned to the
// bar's local +y, with a NOTE for whatever of the trace a parabola on that
// bar cannot carry.
#pragma once
#include <string>

#include "rk5/deck.hpp"
#include "rk5/emit_index.hpp"

namespace vlx_rk5 {

// Appends "tendons = {}" and one "tendons[c] = [...]" line per CABLE (with
// their NOTE lines), then an empty line; nothing when the deck has no CABLE.
void emit_tendons(std::string& script, const Deck& deck, const BuiltIds& built);

}  // namespace vlx_rk5
