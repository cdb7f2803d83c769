#include "output/file_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tmp_dir.h"

// The real-disk side of the effect layer, in a private scratch directory.

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

int replace(const std::string& path, const std::string& data) {
  return replace_file(path.c_str(), data.data(), data.size());
}

TEST_F(tmp_dir, replace_creates_a_new_file_with_the_default_mode) {
  const mode_t old_mask = umask(027);
  EXPECT_EQ(replace(dir + "/game.cfg", "abc\n"), 0);
  umask(old_mask);
  EXPECT_EQ(read_file(dir + "/game.cfg"), "abc\n");
  EXPECT_EQ(mode_of(dir + "/game.cfg") & 07777, 0640u);
  EXPECT_EQ(entries(), "game.cfg");
}

TEST_F(tmp_dir, replace_keeps_the_permission_bits_of_the_old_file) {
  ASSERT_EQ(replace(dir + "/game_res.sh", "old contents that are longer\n"), 0);
  ASSERT_EQ(chmod((dir + "/game_res.sh").c_str(), 0751), 0);
  EXPECT_EQ(replace(dir + "/game_res.sh", "new\n"), 0);
  EXPECT_EQ(read_file(dir + "/game_res.sh"), "new\n");
  EXPECT_EQ(mode_of(dir + "/game_res.sh") & 07777, 0751u);
  EXPECT_EQ(entries(), "game_res.sh");
}

TEST_F(tmp_dir, replace_keeps_the_owner_where_it_may) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file away";
  }
  const std::string path = dir + "/game.cfg";
  ASSERT_EQ(replace(path, "old\n"), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(replace(path, "new\n"), 0);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(tmp_dir, replace_through_a_symbolic_link_keeps_the_link) {
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  ASSERT_EQ(replace(dir + "/real/game.cfg", "old\n"), 0);
  ASSERT_EQ(chmod((dir + "/real/game.cfg").c_str(), 0600), 0);
  // A relative link to a relative link, read from the links' directories.
  ASSERT_EQ(symlink("real/game.cfg", (dir + "/hop").c_str()), 0);
  ASSERT_EQ(symlink("hop", (dir + "/game.cfg").c_str()), 0);
  EXPECT_EQ(replace(dir + "/game.cfg", "new\n"), 0);
  EXPECT_TRUE(S_ISLNK(mode_of(dir + "/game.cfg")));
  EXPECT_TRUE(S_ISLNK(mode_of(dir + "/hop")));
  EXPECT_EQ(read_file(dir + "/real/game.cfg"), "new\n");
  EXPECT_EQ(mode_of(dir + "/real/game.cfg") & 07777, 0600u);
  EXPECT_EQ(entries(), "game.cfg hop real");
  EXPECT_EQ(entries("/real"), "game.cfg");
}

TEST_F(tmp_dir, replace_through_a_dangling_link_creates_its_target) {
  ASSERT_EQ(symlink("target.cfg", (dir + "/game.cfg").c_str()), 0);
  EXPECT_EQ(replace(dir + "/game.cfg", "x\n"), 0);
  EXPECT_EQ(read_file(dir + "/target.cfg"), "x\n");
  EXPECT_TRUE(S_ISLNK(mode_of(dir + "/game.cfg")));
}

TEST_F(tmp_dir, replace_failures_leave_nothing_behind) {
  EXPECT_EQ(replace(dir + "/missing/game.cfg", "x\n"), ENOENT);
  ASSERT_EQ(mkdir((dir + "/game.cfg").c_str(), 0755), 0);
  EXPECT_EQ(replace(dir + "/game.cfg", "x\n"), EISDIR);
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
  EXPECT_EQ(replace(dir + "/loop", "x\n"), ELOOP);
  EXPECT_EQ(entries(), "game.cfg loop");
  EXPECT_EQ(entries("/game.cfg"), "");
}

TEST(replace_file, writes_a_device_in_place_and_reports_its_error) {
  // A full device cannot be replaced by renaming; its write error is the
  // failure reported, and the device itself is left alone.
  EXPECT_EQ(replace_file("/dev/full", "x\n", 2), ENOSPC);
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
}

TEST_F(tmp_dir, append_creates_then_grows_the_log) {
  const std::string log = dir + "/timings.txt";
  EXPECT_EQ(append_to_file(log.c_str(), "one\n", 4), 0);
  EXPECT_EQ(append_to_file(log.c_str(), "two\n", 4), 0);
  EXPECT_EQ(read_file(log), "one\ntwo\n");
  EXPECT_EQ(append_to_file((dir + "/no/timings.txt").c_str(), "x\n", 2), ENOENT);
  EXPECT_EQ(append_to_file("/dev/full", "x\n", 2), ENOSPC);
}

TEST(write_all, reports_a_closed_pipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // SIGPIPE is ignored by the program; do the same here.
  struct sigaction ignore{};
  struct sigaction old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  EXPECT_EQ(write_all(fds[1], "x", 1), EPIPE);
  sigaction(SIGPIPE, &old, nullptr);
  close(fds[1]);
}

}  // namespace
