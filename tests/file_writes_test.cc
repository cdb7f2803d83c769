#include "output/file_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/temp_names.h"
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

// A log's end before an append of a timing line and the log after it: a
// run killed in its append leaves the start of such a line, which the next
// run cuts off; a last line too long to be a cut one, or one that is no
// start of such a line, is someone else's and is ended instead. Expected
// logs are the old text up to its last newline, then the new line.
const std::string new_line =
    "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1\n";
struct mend_case {
  const char* name;
  std::string before;
  std::string after;
};

void PrintTo(const mend_case& c, std::ostream* os) { *os << c.name; }

class mended_log : public tmp_dir, public testing::WithParamInterface<mend_case> {};

TEST_P(mended_log, starts_the_new_line_on_a_line_of_its_own) {
  const mend_case& c = GetParam();
  const std::string log = dir + "/timings.txt";
  if (!c.before.empty() || c.name == std::string("empty")) {
    std::ofstream(log) << c.before;
  }
  ASSERT_EQ(append_to_file(log.c_str(), new_line.data(), new_line.size()), 0);
  EXPECT_EQ(read_file(log), c.after);
}

std::string whole_lines() { return "one\ntwo\n"; }
std::string block_of_x() {
  std::string block(log_tail_block, 'x');
  return block;
}
// The start of a timing line one byte shorter than the block.
std::string longest_cut() {
  std::string cut = "vcgencmd hdmi_timings ";
  while (cut.size() < log_tail_block - 1) cut += cut.size() % 2 == 0 ? '1' : ' ';
  return cut;
}

INSTANTIATE_TEST_SUITE_P(
    cases, mended_log,
    testing::Values(
        mend_case{"missing", "", new_line},
        mend_case{"empty", "", new_line},
        mend_case{"whole", whole_lines(), whole_lines() + new_line},
        mend_case{"cut_after_whole_lines", whole_lines() + "vcgencmd hdmi_tim",
                  whole_lines() + new_line},
        mend_case{"cut_first_line", "vcgencmd hdmi_tim", new_line},
        mend_case{"cut_in_the_figures", whole_lines() + "vcgencmd hdmi_timings 320 1 2",
                  whole_lines() + new_line},
        mend_case{"cut_at_a_page_boundary", std::string(4095, '#') + "\n" + "vcgencmd",
                  std::string(4095, '#') + "\n" + new_line},
        // The newline that ends the last whole line is the block's first
        // byte: the cut line is one byte shorter than the block.
        mend_case{"longest_cut_line", whole_lines() + longest_cut(), whole_lines() + new_line},
        // A block without a newline: no line is that long, so it is not
        // a cut one and is kept.
        mend_case{"longer_than_any_line", whole_lines() + block_of_x(),
                  whole_lines() + block_of_x() + "\n" + new_line},
        // Text no timing line starts with is someone else's, however short.
        mend_case{"someone_elses_tail", whole_lines() + "notes", whole_lines() + "notes\n" + new_line},
        mend_case{"a_line_that_turns_into_text", whole_lines() + "vcgencmd hdmi_timings 320 x",
                  whole_lines() + "vcgencmd hdmi_timings 320 x\n" + new_line}),
    [](const testing::TestParamInfo<mend_case>& info) { return std::string(info.param.name); });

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

// The seam, recording the calls that decide durability and planting
// failures, over the real system calls.
std::vector<std::string> trace;
int write_fails_after = -1;  // bytes let through before ENOSPC; -1 never
bool unnamed_refused = false;  // a file system that makes no unnamed files (vfat)
bool link_refused = false;  // an unnamed file that cannot be linked (EXDEV)
int fsync_fails = 0;  // errno value planted for the next file flush
int raise_at_naming = 0;  // a signal raised as the new file is named or renamed

