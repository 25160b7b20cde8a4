// The five input files: lines, fixed-column layouts and fields, read through
// the file channel; every failure ends the run with a numbered diagnostic.
#pragma once

#include "driver/solver_driver.h"

// Reads the one line of "testInfo.dat": NNONZEROS (columns 2-13), then NROW (columns 15-26).
void read_sizes(Index& nnonzeros, Index& nrow);

enum class LineLayout { index, real };

// Reads `count` values (none when count <= 0; at least one line is read in
// every case), one per line, into entries 1..count of `target`: an Index
// array for the index layout, a Real array for the real layout.
void read_value_file(const char* file_name, LineLayout layout, void* target, Index count);
