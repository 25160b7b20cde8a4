// Runs the solver operations on a test system at levels where every error
// returns to the caller (none of the Error statuses prints or ends the
// process), and captures what a call writes to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "dss/dss.h"
#include "test_systems.h"

// Errors of severity Error neither print nor end the process at these levels.
constexpr std::int32_t kQuietLevels = dss_message_level_option(dss_severity::fatal) |
                                      dss_termination_level_option(dss_severity::fatal);

struct SequenceResult {
  std::int32_t status = 0;  // first nonzero status, or 0
  std::string step;         // the operation that gave it
  std::vector<double> x;
  std::vector<std::int32_t> permutation;
};

// create .. solve, then delete when everything succeeded.
inline SequenceResult run_quiet_sequence(const CsrSystem& a, const std::vector<double>& b,
                                         std::int32_t create_options = dss_option::ooc_variable) {
  SequenceResult r;
  r.x.assign(b.size(), 0.0);
  r.permutation.assign(static_cast<std::size_t>(a.n > 0 ? a.n : 1), 0);
  DssHandle h = nullptr;
  const std::int32_t create = create_options | kQuietLevels;
  const std::int32_t structure = dss_option::non_symmetric_real;
  const std::int32_t reorder = dss_option::return_order;
  const std::int32_t zero = 0, one = 1, n = a.n, nnz = a.nnz();
  auto step = [&](const char* name, std::int32_t status) {
    if (status != 0 && r.status == 0) {
      r.status = status;
      r.step = name;
    }
    return status == 0;
  };
  if (!step("create", dss_create(h, create))) return r;
  if (step("define", dss_define_structure(h, structure, a.row_starts.data(), n, n,
                                          a.columns.data(), nnz)) &&
      step("reorder", dss_reorder(h, reorder, r.permutation.data())) &&
      step("factor", dss_factor_real(h, zero, a.values.data())) &&
      step("solve", dss_solve_real(h, zero, b.data(), one, r.x.data())))
    step("delete", dss_delete(h, zero));
  else
    dss_delete(h, zero);
  return r;
}

// Bytes `action` writes to standard output (descriptor 1).
inline std::string capture_stdout(const std::function<void()>& action) {
  std::fflush(stdout);
  char name[] = "/tmp/dss_stdout_XXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(1);
  dup2(fd, 1);
  action();
  dup2(saved, 1);
  close(saved);
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[256];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
  close(fd);
  unlink(name);
  return text;
}
