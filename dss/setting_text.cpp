/*
 * Parsers over string_view for settings text: items cut at separators, name=value pairs,
 * case-blind names and bounded decimals. Each result views its input, which must outlive it.
 */
#include "dss/setting_text.h"

#include <cctype>

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view take_item(std::string_view& rest, std::string_view separators) {
  const std::size_t end = rest.find_first_of(separators);
  const std::string_view item = trim_blanks(rest.substr(0, end));
  // With no separator the whole rest was one item, so rest empties; otherwise it restarts past the
  // separator, e.g. "a, b" gives "a" and leaves " b".
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return item;
}

bool split_assignment(std::string_view item, std::string_view& name, std::string_view& value) {
  const std::size_t eq = item.find('=');
  if (eq == std::string_view::npos) return false;
  // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c".
  name = trim_blanks(item.substr(0, eq));
  value = trim_blanks(item.substr(eq + 1));
  return true;
}

bool same_name(std::string_view s, std::string_view name) {
  if (s.size() != name.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

std::optional<std::int64_t> parse_decimal(std::string_view s) {
  s = trim_blanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18, under the int64 limit, so the loop cannot overflow; a lone
  // sign gives nothing.
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}
