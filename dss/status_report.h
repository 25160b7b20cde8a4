// The status table of the solver interface (texts and severities) and the
// report of a status at a handle's message and termination levels.
#pragma once

#include <cstddef>
#include <cstdint>

// Text of a status as the message line shows it ("" for success); null for a
// value outside the table.
const char* dss_status_text(std::int32_t status);

// Severity of a status (dss_severity); Error for a value outside the table.
std::int32_t dss_status_severity(std::int32_t status);

// Word of a severity ("Success" ... "Fatal"); null outside 0..5.
const char* dss_severity_word(std::int32_t severity);

// Formats "SPM-DSS-DSS-<severity word>, <text>" ended by CR LF into `out`
// (truncated to `size` - 1 bytes and terminated). Returns the length written.
std::size_t format_status_line(std::int32_t status, char* out, std::size_t size);

// Reports a nonzero status: writes its line to standard output when its
// severity reaches `message_level`, and ends the process with the status as
// exit status when it reaches `termination_level`. Returns the status.
std::int32_t report_status(std::int32_t status, std::int32_t message_level,
                           std::int32_t termination_level);
