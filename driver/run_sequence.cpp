/*
 * Reads the two sizes first, because they fix the extents of all five arrays. Then it fills four
 * arrays from fixed-name files, one after another through the single shared channel, and passes
 * them to the six-step solver sequence. TX is never read from a file; the solver fills it. A
 * status of 0 writes the solution file, and any other status writes only the console status line.
 * The arrays are released in either case.
 */
#include <cstdint>

#include "driver/arrays.h"
#include "driver/diagnostics/file_channel.h"
#include "driver/input/input_records.h"
#include "driver/output/solution_output.h"
#include "driver/solver_driver.h"
#include "driver/solver_sequence.h"

extern "C" void MAIN__() {
  // Every file of the run goes through channel 10, one after the other.
  Channel& channel = file_channel();
  Index NNONZEROS = 0;
  Index NROW = 0;
  read_sizes(channel, NNONZEROS, NROW);

  // TIU's extent comes from row_start_count, not from NROW itself.
  const Index TIU_count = row_start_count(NROW);
  ArrayStorage TIU = allocate_array(array_extent(TIU_count), sizeof(Index));
  ArrayStorage TXDIFF = allocate_array(array_extent(NROW), sizeof(Real));
  ArrayStorage TX = allocate_array(array_extent(NROW), sizeof(Real));
  ArrayStorage TJU = allocate_array(array_extent(NNONZEROS), sizeof(Index));
  ArrayStorage TUM = allocate_array(array_extent(NNONZEROS), sizeof(Real));

  read_value_file(channel, "columns.dat", LineLayout::index, TJU.data, NNONZEROS);
  read_value_file(channel, "rowIndex.dat", LineLayout::index, TIU.data, TIU_count);
  read_value_file(channel, "values.dat", LineLayout::real, TUM.data, NNONZEROS);
  read_value_file(channel, "loadVector.dat", LineLayout::real, TXDIFF.data, NROW);

  const std::int32_t status =
      run_solver_sequence(NROW, NNONZEROS, static_cast<const Index*>(TIU.data), static_cast<const Index*>(TJU.data),
                          static_cast<const Real*>(TUM.data), static_cast<const Real*>(TXDIFF.data),
                          static_cast<Real*>(TX.data));
  if (status == 0)
    write_solution_file(channel, NROW, static_cast<const Real*>(TX.data));
  else
    write_status_line(status);

  release_array(TIU);
  release_array(TJU);
  release_array(TUM);
  release_array(TXDIFF);
  release_array(TX);
}
