// Runs the solver sequence, or a few solver calls, on a built-in system at the
// default levels, so that a test can watch the process from outside: its
// standard output bytes and its exit status.
//
//   sequence_probe define NROW NNONZEROS   define structure with these sizes
//   sequence_probe solve                   a well-posed system; exit 0 when solved
//   sequence_probe singular                a singular 2 x 2 system
//   sequence_probe malformed               row starts that decrease
//   sequence_probe factor-option           factor with an invalid option word
//   sequence_probe singular-out-of-core    a singular system factored to files
//   sequence_probe unsymmetric             a random pattern (the UMFPACK path)
//   sequence_probe singular-unsymmetric    the same with one row a copy of another
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/solver_sequence.h"
#include "dss/dss.h"
#include "test_systems.h"

namespace {

int run(const CsrSystem& a) {
  const std::vector<double> b = test_rhs(a.n);
  std::vector<double> x(b.size());
  const std::int32_t status = run_solver_sequence(a.n, a.nnz(), a.row_starts.data(),
                                                  a.columns.data(), a.values.data(), b.data(),
                                                  x.data());
  if (status != 0) return 3;  // the default levels never return an error
  return backward_error(a, x.data(), b.data()) <= 1e-15 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "define" && argc == 4) {
    const std::int32_t nrow = std::atoi(argv[2]), nnz = std::atoi(argv[3]);
    std::vector<std::int32_t> tiu(nrow + 1 > 0 ? nrow + 1 : 1, 1), tju(nnz > 0 ? nnz : 1, 1);
    std::vector<double> tum(tju.size(), 1.0), b(nrow > 0 ? nrow : 1, 1.0), x(b.size());
    return run_solver_sequence(nrow, nnz, tiu.data(), tju.data(), tum.data(), b.data(),
                               x.data()) == 0 ? 0 : 3;
  }
  if (mode == "solve") return run(convection_diffusion_2d(10));
  if (mode == "singular") {
    CsrBuilder b(2);
    b.add(0, 0, 1); b.add(0, 1, 2); b.add(1, 0, 2); b.add(1, 1, 4);
    return run(b.build());
  }
  if (mode == "malformed") {
    CsrSystem a = convection_diffusion_2d(4);
    std::swap(a.row_starts[5], a.row_starts[6]);
    return run(a);
  }
  if (mode == "factor-option") {
    const CsrSystem a = convection_diffusion_2d(4);
    const std::int32_t defaults = 0, n = a.n, nnz = a.nnz(), bad_word = 0x100;
    std::vector<std::int32_t> perm(n);
    DssHandle h = nullptr;
    dss_create(h, defaults);
    dss_define_structure(h, dss_option::non_symmetric_real, a.row_starts.data(), n, n,
                         a.columns.data(), nnz);
    dss_reorder(h, dss_option::return_order, perm.data());
    dss_factor_real(h, bad_word, a.values.data());
    return 5;
  }
  // The 3-D grid system with one row made a copy of its neighbour.
  if (mode == "singular-out-of-core") return run(with_row_copied(convection_diffusion_3d(20), 4000, 4001));
  // A random pattern (few mirrored entries): the UMFPACK path.
  if (mode == "unsymmetric") return run(random_sparse(500, 5, 9));
  if (mode == "singular-unsymmetric") return run(with_row_copied(random_sparse(500, 5, 9), 17, 250));
  return 2;
}
