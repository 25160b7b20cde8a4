/*
 * Maps solver status codes to texts and severities through a linear table search, and reports a
 * status as one formatted line on standard output, possibly ending the process. report_status
 * calls format_status_line, which combines dss_status_text, dss_status_severity and
 * dss_severity_word. Codes absent from the table count as Error with the unclassifiable text.
 */
#include "dss/status_report.h"

#include <cstdio>
#include <unistd.h>

#include "dss/dss.h"
#include "platform/file_io.h"
#include "platform/process.h"

namespace {

// One table row: a status code, its message text and its dss_severity value.
struct StatusEntry {
  std::int32_t status;
  const char* text;
  std::int32_t severity;
};

// Searched front to back by find_status, so for a repeated code only the first row counts. Only
// invalid_factor_option carries Fatal.
constexpr StatusEntry kStatusTable[] = {
    {dss_status::success, "", dss_severity::success},
    {dss_status::zero_pivot, "Zero pivot detected", dss_severity::error},
    {dss_status::out_of_memory, "Out of memory", dss_severity::error},
    {dss_status::unclassifiable, "An unclassifiable error occurred", dss_severity::error},
    {dss_status::rows_below_one, "Number of rows less than one", dss_severity::error},
    {dss_status::columns_below_one, "Number of columns less than one", dss_severity::error},
    {dss_status::nonzeros_below_rows, "Number of non-zeros less than nRows", dss_severity::error},
    {dss_status::nonzeros_above_product, "Number of non-zeros greater than nRows*nCols",
     dss_severity::error},
    {dss_status::not_square, "Not a square matrix", dss_severity::error},
    {dss_status::call_sequence, "Invalid call sequence", dss_severity::error},
    {dss_status::invalid_option, "Invalid option", dss_severity::error},
    {dss_status::options_conflict, "Requested options conflict", dss_severity::error},
    {dss_status::invalid_message_level, "Invalid message level", dss_severity::error},
    {dss_status::invalid_termination_level, "Invalid termination level", dss_severity::error},
    {dss_status::invalid_structure_option, "Invalid structure option", dss_severity::error},
    {dss_status::invalid_reorder_option, "Invalid reorder option", dss_severity::error},
    {dss_status::invalid_factor_option, "Invalid factor option", dss_severity::fatal},
    {dss_status::reordering_problem, "reordering problem", dss_severity::error},
    {dss_status::preordering_failed, "preordering failed (matrix types 11, 13 only)",
     dss_severity::error},
    {dss_status::diagonal_problem, "diagonal matrix problem", dss_severity::error},
    {dss_status::integer_overflow, "32-bit integer overflow problem", dss_severity::error},
    {dss_status::ooc_memory, "Not enough memory for OOC mode", dss_severity::error},
    {dss_status::ooc_open, "problems with opening OOC temporary files", dss_severity::error},
    {dss_status::ooc_read_write, "read-write problems with the OOC data file",
     dss_severity::error},
};

// Indexed directly by severity value, so its order must follow dss_severity from success to fatal.
constexpr const char* kSeverityWords[] = {"Success", "Debug", "Info", "Warning", "Error", "Fatal"};

const StatusEntry* find_status(std::int32_t status) {
  for (const StatusEntry& e : kStatusTable)
    if (e.status == status) return &e;
  return nullptr;
}

}  // namespace

const char* dss_status_text(std::int32_t status) {
  const StatusEntry* e = find_status(status);
  return e ? e->text : nullptr;
}

std::int32_t dss_status_severity(std::int32_t status) {
  const StatusEntry* e = find_status(status);
  return e ? e->severity : dss_severity::error;
}

const char* dss_severity_word(std::int32_t severity) {
  if (severity < dss_severity::success || severity > dss_severity::fatal) return nullptr;
  // The range test above keeps this index inside the six words.
  return kSeverityWords[severity];
}

std::size_t format_status_line(std::int32_t status, char* out, std::size_t size) {
  const char* text = dss_status_text(status);
  // A code outside the table still gets a line: severity Error from dss_status_severity, and this
  // text.
  if (!text) text = "An unclassifiable error occurred";
  // Standard output is a text stream on the original system: "\n" ends as CR LF.
  int n = std::snprintf(out, size, "SPM-DSS-%s-%s, %s\r\n", "DSS",
                        dss_severity_word(dss_status_severity(status)), text);
  // A negative result is an encoding failure, reported as nothing written.
  if (n < 0) return 0;
  // snprintf returns the length it wanted; when that reaches size the text was cut, e.g. a
  // 140-byte line in 128 bytes reports 127.
  return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

std::int32_t report_status(std::int32_t status, std::int32_t message_level,
                           std::int32_t termination_level) {
  // Success is never printed and never ends the process, whatever the levels.
  if (status == dss_status::success) return status;
  const std::int32_t severity = dss_status_severity(status);
  // Levels compare numerically with the severity: at or above message_level the line is printed,
  // and, separately, at or above termination_level the process ends.
  if (severity >= message_level) {
    // Prefix, longest severity word and longest table text with CR LF come to under 70 bytes, well
    // inside this buffer.
    char line[128];
    const std::size_t length = format_status_line(status, line, sizeof line);
    // A missing or broken standard output loses the line, nothing else.
    (void)platform::write_all(STDOUT_FILENO, line, length);
  }
  // Comes after the write, so a terminating status that also reaches message_level still shows its
  // line first.
  if (severity >= termination_level) platform::end_process(status);
  return status;
}