ssize_t traced_write(int fd, const void* data, size_t size) {
  if (write_fails_after >= 0) {
    const auto room = static_cast<size_t>(write_fails_after);
    if (room == 0) {
      write_fails_after = -1;
      errno = ENOSPC;
      return -1;
    }
    write_fails_after = 0;
    return real_file_ops.write(fd, data, size < room ? size : room);
  }
  return real_file_ops.write(fd, data, size);
}
int traced_fsync(int fd) {
  struct stat st{};
  fstat(fd, &st);
  trace.emplace_back(S_ISDIR(st.st_mode) ? "fsync dir" : "fsync file");
  if (fsync_fails != 0 && !S_ISDIR(st.st_mode)) {
    const int err = fsync_fails;
    fsync_fails = 0;
    return err;
  }
  return real_file_ops.fsync(fd);
}
int traced_open_unnamed(int dir_fd, int* fd) {
  if (unnamed_refused) {
    return EOPNOTSUPP;
  }
  trace.emplace_back("open unnamed");
  return real_file_ops.open_unnamed(dir_fd, fd);
}
int traced_link(int fd, int dir_fd, const char* name) {
  trace.emplace_back("link");
  if (raise_at_naming != 0) raise(raise_at_naming);
  if (link_refused) {
    return EXDEV;
  }
  return real_file_ops.link_unnamed(fd, dir_fd, name);
}
int traced_rename(int dir_fd, const char* from, const char* to) {
  trace.push_back(std::string("rename to ") + to);
  if (raise_at_naming != 0) raise(raise_at_naming);
  return real_file_ops.rename(dir_fd, from, to);
}
const file_ops traced = {traced_write, traced_fsync, traced_open_unnamed, traced_link,
                         traced_rename};

class traced_dir : public tmp_dir {
 protected:
  void SetUp() override {
    tmp_dir::SetUp();
    trace.clear();
    write_fails_after = -1;
    unnamed_refused = false;
    link_refused = false;
    fsync_fails = 0;
    raise_at_naming = 0;
  }
};

using trace_list = std::vector<std::string>;

TEST_F(traced_dir, replace_flushes_the_file_then_renames_then_flushes_the_directory) {
  const std::string path = dir + "/game.cfg";
  ASSERT_EQ(replace_file(path.c_str(), "one\n", 4, traced), 0);
  EXPECT_EQ(trace, (trace_list{"open unnamed", "fsync file", "link", "rename to game.cfg",
                               "fsync dir"}));
  EXPECT_EQ(read_file(path), "one\n");

  // Where unnamed files are refused, the bytes wait in memory and their
  // named copy takes the same path.
  trace.clear();
  unnamed_refused = true;
  ASSERT_EQ(replace_file(path.c_str(), "two\n", 4, traced), 0);
  EXPECT_EQ(trace, (trace_list{"fsync file", "rename to game.cfg", "fsync dir"}));
  EXPECT_EQ(read_file(path), "two\n");
  EXPECT_EQ(entries(), "game.cfg");
}

TEST_F(traced_dir, a_failed_write_leaves_the_old_file_and_no_temporary) {
  const std::string path = dir + "/game_res.sh";
  ASSERT_EQ(replace(path, "old\n"), 0);
  for (const bool named : {false, true}) {
    unnamed_refused = named;
    write_fails_after = 2;
    EXPECT_EQ(replace_file(path.c_str(), "new contents\n", 13, traced), ENOSPC);
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(entries(), "game_res.sh");
  }
}

// A source of three pieces that fails after the second when asked to.
struct pieces {
  bool fail;
};
int produce_pieces(void* context, int (*put)(void*, const char*, size_t), void* sink) {
  const auto* p = static_cast<const pieces*>(context);
  for (const char* piece : {"one ", "two "}) {
    if (const int err = put(sink, piece, 4)) return err;
  }
  return p->fail ? EBADMSG : put(sink, "three\n", 6);
}

TEST_F(traced_dir, a_streamed_file_is_whole_or_the_old_one_stays) {
  const std::string path = dir + "/games.tsv";
  ASSERT_EQ(replace(path, "old\n"), 0);
  pieces p{true};
  const content_source source{produce_pieces, &p};
  for (const bool named : {false, true}) {
    unnamed_refused = named;
    EXPECT_EQ(replace_file_from(path.c_str(), source, traced), EBADMSG);
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(entries(), "games.tsv");
  }
  p.fail = false;
  unnamed_refused = false;
  EXPECT_EQ(replace_file_from(path.c_str(), source, traced), 0);
  EXPECT_EQ(read_file(path), "one two three\n");

  // An unnamed file the directory will not take is copied to a named one,
  // since a source is read only once.
  link_refused = true;
  trace.clear();
  ASSERT_EQ(replace_file((dir + "/game.cfg").c_str(), "copied\n", 7, traced), 0);
  EXPECT_EQ(read_file(dir + "/game.cfg"), "copied\n");
  EXPECT_EQ(trace, (trace_list{"open unnamed", "fsync file", "link", "fsync file",
                               "rename to game.cfg", "fsync dir"}));
  EXPECT_EQ(entries(), "game.cfg games.tsv");
}

