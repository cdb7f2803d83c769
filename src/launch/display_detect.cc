/*
 * Works out the display stack and the board from files of the system tree. The vc4 directory
 * decides between legacy and KMS, and only under KMS are the DRM connectors listed, each passed to
 * a callback that notes a connected DPI output in a shared search record. The board is read
 * separately, whatever the stack.
 */
#include "launch/display_detect.h"

#include <cstdio>
#include <cstring>

namespace {

bool names(const char* model, const char* board) { return std::strstr(model, board) != nullptr; }

struct dpi_search {
  const system_tree* tree;
  bool connected;
};

void look_at_connector(const char* name, void* context) {
  auto* search = static_cast<dpi_search*>(context);
  // One connected DPI output settles the answer, so later entries are skipped without reading
  // their status.
  if (search->connected || !is_dpi_connector(name)) {
    return;
  }
  char path[512];
  const int n = std::snprintf(path, sizeof path, "/sys/class/drm/%s/status", name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    return;
  }
  char status[64];
  size_t length = 0;
  if (tree_read(*search->tree, path, status, sizeof status, &length) == 0) {
    // The whole text is compared, with or without its newline, because a search for "connected"
    // would also match "disconnected".
    search->connected = std::strcmp(status, "connected\n") == 0 ||
                        std::strcmp(status, "connected") == 0;
  }
}

}  // namespace

pi_board board_of_model(const char* model) {
  // "Raspberry Pi 500" and "Raspberry Pi 400" hold the names of the boards
  // they are built on.
  if (names(model, "Raspberry Pi 5") || names(model, "Compute Module 5")) {
    return pi_board::pi5;
  }
  if (names(model, "Raspberry Pi 4") || names(model, "Compute Module 4")) {
    return pi_board::pi4;
  }
  // Any model not matched above lands here, an unknown or empty one too.
  return pi_board::pi0_3;
}

bool is_dpi_connector(const char* name) {
  return std::strncmp(name, "card", 4) == 0 && std::strstr(name, "-DPI-") != nullptr;
}

display_system detect_display(const system_tree& tree) {
  display_system found{};
  found.kms = tree_has_directory(tree, "/sys/module/vc4");
  found.stack = fit_stack::legacy;
  if (found.kms) {
    dpi_search search{&tree, false};
    tree_list(tree, "/sys/class/drm", look_at_connector, &search);
    // HDMI is also the answer when no DPI connector is listed or no status can be read, since
    // connected then stays false.
    found.stack = search.connected ? fit_stack::kms_dpi : fit_stack::kms_hdmi;
  }
  // The model is one NUL-ended string.
  char model[256];
  size_t length = 0;
  found.board = tree_read(tree, "/proc/device-tree/model", model, sizeof model, &length) == 0
                    ? board_of_model(model)
                    : pi_board::pi0_3;
  return found;
}
