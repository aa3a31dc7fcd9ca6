// The two numbers of the escape iteration, apart from its code so that every
// kernel, whatever instruction set it is built for, shares them.
#pragma once

inline constexpr int MaxIterations = 84;
inline constexpr double kEscapeRadiusSquared = 4.0;