TEST_F(traced_dir, append_flushes_the_log_and_a_new_logs_directory) {
  const std::string log = dir + "/timings.txt";
  ASSERT_EQ(append_to_file(log.c_str(), "one\n", 4, traced), 0);
  EXPECT_EQ(trace, (trace_list{"fsync file", "fsync dir"}));
  trace.clear();
  ASSERT_EQ(append_to_file(log.c_str(), "two\n", 4, traced), 0);
  EXPECT_EQ(trace, (trace_list{"fsync file"}));
}

TEST_F(traced_dir, a_failed_append_leaves_the_log_byte_identical) {
  const std::string log = dir + "/timings.txt";
  ASSERT_EQ(append_to_file(log.c_str(), "one\n", 4), 0);
  for (const int let_through : {0, 3}) {
    write_fails_after = let_through;
    EXPECT_EQ(append_to_file(log.c_str(), "second line\n", 12, traced), ENOSPC);
    EXPECT_EQ(read_file(log), "one\n");
  }
  // A flush refused as NFS and quotas refuse it: the line goes again.
  for (const int err : {ENOSPC, EDQUOT, EIO}) {
    fsync_fails = err;
    EXPECT_EQ(append_to_file(log.c_str(), "second line\n", 12, traced), err);
    EXPECT_EQ(read_file(log), "one\n");
  }
  ASSERT_EQ(append_to_file(log.c_str(), "two\n", 4, traced), 0);
  EXPECT_EQ(read_file(log), "one\ntwo\n");
}

TEST_F(traced_dir, a_failed_append_keeps_the_cut_line_cut_and_a_kept_line_unended) {
  // The mending is done before the append and is not undone by its
  // failure; the newline that ends a kept long line goes with the line.
  const std::string log = dir + "/timings.txt";
  std::ofstream(log) << "one\nvcgen";
  write_fails_after = 3;
  EXPECT_EQ(append_to_file(log.c_str(), new_line.data(), new_line.size(), traced), ENOSPC);
  EXPECT_EQ(read_file(log), "one\n");

  const std::string kept = "one\n" + std::string(log_tail_block, '#');
  std::ofstream(log) << kept;
  for (const int let_through : {0, 1, 5}) {
    write_fails_after = let_through;
    EXPECT_EQ(append_to_file(log.c_str(), "second line\n", 12, traced), ENOSPC);
    EXPECT_EQ(read_file(log), kept);
  }
}

