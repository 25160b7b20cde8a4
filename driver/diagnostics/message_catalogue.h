// The catalogue of the program's run-time messages and the building of a
// message line from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "driver/diagnostics/diagnostics.h"

enum class Severity { error, severe };

struct CatalogueEntry {
  std::uint32_t number;
  Severity severity;
  const char* text;  // "%d" takes an integer, "%s" a string, in order
};

// The entry of a message number; null for a number the catalogue lacks.
const CatalogueEntry* find_message(std::uint32_t number);

// Whether the message ends the run (every number but the console event's).
bool is_severe(std::uint32_t number);

// Writes the message line (severity prefix with the number, the text with its
// placeholders filled, CR LF) into `out` and returns its length. A line longer
// than `capacity` is cut, keeping its line end.
std::size_t format_message_line(char* out, std::size_t capacity, std::uint32_t number,
                                std::initializer_list<MessageArg> args);
