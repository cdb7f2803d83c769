#ifndef SCANFIT_SCANFIT_HOOK_MESSAGES_H
#define SCANFIT_SCANFIT_HOOK_MESSAGES_H

#include <cstddef>
#include <cstdio>

/// The text as one line shows it: each control byte (a line break, a
/// terminal escape) and the backslash as "\xNN", so that a ROM's or a
/// game's name can neither break the line nor move a terminal's cursor.
/// Cut, never spilled, at size - 1 bytes. Returns the length.
size_t escape_controls(const char* text, char* out, size_t size);

/// Writes "scanfit-hook: TEXT" and a newline to standard error, TEXT
/// escaped as escape_controls does.
void say_line(const char* text);

/// say_line with a formatted text.
template <typename... Args>
void say(const char* format, Args... args) {
  char text[1024];
  if (std::snprintf(text, sizeof text, format, args...) >= 0) {
    say_line(text);
  }
}

/// A line that says nothing changed: "...; the screen is left as it is".
template <typename... Args>
void say_unchanged(const char* format, Args... args) {
  char text[1024];
  if (std::snprintf(text, sizeof text, format, args...) >= 0) {
    char line[1100];
    std::snprintf(line, sizeof line, "%s; the screen is left as it is", text);
    say_line(line);
  }
}

#endif
