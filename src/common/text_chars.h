#ifndef SCANFIT_COMMON_TEXT_CHARS_H
#define SCANFIT_COMMON_TEXT_CHARS_H

// The kinds of byte the readers of text skip, each named by what it takes.
// Each reader says which it uses and why; none depends on the locale.

/// A space or a tab: the blanks within one line.
constexpr bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

/// A space, a tab or a carriage return: the blanks of a line whose CRLF
/// end may have left a carriage return behind.
constexpr bool is_space_tab_or_cr(char c) { return is_space_or_tab(c) || c == '\r'; }

/// A space, a tab, a carriage return or a line feed: what separates words
/// in a text that may span lines.
constexpr bool is_space_tab_cr_or_lf(char c) { return is_space_tab_or_cr(c) || c == '\n'; }

/// A digit, 0 to 9.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

#endif
