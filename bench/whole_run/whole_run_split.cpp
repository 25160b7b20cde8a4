// The whole run of the program on the system in the working directory, split
// into reading (the sizes, the allocation and the four array files), solving
// (the six solver operations) and writing ("OutValues.dat"). Each part is
// repeated and timed on its own; the medians are printed as one line
//   read X solve Y write Z   (seconds)
// followed by the reading rate of the four array files.
//   usage: whole_run_split [REPEATS]   (default 5)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/arrays.h"
#include "driver/diagnostics/file_channel.h"
#include "driver/input/input_records.h"
#include "driver/output/solution_output.h"
#include "driver/solver_sequence.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double file_bytes(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

struct System {
  Index nnonzeros = 0;
  Index nrow = 0;
  ArrayStorage TIU, TXDIFF, TX, TJU, TUM;
};

void release(System& s) {
  release_array(s.TIU);
  release_array(s.TJU);
  release_array(s.TUM);
  release_array(s.TXDIFF);
  release_array(s.TX);
}

// The reading steps of the main program; gives the seconds of the four array files.
double read_system(System& s) {
  read_sizes(file_channel(), s.nnonzeros, s.nrow);
  const Index TIU_count = row_start_count(s.nrow);
  s.TIU = allocate_array(array_extent(TIU_count), sizeof(Index));
  s.TXDIFF = allocate_array(array_extent(s.nrow), sizeof(Real));
  s.TX = allocate_array(array_extent(s.nrow), sizeof(Real));
  s.TJU = allocate_array(array_extent(s.nnonzeros), sizeof(Index));
  s.TUM = allocate_array(array_extent(s.nnonzeros), sizeof(Real));
  const Clock::time_point start = Clock::now();
  read_value_file(file_channel(), "columns.dat", LineLayout::index, s.TJU.data, s.nnonzeros);
  read_value_file(file_channel(), "rowIndex.dat", LineLayout::index, s.TIU.data, TIU_count);
  read_value_file(file_channel(), "values.dat", LineLayout::real, s.TUM.data, s.nnonzeros);
  read_value_file(file_channel(), "loadVector.dat", LineLayout::real, s.TXDIFF.data, s.nrow);
  return seconds_since(start);
}

std::int32_t solve(System& s) {
  return run_solver_sequence(s.nrow, s.nnonzeros, static_cast<const Index*>(s.TIU.data),
                             static_cast<const Index*>(s.TJU.data), static_cast<const Real*>(s.TUM.data),
                             static_cast<const Real*>(s.TXDIFF.data), static_cast<Real*>(s.TX.data));
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> read_times, array_times, solve_times, write_times;
  System s;
  for (int r = 0; r < repeats; ++r) {
    release(s);
    const Clock::time_point start = Clock::now();
    array_times.push_back(read_system(s));
    read_times.push_back(seconds_since(start));
  }
  for (int r = 0; r < repeats; ++r) {
    const Clock::time_point start = Clock::now();
    const std::int32_t status = solve(s);
    solve_times.push_back(seconds_since(start));
    if (status != 0) {
      std::fprintf(stderr, "solver status %d\n", status);
      return 1;
    }
  }
  for (int r = 0; r < repeats; ++r) {
    const Clock::time_point start = Clock::now();
    write_solution_file(file_channel(), s.nrow, static_cast<const Real*>(s.TX.data));
    write_times.push_back(seconds_since(start));
  }
  release(s);

  const double array_bytes =
      file_bytes("columns.dat") + file_bytes("rowIndex.dat") + file_bytes("values.dat") + file_bytes("loadVector.dat");
  std::printf("read %.6f solve %.6f write %.6f\n", median(read_times), median(solve_times), median(write_times));
  std::printf("array files %.0f bytes in %.6f s: %.0f MB/s (NROW %d, NNONZEROS %d, %d repeats)\n", array_bytes,
              median(array_times), array_bytes / median(array_times) / 1e6, s.nrow, s.nnonzeros, repeats);
  return 0;
}
