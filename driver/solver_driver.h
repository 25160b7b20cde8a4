// The solver driver: a batch program that reads a sparse system A x = b from
// five fixed-column text files in the working directory, solves it through the
// direct sparse solver interface (dss/) and writes the solution to
// "OutValues.dat". This header holds the types shared by the driver's parts and
// the main program; each part has a header of its own beside this one.
#pragma once

#include <cstdint>

// One-based 32-bit signed index: sizes, row starts, column indices.
using Index = std::int32_t;
// IEEE 754 binary64: matrix values, right-hand side, solution.
using Real = double;

// Result of converting one input field.
enum class ConversionOutcome : int {
  success = 0,
  invalid_character = 3,
  overflow = 8,
};

// The main program: reads the system, solves it, writes the solution or the
// console status line, releases the arrays. Named so that it shows under this
// name in the traceback of a fatal diagnostic.
extern "C" void MAIN__();
