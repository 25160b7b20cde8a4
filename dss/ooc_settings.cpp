/*
 * Gathers the out-of-core settings. Each value is taken from the environment first. Only when the
 * path, core size or keep-file is still missing is the key = value file read to fill the gaps.
 * Whatever was found then overwrites the defaults of OocSettings. The path is split into folder
 * and prefix. The swap size comes from the environment alone.
 */
#include "dss/ooc_settings.h"

#include "dss/setting_text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultFileName = "solver_ooc.cfg";
// Reading stops after the chunk that takes the text past 65536 bytes, so at most 65536 + 4096
// bytes are kept and the rest of a larger file is ignored.
constexpr std::size_t kMaxFileBytes = 1 << 16;  // a settings file is a few lines

std::optional<std::int64_t> parse_size_mb(std::string_view s) {
  auto v = parse_decimal(s);
  // A negative size counts as unparsed, so that setting falls back to the file or the default.
  if (!v || *v < 0) return std::nullopt;
  return v;
}

struct FileValues {
  std::optional<std::string> path;
  std::optional<std::int64_t> core_mb;
  std::optional<std::int64_t> keep_file;
};

// The text of the settings file; empty when there is none. Anything but a
// regular file (a FIFO, a device, a folder) counts as absent: it is not
// opened at all (an open would wait for a FIFO's writer, or wake one), and
// should the name change meanwhile, the open does not wait either.
std::string read_small_file(const std::string& name) {
  std::string text;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return text;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return text;
  // Checked again on the open descriptor, because the name may have been replaced by something
  // else between the stat and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return text;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried; an error or end of file ends the text.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) break;
  }
  ::close(fd);
  return text;
}

FileValues read_settings_file(const std::string& name) {
  FileValues values;
  const std::string text = read_small_file(name);
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::string_view line = take_item(rest, "\n");
    std::string_view key, value;
    // Empty lines, lines starting with '#' and lines that split_assignment rejects are skipped; a
    // later valid line for a key overwrites an earlier one.
    if (line.empty() || line.front() == '#' || !split_assignment(line, key, value)) continue;
    if (same_name(key, "spm_ooc_path")) {
      if (!value.empty()) values.path = std::string(value);
    } else if (same_name(key, "spm_ooc_max_core_size")) {
      if (auto v = parse_size_mb(value)) values.core_mb = v;
    } else if (same_name(key, "spm_ooc_keep_file")) {
      if (auto v = parse_decimal(value)) values.keep_file = v;
    }
  }
  return values;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so the file or default still applies.
  return v && *v ? v : nullptr;
}

}  // namespace

bool split_ooc_path(const std::string& path, std::string& directory, std::string& prefix) {
  if (path.empty()) return false;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    prefix = path;
    return true;
  }
  // For example "/tmp/run" gives "/tmp" and "run", "/x" gives "/" and "x", and "out/" gives "out"
  // and leaves prefix as it was.
  directory = slash == 0 ? "/" : path.substr(0, slash);
  if (slash + 1 < path.size()) prefix = path.substr(slash + 1);
  return true;
}

OocSettings read_ooc_settings() {
  OocSettings s;
  std::optional<std::string> path;
  std::optional<std::int64_t> core_mb, keep_file, swap_mb;
  if (const char* v = env("SPM_OOC_PATH")) path = std::string(v);
  if (const char* v = env("SPM_OOC_MAX_CORE_SIZE")) core_mb = parse_size_mb(v);
  if (const char* v = env("SPM_OOC_KEEP_FILE")) keep_file = parse_decimal(v);
  if (const char* v = env("SPM_OOC_MAX_SWAP_SIZE")) swap_mb = parse_size_mb(v);

  // An environment value that fails to parse leaves its optional empty, so the file is read for it
  // too.
  if (!path || !core_mb || !keep_file) {
    std::string name = kDefaultFileName;
    if (const char* v = env("SPM_OOC_CFG_FILE_NAME")) name = v;
    if (const char* dir = env("SPM_OOC_CFG_PATH")) {
      std::string d = dir;
      // env() returns only non-empty strings, so back() is defined.
      if (d.back() != '/') d += '/';
      name = d + name;
    }
    const FileValues file = read_settings_file(name);
    if (!path) path = file.path;
    if (!core_mb) core_mb = file.core_mb;
    if (!keep_file) keep_file = file.keep_file;
  }

  if (path) split_ooc_path(*path, s.directory, s.prefix);
  if (core_mb) s.max_core_mb = *core_mb;
  if (swap_mb) s.max_swap_mb = *swap_mb;
  if (keep_file) s.keep_file = *keep_file;
  return s;
}