TEST_F(tmp_dir, replace_removes_unlocked_leftovers_and_keeps_live_temporaries) {
  // Leftovers in every slot of game.cfg; the first is still locked, as a
  // run that has not yet renamed it holds it (another open file stands for
  // another process: flock tells them apart). game_res.sh's are not looked at.
  char name[temp_name_size];
  std::vector<std::string> slots;
  for (int slot = 0; slot < temp_slots; ++slot) {
    format_slot_name("game.cfg", slot, name);
    slots.emplace_back(name);
    ASSERT_EQ(replace(dir + "/" + name, "left\n"), 0);
  }
  format_slot_name("game_res.sh", 0, name);
  const std::string other = name;
  ASSERT_EQ(replace(dir + "/" + other, "left\n"), 0);
  const int holder = open((dir + "/" + slots[0]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  ASSERT_EQ(replace(dir + "/game.cfg", "x\n"), 0);
  EXPECT_EQ(read_file(dir + "/game.cfg"), "x\n");
  EXPECT_EQ(entries(), slots[0] + " " + other + " game.cfg");
  EXPECT_EQ(read_file(dir + "/" + slots[0]), "left\n");

  // Once its holder is gone, it is a leftover like the others.
  close(holder);
  ASSERT_EQ(replace(dir + "/game.cfg", "y\n"), 0);
  EXPECT_EQ(entries(), other + " game.cfg");
}

TEST_F(traced_dir, every_slot_held_falls_back_to_a_name_no_one_foresees) {
  // Slots held by live runs, or not ours: the file is written all the same.
  std::vector<int> holders;
  std::string held;
  char name[temp_name_size];
  for (int slot = 0; slot < temp_slots; ++slot) {
    format_slot_name("game.cfg", slot, name);
    held += std::string(name) + " ";
    const int fd = open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    holders.push_back(fd);
  }
  for (const bool named : {false, true}) {
    unnamed_refused = named;
    ASSERT_EQ(replace_file((dir + "/game.cfg").c_str(), "z\n", 2, traced), 0);
    EXPECT_EQ(read_file(dir + "/game.cfg"), "z\n");
  }
  for (const int fd : holders) close(fd);
  EXPECT_EQ(entries(), held + "game.cfg");
}

TEST_F(tmp_dir, long_names_and_long_chains_work_as_for_the_kernel) {
  const std::string long_name(255, 'n');
  ASSERT_EQ(symlink(long_name.c_str(), (dir + "/game.cfg").c_str()), 0);
  EXPECT_EQ(replace(dir + "/game.cfg", "a\n"), 0);
  EXPECT_EQ(read_file(dir + "/" + long_name), "a\n");
  EXPECT_EQ(replace(dir + "/game.cfg", "b\n"), 0);
  EXPECT_EQ(read_file(dir + "/" + long_name), "b\n");

  // link1 -> link2 -> ... -> link40 -> file: 40 links are followed, 41 not.
  for (int i = 1; i <= 41; ++i) {
    const std::string to = i == 41 ? "file" : "link" + std::to_string(i + 1);
    ASSERT_EQ(symlink(to.c_str(), (dir + "/link" + std::to_string(i)).c_str()), 0);
  }
  EXPECT_EQ(replace(dir + "/link2", "c\n"), 0);
  EXPECT_EQ(read_file(dir + "/file"), "c\n");
  EXPECT_EQ(replace(dir + "/link1", "d\n"), ELOOP);
  EXPECT_EQ(append_to_file((dir + "/link1").c_str(), "d\n", 2), ELOOP);
  EXPECT_EQ(read_file(dir + "/file"), "c\n");
}

TEST_F(tmp_dir, a_fifo_is_never_waited_on) {
  const std::string fifo = dir + "/game_res.sh";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(replace(fifo, "x\n"), ENXIO);  // no reader
  EXPECT_EQ(append_to_file(fifo.c_str(), "x\n", 2), ENXIO);

  // A reader that reads nothing: the write goes in until the pipe is full.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string chunk(4096, 'x');
  int err = 0;
  for (int i = 0; i < 64 && err == 0; ++i) {
    err = replace(fifo, chunk);
  }
  EXPECT_EQ(err, EAGAIN);
  close(reader);
  EXPECT_EQ(entries(), "game_res.sh");
}

TEST_F(tmp_dir, links_and_files_of_others_in_a_sticky_directory_are_refused) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "planting files of another user needs root";
  }
  // A /tmp-like directory where user 65534 planted a link to a file of
  // ours, a dangling link and a file of its own.
  const std::string shared = dir + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(replace(dir + "/victim", "precious\n"), 0);
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (shared + "/game_res.sh").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/created").c_str(), (shared + "/game.cfg").c_str()), 0);
  ASSERT_EQ(replace(shared + "/timings.txt", "theirs\n"), 0);
  for (const char* name : {"game_res.sh", "game.cfg", "timings.txt"}) {
    ASSERT_EQ(lchown((shared + "/" + name).c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(replace(shared + "/game_res.sh", "x\n"), EACCES);
  EXPECT_EQ(append_to_file((shared + "/game_res.sh").c_str(), "x\n", 2), EACCES);
  EXPECT_EQ(replace(shared + "/game.cfg", "x\n"), EACCES);
  EXPECT_EQ(append_to_file((shared + "/timings.txt").c_str(), "x\n", 2), EACCES);
  EXPECT_EQ(replace(shared + "/timings.txt", "x\n"), EACCES);
  EXPECT_EQ(read_file(dir + "/victim"), "precious\n");
  EXPECT_EQ(read_file(shared + "/timings.txt"), "theirs\n");
  EXPECT_EQ(entries(), "shared victim");

  // The same links are followed once the directory is not shared.
  ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
  EXPECT_EQ(replace(shared + "/game_res.sh", "x\n"), 0);
  EXPECT_EQ(read_file(dir + "/victim"), "x\n");
}

TEST_F(tmp_dir, a_log_someone_else_could_have_hard_linked_is_refused) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a directory of another user needs root";
  }
  // The victim, kept apart; its second name in a directory where user
  // 65534 may write is the link that user could plant there.
  ASSERT_EQ(mkdir((dir + "/private").c_str(), 0700), 0);
  const std::string victim = dir + "/private/victim";
  std::ofstream(victim) << "precious\n";
  struct place {
    const char* name;
    mode_t mode;
    uid_t owner;
  };
  for (const place& p : {place{"tmp", 01777, 0}, place{"open", 0777, 0},
                         place{"group", 0770, 0}, place{"theirs", 0755, 65534}}) {
    const std::string shared = dir + "/" + p.name;
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chown(shared.c_str(), p.owner, 100), 0);
    ASSERT_EQ(chmod(shared.c_str(), p.mode), 0);
    const std::string log = shared + "/timings.txt";
    ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
    EXPECT_EQ(append_to_file(log.c_str(), "x\n", 2), EMLINK) << p.name;
    // Renamed over, not written through: the other name keeps the file.
    EXPECT_EQ(replace(log, "y\n"), 0) << p.name;
    EXPECT_EQ(read_file(log), "y\n") << p.name;
    EXPECT_EQ(read_file(victim), "precious\n") << p.name;
  }

  // Our own directory: only we could have linked it.
  const std::string own = dir + "/timings.txt";
  ASSERT_EQ(link(victim.c_str(), own.c_str()), 0);
  EXPECT_EQ(append_to_file(own.c_str(), "x\n", 2), 0);
  EXPECT_EQ(read_file(victim), "precious\nx\n");
}

