#ifndef SCANFIT_OUTPUT_LOG_TAIL_H
#define SCANFIT_OUTPUT_LOG_TAIL_H

#include <cstddef>

/// True when tail (the text after a log's last newline) is what a run
/// killed in the middle of appending a line like line leaves: the start of
/// such a line. Lines of one log share their words before the first digit
/// ("vcgencmd hdmi_timings "), and then hold only figures, points, signs
/// and blanks; so the tail must be those words or a start of them, and
/// past them only such bytes. Any other tail is someone else's text, which
/// a log keeps.
bool is_cut_line_of(const char* tail, size_t tail_size, const char* line, size_t line_size);

#endif
