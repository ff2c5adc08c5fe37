// Small readers of the dynamics block lines: the damping ratio after KSI and
// the integration scheme after METHODE.
#pragma once
#include "rk5/build_error.hpp"
#include "rk5/deck_records.hpp"
#include "rk5/toks.hpp"

namespace vlx_rk5 {

class Builder;

// The value after the first KSI word (any case) of the line.
BuildResult<double> find_ksi(const Builder& b, const Toks& line);

// `line` starts at the word METHODE: its value, rounded, picks the scheme
// (1, 2 or 3); scheme 3 takes the value after a following ALPHA word, else 0.
BuildResult<IntegScheme> parse_integ_scheme(const Builder& b, const Toks& line);

}  // namespace vlx_rk5
