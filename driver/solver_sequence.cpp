#include "driver/solver_sequence.h"

#include <memory>
#include <new>

#include "dss/dss.h"

std::int32_t run_solver_sequence(Index nrow, Index nnonzeros, const Index* TIU, const Index* TJU,
                                 const Real* TUM, const Real* TXDIFF, Real* TX) {
  // The option words are passed by reference, like every argument.
  static constexpr std::int32_t create_options = dss_option::ooc_variable;
  static constexpr std::int32_t structure_options = dss_option::non_symmetric_real;
  static constexpr std::int32_t reorder_options = dss_option::return_order;
  static constexpr std::int32_t factor_options = dss_option::defaults;
  static constexpr std::int32_t solve_options = dss_option::defaults;
  static constexpr std::int32_t delete_options = dss_option::defaults;
  static constexpr std::int32_t one_rhs = 1;

  // The solver keeps a reference to the permutation from reorder until
  // delete, so it lives until this function returns; it is not read here.
  // Its storage is asked for only when define structure accepted NROW.
  std::unique_ptr<Index[]> permutation;
  DssHandle handle = nullptr;

  std::int32_t status = dss_create(handle, create_options);
  if (status != 0) return status;
  status = dss_define_structure(handle, structure_options, TIU, nrow, nrow, TJU, nnonzeros);
  if (status != 0) return status;
  permutation.reset(new (std::nothrow) Index[static_cast<std::size_t>(nrow)]);
  status = dss_reorder(handle, reorder_options, permutation.get());
  if (status != 0) return status;
  status = dss_factor_real(handle, factor_options, TUM);
  if (status != 0) return status;
  status = dss_solve_real(handle, solve_options, TXDIFF, one_rhs, TX);
  if (status != 0) return status;
  return dss_delete(handle, delete_options);
}
