// The running system as the hooks see it, read from a fake tree: the
// display stack, the board and the mode the Pi booted with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "launch/boot_mode.h"
#include "launch/display_detect.h"
#include "tmp_dir.h"

namespace {

class fake_tree : public tmp_dir {
 protected:
  // Puts text at path under the tree, making the directories on the way.
  void put(const std::string& path, const std::string& text) {
    std::string at = dir;
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      mkdir((dir + path.substr(0, slash)).c_str(), 0755);
    }
    at += path;
    const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << at;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  void make_dir(const std::string& path) {
    put(path + "/.keep", "");
  }
  system_tree tree() const { return system_tree{dir.c_str()}; }
};

}  // namespace

TEST(display_detect, names_the_board_of_every_model) {
  struct model {
    const char* text;
    pi_board board;
  };
  const model models[] = {
      {"Raspberry Pi 5 Model B Rev 1.0", pi_board::pi5},
      {"Raspberry Pi 500 Rev 1.0", pi_board::pi5},
      {"Raspberry Pi Compute Module 5 Rev 1.0", pi_board::pi5},
      {"Raspberry Pi 4 Model B Rev 1.4", pi_board::pi4},
      {"Raspberry Pi 400 Rev 1.0", pi_board::pi4},
      {"Raspberry Pi Compute Module 4 Rev 1.0", pi_board::pi4},
      {"Raspberry Pi 3 Model B Plus Rev 1.3", pi_board::pi0_3},
      {"Raspberry Pi Zero 2 W Rev 1.0", pi_board::pi0_3},
      {"Raspberry Pi Compute Module 3 Plus Rev 1.0", pi_board::pi0_3},
      {"", pi_board::pi0_3},
  };
  for (const model& m : models) {
    EXPECT_EQ(board_of_model(m.text), m.board) << m.text;
  }
}

TEST_F(fake_tree, finds_the_legacy_stack_without_vc4) {
  // A DPI connector's status means nothing without the KMS driver.
  put("/sys/class/drm/card1-DPI-1/status", "connected\n");
  put("/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
  const display_system found = detect_display(tree());
  EXPECT_FALSE(found.kms);
  EXPECT_EQ(found.stack, fit_stack::legacy);
  EXPECT_EQ(found.board, pi_board::pi4);
}

TEST_F(fake_tree, finds_dpi_only_where_its_connector_is_connected) {
  make_dir("/sys/module/vc4");
  struct connectors {
    const char* name;
    const char* status;
    fit_stack stack;
  };
  const connectors cases[] = {
      {"card1-DPI-1", "connected\n", fit_stack::kms_dpi},
      {"card1-DPI-1", "disconnected\n", fit_stack::kms_hdmi},
      {"card0-HDMI-A-1", "connected\n", fit_stack::kms_hdmi},
      // A name that only holds "DPI" is not a DPI connector.
      {"cardDPI", "connected\n", fit_stack::kms_hdmi},
  };
  for (const connectors& c : cases) {
    ASSERT_EQ(std::system(("rm -rf '" + dir + "/sys/class'").c_str()), 0);
    put(std::string("/sys/class/drm/") + c.name + "/status", c.status);
    const display_system found = detect_display(tree());
    EXPECT_TRUE(found.kms);
    EXPECT_EQ(found.stack, c.stack) << c.name << " " << c.status;
    // No device tree model: a Pi 0-3, the strictest HDMI clock.
    EXPECT_EQ(found.board, pi_board::pi0_3);
  }
}

TEST_F(fake_tree, finds_the_boot_mode_in_firmware_then_boot) {
  const std::string hdmi = "hdmi_timings=320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1\n";
  const std::string dpi = "dpi_timings=1920 1 80 224 321 240 1 2 3 16 0 0 0 59.94 0 39814844 1\n";
  // Nothing: no boot mode, and no error either.
  boot_mode none = read_boot_mode(tree());
  EXPECT_FALSE(none.found);
  EXPECT_STREQ(none.error, "");
  put("/boot/config.txt", hdmi);
  boot_mode mode = read_boot_mode(tree());
  ASSERT_TRUE(mode.found) << mode.error;
  EXPECT_STREQ(mode.from, "/boot/config.txt");
  EXPECT_EQ(mode.timing.h_active, 320);
  EXPECT_EQ(mode.timing.v_active, 240);
  // The firmware directory's file comes first, and a DPI line there
  // outweighs an HDMI one, before it or after.
  put("/boot/firmware/config.txt", "# mine\n  " + dpi + hdmi + "[pi4]\n");
  mode = read_boot_mode(tree());
  ASSERT_TRUE(mode.found) << mode.error;
  EXPECT_STREQ(mode.from, "/boot/firmware/config.txt");
  EXPECT_EQ(mode.timing.h_active, 1920);
  EXPECT_EQ(mode.timing.pixel_clock, 39814844.0);
  // A commented line is no mode; a malformed one is said, with its file.
  put("/boot/firmware/config.txt", "#" + dpi + "hdmi_timings=320 1 20\n");
  mode = read_boot_mode(tree());
  EXPECT_FALSE(mode.found);
  EXPECT_EQ(std::string(mode.error).rfind("/boot/firmware/config.txt: its boot timing: ", 0), 0u)
      << mode.error;
}

TEST_F(fake_tree, never_waits_on_a_fifo_in_the_tree) {
  make_dir("/sys/module/vc4");
  make_dir("/sys/class/drm/card1-DPI-1");
  ASSERT_EQ(mkfifo((dir + "/sys/class/drm/card1-DPI-1/status").c_str(), 0644), 0);
  make_dir("/proc/device-tree");
  ASSERT_EQ(mkfifo((dir + "/proc/device-tree/model").c_str(), 0644), 0);
  const display_system found = detect_display(tree());
  EXPECT_EQ(found.stack, fit_stack::kms_hdmi);
  EXPECT_EQ(found.board, pi_board::pi0_3);
}
