// Gauss-Legendre rules on [0, 1], nodes ascending, weights summing to 1.
//
// The values are the correctly rounded nodes (1 + t)/2 and weights w/2 of the
// standard rules on [-1, 1], evaluated in 50-digit arithmetic (mpmath,
// Newton on the Legendre polynomial), so that no rounding of the mapping
// itself enters the integrals.
#pragma once
#include <array>

namespace vlx_elements {

inline constexpr std::array<double, 8> kGauss8Nodes{
    0.019855071751231884, 0.10166676129318664, 0.2372337950418355, 0.4082826787521751,
    0.591717321247825,    0.7627662049581645,  0.8983332387068134, 0.9801449282487681};
inline constexpr std::array<double, 8> kGauss8Weights{
    0.05061426814518813, 0.11119051722668724, 0.15685332293894363, 0.181341891689181,
    0.181341891689181,   0.15685332293894363, 0.11119051722668724, 0.05061426814518813};

inline constexpr std::array<double, 4> kGauss4Nodes{0.06943184420297371, 0.33000947820757187,
                                                    0.6699905217924281, 0.9305681557970263};
inline constexpr std::array<double, 4> kGauss4Weights{0.17392742256872692, 0.32607257743127305,
                                                      0.32607257743127305, 0.17392742256872692};

}  // namespace vlx_elements
