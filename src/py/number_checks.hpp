// Refusals of numbers that would make a result meaningless: a NaN or an
// infinity (or a value outside the range the formula needs) raises
// ValueError "{fn}: {arg} = {value} must be ...", naming the argument, before
// any work is done.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vantelorix {

void require_finite(const char* fn, const std::string& arg, double x);
void require_positive(const char* fn, const std::string& arg, double x);      // finite and > 0
void require_non_negative(const char* fn, const std::string& arg, double x);  // finite and >= 0
void require_not_nan(const char* fn, const std::string& arg, double x);

// Each entry, named arg[k].
void require_finite(const char* fn, const std::string& arg, const std::vector<double>& v);
void require_non_negative(const char* fn, const std::string& arg, const std::vector<double>& v);
// Each entry of each row, named arg[r][c].
void require_finite(const char* fn, const std::string& arg, const std::vector<std::vector<double>>& rows);

}  // namespace vantelorix
