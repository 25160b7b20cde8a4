// Text helpers for the solver's settings (environment values, settings file).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// `s` without leading and trailing blanks, tabs, CR and LF.
std::string_view trim_blanks(std::string_view s);

// Takes the next item off the front of `rest`: the text up to the first of
// `separators` (all of it when there is none), without blanks around it;
// `rest` keeps what follows that separator.
std::string_view take_item(std::string_view& rest, std::string_view separators);

// Splits "name = value" at its first '=', each side without blanks around it.
// False when the item holds no '='.
bool split_assignment(std::string_view item, std::string_view& name, std::string_view& value);

// True when `s` equals `name` ignoring the case of ASCII letters.
bool same_name(std::string_view s, std::string_view name);

// A decimal integer with an optional sign and surrounding blanks, at most 18
// digits; nothing for any other text.
std::optional<std::int64_t> parse_decimal(std::string_view s);
