// Runs one of the two outputs that end a run, as the program's finish does,
// so the process tests can check bytes, messages and exit statuses.
//
//   output_probe solution NROW [HEX ...]   write "OutValues.dat"; the values are
//                                           the given 64-bit patterns, or
//                                           (i + 1) / 8 for i = 0.. when none is given
//   output_probe status STATUS              write the console status line
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"
#include "driver/output/solution_output.h"

int main(int argc, char** argv) {
  // As at the program's start-up: a closed pipe shows as EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc >= 3 && std::strcmp(argv[1], "solution") == 0) {
    const Index nrow = static_cast<Index>(std::strtol(argv[2], nullptr, 10));
    std::vector<Real> tx;
    if (argc > 3) {
      for (int i = 3; i < argc; ++i) {
        const std::uint64_t bits = std::strtoull(argv[i], nullptr, 16);
        Real value;
        std::memcpy(&value, &bits, sizeof value);
        tx.push_back(value);
      }
    } else {
      for (Index i = 0; i < nrow; ++i) tx.push_back((i + 1) / 8.0);
    }
    if (static_cast<Index>(tx.size()) < nrow) return 100;
    write_solution_file(file_channel(), nrow, tx.data());
  } else if (argc == 3 && std::strcmp(argv[1], "status") == 0) {
    write_status_line(static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10)));
  } else {
    return 100;
  }
  close_all_files();
  return 0;
}
