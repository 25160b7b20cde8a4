// The five input files: lines, fixed-column layouts and fields. Each read
// opens its file on the channel it is handed, reads it and closes it again;
// every failure ends the run with a numbered diagnostic.
#pragma once

#include "driver/solver_driver.h"

struct Channel;

// Reads the one line of "testInfo.dat": NNONZEROS (columns 2-13), then NROW (columns 15-26).
void read_sizes(Channel& channel, Index& nnonzeros, Index& nrow);

enum class LineLayout { index, real };

// Reads `count` values (none when count <= 0; at least one line is read in
// every case), one per line, into entries 1..count of `target`: an Index
// array for the index layout, a Real array for the real layout.
void read_value_file(Channel& channel, const char* file_name, LineLayout layout, void* target, Index count);
