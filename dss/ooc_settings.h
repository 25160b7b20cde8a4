// Out-of-core settings of the solver: where factors go when they are too
// large for memory, and the limits that decide it.
#pragma once

#include <cstdint>
#include <string>

struct OocSettings {
  std::string directory = ".";     // folder of the temporary files
  std::string prefix = "ooc_temp";  // first part of their names
  std::int64_t max_core_mb = 2000;  // memory the factorisation may use
  std::int64_t max_swap_mb = 0;     // added to the core size before files are used
  std::int64_t keep_file = 1;       // 0: delete leaves the files on disk
};

// Reads the settings: the environment (SPM_OOC_PATH, SPM_OOC_MAX_CORE_SIZE,
// SPM_OOC_MAX_SWAP_SIZE, SPM_OOC_KEEP_FILE) wins over the settings file, which
// wins over the defaults. The file is SPM_OOC_CFG_PATH/SPM_OOC_CFG_FILE_NAME
// (working directory, "solver_ooc.cfg" by default) with lines "key = value"
// for the keys spm_ooc_path, spm_ooc_max_core_size, spm_ooc_keep_file; it is
// not read when the environment gives all three. A value that does not parse
// is ignored.
OocSettings read_ooc_settings();

// Splits a path setting "folder/prefix" into its two parts (a path without
// '/' is a prefix in the working directory; one ending in '/' keeps the
// default prefix). Returns false for an empty path.
bool split_ooc_path(const std::string& path, std::string& directory, std::string& prefix);
