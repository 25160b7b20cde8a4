// The two outputs that end a run that got through the solver sequence: the
// solution file "OutValues.dat" and the console status line.
#pragma once

#include <cstdint>

#include "driver/solver_driver.h"

struct Channel;

// Writes "OutValues.dat", opened on `channel` and closed again: one line per
// value of TX(1..nrow) (blank, 25 characters, CR LF), each handed to the
// system in one write, the file cut behind the first line; one empty line when
// nrow <= 0.
void write_solution_file(Channel& channel, Index nrow, const Real* TX);

// Writes " Solver returned error code " + status in 12 columns + CR LF to
// standard output in one write.
void write_status_line(std::int32_t status);
