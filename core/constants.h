// The two constants that every layer shares. Results depend on their exact values.
#pragma once

namespace dk {

// Ten digits, deliberately not full pi: every area, volume and free-evaporation rate of the
// program is computed with this value, and the reference results depend on it.
inline constexpr double PI = 3.141592653;

// Gas constant, J/(mol K), to the five digits the model was built with.
inline constexpr double R = 8.3141;

}  // namespace dk
