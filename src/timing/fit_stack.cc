#include "timing/fit_stack.h"

#include "timing/find_by_name.h"

stack_limits limits_of(fit_stack stack, pi_board board) {
  switch (stack) {
    case fit_stack::none:
    case fit_stack::legacy: return stack_limits{clock_model::legacy, 0.0, true};
    case fit_stack::kms_hdmi:
      // A Pi 4 drops odd horizontal values, and an HDMI mode is made for
      // whichever board reads it: even values on every board.
      return stack_limits{clock_model::pi4_hdmi,
                          board == pi_board::pi0_3 ? pi0_3_hdmi_max_clock : pi4_hdmi_max_clock,
                          true};
    case fit_stack::kms_dpi:
      // A Pi 0-4 divides a parent clock; a Pi 5's RP1 makes any kHz.
      return stack_limits{board == pi_board::pi0_3 ? clock_model::pi0_3_dpi
                          : board == pi_board::pi4 ? clock_model::pi4_dpi
                                                   : clock_model::exact,
                          0.0, board == pi_board::pi5};
  }
  return stack_limits{clock_model::legacy, 0.0, true};
}

const char* fit_stack_name(fit_stack stack) {
  switch (stack) {
    case fit_stack::none: return "";
    case fit_stack::legacy: return "legacy";
    case fit_stack::kms_hdmi: return "kms-hdmi";
    case fit_stack::kms_dpi: return "kms-dpi";
  }
  return "";
}

const char* pi_board_name(pi_board board) {
  switch (board) {
    case pi_board::pi0_3: return "pi0-3";
    case pi_board::pi4: return "pi4";
    case pi_board::pi5: return "pi5";
  }
  return "";
}

bool parse_fit_stack(const char* text, fit_stack* out) {
  static const fit_stack all[] = {fit_stack::legacy, fit_stack::kms_hdmi, fit_stack::kms_dpi};
  return find_by_name(text, all, fit_stack_name, out);
}

bool parse_pi_board(const char* text, pi_board* out) {
  static const pi_board all[] = {pi_board::pi0_3, pi_board::pi4, pi_board::pi5};
  return find_by_name(text, all, pi_board_name, out);
}
