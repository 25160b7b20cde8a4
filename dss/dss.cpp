// The six operations of the solver interface: option words, call sequence,
// structure checks and the report of every nonzero status at the handle's
// levels. The numerical work is equilibrated_lu.h's, over the engines.
#include "dss/dss.h"

#include <new>

#include "dss/equilibrated_lu.h"
#include "dss/ooc_settings.h"
#include "dss/status_report.h"
#include "dss/structure_check.h"

namespace {

// Stages move forward as operations pass their checks. Define structure needs created or solved,
// and reorder needs structure_defined. Factor needs reordered, factored or solved, and solve needs
// factored or solved. Any other order is a call-sequence error.
enum class Stage { created, structure_defined, reordered, factored, solved };

// Option-word groups (see dss.h).
constexpr std::int32_t kMessageLevelField = 0x7;
constexpr std::int32_t kTerminationLevelField = 0x7 << 3;
constexpr std::int32_t kLevelFields = kMessageLevelField | kTerminationLevelField;
constexpr std::int32_t kGroupTag = 0x30000000;
// Masking with a group keeps its tag bits too, so a word matches only with the right tag. For
// example, 0x200000c0 & 0x300000c0 stays 0x200000c0, while a bare 0xc0 masks to 0xc0 and is
// rejected.
constexpr std::int32_t kStructureGroup = kGroupTag | 0xc0;
constexpr std::int32_t kReorderGroup = kGroupTag | 0x100;
// A field stores severity + 1, so severities 0 to 5 use 1 to 6 and 0 means keep; 7 is the one
// value left over.
constexpr std::int32_t kInvalidLevel = 7;

}  // namespace

// Handle body, allocated by dss_create and freed only by a dss_delete whose engine release
// succeeded. The fields permutation, row_starts and columns point into caller memory, while lu is
// ended through lu_end.
struct DssState {
  std::int32_t message_level = dss_severity::error;
  std::int32_t termination_level = dss_severity::error;
  Stage stage = Stage::created;
  bool ooc_variable = false;
  // References to the caller's arrays; the sizes are copies.
  const std::int32_t* row_starts = nullptr;
  const std::int32_t* columns = nullptr;
  std::int32_t nrows = 0;
  std::int32_t ncols = 0;
  std::int32_t nnonzeros = 0;
  std::int32_t* permutation = nullptr;
  EquilibratedLu* lu = nullptr;
};

namespace {

// Levels without a handle, used by create and by calls made on a null handle.
struct Levels {
  std::int32_t message;
  std::int32_t termination;
};

std::int32_t report(const Levels& levels, std::int32_t status) {
  return report_status(status, levels.message, levels.termination);
}

std::int32_t report(const DssState& s, std::int32_t status) {
  return report_status(status, s.message_level, s.termination_level);
}

// Applies the level fields of `options` to `levels`; nonzero status when a
// field is invalid (the levels then stay as they were).
std::int32_t apply_levels(std::int32_t options, Levels& levels) {
  const std::int32_t message = options & kMessageLevelField;
  const std::int32_t termination = (options & kTerminationLevelField) >> 3;
  // Both fields are checked before either is applied, so a bad word leaves the levels untouched.
  // For example, 0x22 has message field 2 and termination field 4, which give Debug (1) and
  // Warning (3).
  if (message == kInvalidLevel) return dss_status::invalid_message_level;
  if (termination == kInvalidLevel) return dss_status::invalid_termination_level;
  if (message) levels.message = message - 1;
  if (termination) levels.termination = termination - 1;
  return dss_status::success;
}

// The level checks of an operation on an existing handle.
std::int32_t apply_levels(std::int32_t options, DssState& s) {
  Levels levels{s.message_level, s.termination_level};
  const std::int32_t status = apply_levels(options, levels);
  s.message_level = levels.message;
  s.termination_level = levels.termination;
  return status;
}

Levels default_levels() { return {dss_severity::error, dss_severity::error}; }

}  // namespace

std::int32_t dss_create(DssHandle& handle, const std::int32_t& options) {
  Levels levels = default_levels();
  // A level error is reported at the default levels, since nothing was applied; later errors use
  // the levels this word set.
  if (std::int32_t status = apply_levels(options, levels)) return report(levels, status);
  if (options & ~(kLevelFields | dss_option::ooc_variable))
    return report(levels, dss_status::invalid_option);
  // On allocation failure the caller's handle is left as it was.
  DssState* s = new (std::nothrow) DssState();
  if (!s) return report(levels, dss_status::out_of_memory);
  s->message_level = levels.message;
  s->termination_level = levels.termination;
  s->ooc_variable = (options & dss_option::ooc_variable) != 0;
  handle = s;
  return dss_status::success;
}

