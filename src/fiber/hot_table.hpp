// The one reading rule of every hot material table: 13 rows at 20, 100,
// 200, ..., 1200 degC, the temperature clamped to [20, 1200] and the value
// interpolated linearly in its interval (100 degC and below in the first).
#pragma once
#include <array>

namespace vlx_fiber {

using HotColumn = std::array<double, 13>;

inline constexpr HotColumn kHotTemperatures = {20, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};

// The temperature clamped to [20, 1200] degC (NaN passes through).
inline double clamp_hot(double theta) { return theta < 20.0 ? 20.0 : (theta > 1200.0 ? 1200.0 : theta); }

// The column read at theta by the table rule.
double read_hot(const HotColumn& v, double theta);

}  // namespace vlx_fiber