TEST(procfs, a_file_it_will_not_make_is_said_to_be_unsupported) {
  // procfs makes no new names: the create of the new file (or of a new log)
  // is answered "no such file", although the directory is there. Without
  // root, /proc/version cannot be opened to be written at all.
  const int existing = geteuid() == 0 ? EOPNOTSUPP : EACCES;
  EXPECT_EQ(replace_file("/proc/version", "x\n", 2), existing);
  EXPECT_EQ(replace_file("/proc/scanfit-new", "x\n", 2), EOPNOTSUPP);
  EXPECT_EQ(append_to_file("/proc/scanfit-new", "x\n", 2), EOPNOTSUPP);
  EXPECT_EQ(replace_file("/proc/missing-dir/x", "x\n", 2), ENOENT);

  // It is said before a source is read, which may take long or fail of
  // its own.
  bool asked = false;
  const content_source source{[](void* context, int (*)(void*, const char*, size_t), void*) {
                                *static_cast<bool*>(context) = true;
                                return EBADMSG;
                              },
                              &asked};
  EXPECT_EQ(replace_file_from("/proc/scanfit-new", source), EOPNOTSUPP);
  EXPECT_FALSE(asked);
}

}  // namespace

namespace {

// A source that puts a piece, says so on a pipe, then waits for a pipe
// that never speaks: a list read from a stuck `mame -listxml |`.
struct stuck_source {
  int told;
  int never;
};
int produce_then_wait(void* context, int (*put)(void*, const char*, size_t), void* sink) {
  const auto* s = static_cast<const stuck_source*>(context);
  if (const int err = put(sink, "part\n", 5)) return err;
  (void)!write(s->told, "x", 1);
  char c = 0;
  return read(s->never, &c, 1) == 1 ? put(sink, "rest\n", 5) : EIO;
}

// Runs fn in a child and returns how it ended, as waitpid says.
template <typename F>
int in_child(F fn) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(fn());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

}  // namespace

TEST_F(traced_dir, a_stop_signal_while_the_source_waits_ends_the_run_and_leaves_the_old_file) {
  const std::string path = dir + "/games.tsv";
  ASSERT_EQ(replace(path, "old\n"), 0);
  for (const bool named : {false, true}) {
    // SIGKILL too: until the source is done the new file has no name.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}) {
      int told[2];
      int never[2];
      ASSERT_EQ(pipe(told), 0);
      ASSERT_EQ(pipe(never), 0);
      unnamed_refused = named;
      const pid_t child = fork();
      if (child == 0) {
        alarm(5);  // a run deaf to the signal ends by this one instead
        stuck_source s{told[1], never[0]};
        replace_file_from(path.c_str(), content_source{produce_then_wait, &s}, traced);
        _exit(0);
      }
      char c = 0;
      ASSERT_EQ(read(told[0], &c, 1), 1);
      kill(child, sig);
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << named << " " << sig;
      EXPECT_EQ(read_file(path), "old\n") << named << " " << sig;
      EXPECT_EQ(entries(), "games.tsv") << named << " " << sig;
      for (const int fd : {told[0], told[1], never[0], never[1]}) close(fd);
    }
  }
}

// A stop that comes as the new file is named waits for the rename: the
// run then ends by it, the new file whole and no temporary left.
TEST_F(traced_dir, a_stop_signal_at_the_naming_waits_for_the_rename) {
  const std::string path = dir + "/games.tsv";
  ASSERT_EQ(replace(path, "old\n"), 0);
  for (const bool named : {false, true}) {
    const int status = in_child([&] {
      unnamed_refused = named;
      raise_at_naming = SIGTERM;
      return replace_file(path.c_str(), "new\n", 4, traced);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << named;
    EXPECT_EQ(read_file(path), "new\n") << named;
    EXPECT_EQ(entries(), "games.tsv") << named;
  }
}
