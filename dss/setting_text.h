// Text helpers for the solver's settings (environment values, settings file).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// `s` without leading and trailing blanks, tabs, CR and LF.
std::string_view trim_blanks(std::string_view s);

// True when `s` equals `name` ignoring the case of ASCII letters.
bool same_name(std::string_view s, std::string_view name);

// A decimal integer with an optional sign and surrounding blanks, at most 18
// digits; nothing for any other text.
std::optional<std::int64_t> parse_decimal(std::string_view s);