std::int32_t dss_define_structure(DssHandle& handle, const std::int32_t& options,
                                  const std::int32_t* rowIndex, const std::int32_t& nRows,
                                  const std::int32_t& nCols, const std::int32_t* columns,
                                  const std::int32_t& nNonZeros) {
  // A null handle has no levels of its own, so the error is reported at the defaults.
  if (!handle) return report(default_levels(), dss_status::call_sequence);
  DssState& s = *handle;
  if (std::int32_t status = apply_levels(options, s)) return report(s, status);
  if ((options & kStructureGroup) != dss_option::non_symmetric_real)
    return report(s, dss_status::invalid_structure_option);
  if (options & ~(kLevelFields | kStructureGroup)) return report(s, dss_status::invalid_option);
  // A solved handle may take a new structure; reorder then ends the old analysis.
  if (s.stage != Stage::created && s.stage != Stage::solved)
    return report(s, dss_status::call_sequence);

  // The checks run in this order, so nRows = nCols = 0 reports columns_below_one first.
  if (nCols < 1) return report(s, dss_status::columns_below_one);
  if (nRows < 1) return report(s, dss_status::rows_below_one);
  if (nRows != nCols) return report(s, dss_status::not_square);
  if (nNonZeros < nRows) return report(s, dss_status::nonzeros_below_rows);
  // The product is taken in 64 bits because 50000 x 50000 is 2.5e9, beyond the 32-bit range.
  if (static_cast<std::int64_t>(nNonZeros) >
      static_cast<std::int64_t>(nRows) * static_cast<std::int64_t>(nCols))
    return report(s, dss_status::nonzeros_above_product);

  s.row_starts = rowIndex;
  s.columns = columns;
  s.nrows = nRows;
  s.ncols = nCols;
  s.nnonzeros = nNonZeros;
  s.stage = Stage::structure_defined;
  return dss_status::success;
}

std::int32_t dss_reorder(DssHandle& handle, const std::int32_t& options, std::int32_t* perm) {
  if (!handle) return report(default_levels(), dss_status::call_sequence);
  DssState& s = *handle;
  if (std::int32_t status = apply_levels(options, s)) return report(s, status);
  // Order 0 is accepted and, like compute_order, leaves perm unwritten.
  const std::int32_t order = options & kReorderGroup;
  if (order != 0 && order != dss_option::compute_order && order != dss_option::return_order)
    return report(s, dss_status::invalid_reorder_option);
  if (options & ~(kLevelFields | kReorderGroup)) return report(s, dss_status::invalid_option);
  if (s.stage != Stage::structure_defined) return report(s, dss_status::call_sequence);
  // Stage and permutation are recorded before the analysis runs, so a failed analysis still leaves
  // the handle reordered. Factor then checks lu before using it.
  s.stage = Stage::reordered;
  s.permutation = perm;

  // A structure defined again replaces the analysis of the previous one.
  if (std::int32_t status = lu_end(s.lu)) return report(s, status);
  // The engine indexes with the structure: it must hold together first.
  if (!structure_holds(s.nrows, s.nnonzeros, s.row_starts, s.columns))
    return report(s, dss_status::reordering_problem);
  const EngineStructure structure{s.nrows, s.nnonzeros, s.row_starts, s.columns};
  OocSettings ooc;
  // Out-of-core settings are read only in variable mode; otherwise the engine gets a null settings
  // pointer.
  if (s.ooc_variable) ooc = read_ooc_settings();
  std::int32_t* out = order == dss_option::return_order ? perm : nullptr;
  return report(s, lu_analyse(s.lu, structure, out, s.ooc_variable ? &ooc : nullptr,
                              EngineRequest::by_pattern));
}

std::int32_t dss_factor_real(DssHandle& handle, const std::int32_t& options,
                             const double* values) {
  if (!handle) return report(default_levels(), dss_status::call_sequence);
  DssState& s = *handle;
  if (std::int32_t status = apply_levels(options, s)) return report(s, status);
  // Any bit outside the level fields gives invalid_factor_option here, not invalid_option.
  if (options & ~kLevelFields) return report(s, dss_status::invalid_factor_option);
  if (s.stage != Stage::reordered && s.stage != Stage::factored && s.stage != Stage::solved)
    return report(s, dss_status::call_sequence);
  // The stage advances before the null checks, so a failed factor still lets a later solve pass
  // the sequence check.
  s.stage = Stage::factored;
  if (!s.lu || !values) return report(s, dss_status::unclassifiable);
  return report(s, lu_factor(*s.lu, values));
}

std::int32_t dss_solve_real(DssHandle& handle, const std::int32_t& options, const double* rhs,
                            const std::int32_t& nRhs, double* solution) {
  if (!handle) return report(default_levels(), dss_status::call_sequence);
  DssState& s = *handle;
  if (std::int32_t status = apply_levels(options, s)) return report(s, status);
  if (options & ~kLevelFields) return report(s, dss_status::invalid_option);
  if (s.stage != Stage::factored && s.stage != Stage::solved)
    return report(s, dss_status::call_sequence);
  s.stage = Stage::solved;
  // nRhs below 1 is rejected only after the stage has moved to solved.
  if (nRhs < 1) return report(s, dss_status::invalid_option);
  if (!s.lu || !rhs || !solution) return report(s, dss_status::unclassifiable);
  return report(s, lu_solve(*s.lu, rhs, nRhs, solution));
}

std::int32_t dss_delete(DssHandle& handle, const std::int32_t& options) {
  if (!handle) return report(default_levels(), dss_status::call_sequence);
  DssState& s = *handle;
  if (std::int32_t status = apply_levels(options, s)) return report(s, status);
  if (options & ~kLevelFields) return report(s, dss_status::invalid_option);
  // When the engine cannot be released, the handle is kept and the engine's status is returned.
  if (std::int32_t status = lu_end(s.lu)) return report(s, status);
  delete handle;
  // Nulling the caller's handle makes any later call report call_sequence.
  handle = nullptr;
  return dss_status::success;
}
