/*
 * Checks three yes-or-no decisions against tables of owners and modes: following a symbolic link,
 * opening an existing file, and writing through a file that may have a second name. Each table row
 * becomes one named test, which builds node_facts from the row, asks the rule and compares the
 * answer. No file is touched and the user id is an argument, so the tests need no privileges.
 */
#include "output/sticky_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// The kernel's shared-directory rules as pure decisions. Users: 0 is root
// (never exempt), 1000 the directory's owner, 2000 someone else.

namespace {

// Type bits only; the tests OR in a row's dir_mode, so the tables give permissions and the sticky
// bit (01000) alone. File modes below already carry their type.
constexpr mode_t dir_type = S_IFDIR;
constexpr mode_t reg = S_IFREG | 0644;
constexpr mode_t fifo = S_IFIFO | 0644;
constexpr mode_t chr = S_IFCHR | 0666;

struct link_case {
  // Also becomes the test's name, so it must be unique within its table and use only letters,
  // digits and underscores.
  const char* name;
  mode_t dir_mode;
  uid_t dir_owner;
  uid_t link_owner;
  uid_t euid;
  bool followed;
};

// Makes googletest print the case's name in place of the struct's raw bytes.
void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class link_rule : public testing::TestWithParam<link_case> {};

TEST_P(link_rule, follows_only_where_the_kernel_would) {
  const link_case& c = GetParam();
  EXPECT_EQ(may_follow_link(node_facts{c.dir_owner, dir_type | c.dir_mode}, c.link_owner, c.euid),
            c.followed);
}

// A link is refused only where the directory is both sticky and world-writable and the link
// belongs to neither the caller nor the directory's owner. In 01777 owned by 0, a link of 2000 is
// refused to 0 and 1000 but followed for 2000. With 01775 or 0777 one of the two bits is absent,
// so the link is followed.
INSTANTIATE_TEST_SUITE_P(
    cases, link_rule,
    testing::Values(
        link_case{"tmp_other_users_link_root", 01777, 0, 2000, 0, false},
        link_case{"tmp_other_users_link_user", 01777, 0, 2000, 1000, false},
        link_case{"tmp_own_link", 01777, 0, 2000, 2000, true},
        link_case{"tmp_link_of_dir_owner", 01777, 1000, 1000, 0, true},
        link_case{"sticky_group_writable_only", 01775, 1000, 2000, 0, true},
        link_case{"world_writable_not_sticky", 0777, 1000, 2000, 0, true},
        link_case{"plain_directory", 0755, 1000, 2000, 0, true}),
    [](const testing::TestParamInfo<link_case>& info) { return std::string(info.param.name); });

struct open_case {
  const char* name;
  mode_t dir_mode;
  uid_t dir_owner;
  mode_t file_mode;
  uid_t file_owner;
  uid_t euid;
  bool opened;
};

void PrintTo(const open_case& c, std::ostream* os) { *os << c.name; }

class open_rule : public testing::TestWithParam<open_case> {};

TEST_P(open_rule, opens_only_where_the_kernel_would) {
  const open_case& c = GetParam();
  EXPECT_EQ(may_open_existing(node_facts{c.dir_owner, dir_type | c.dir_mode},
                              node_facts{c.file_owner, c.file_mode}, c.euid),
            c.opened);
}

// Group write is enough here, unlike for links: 01770 refuses another user's file. Sticky alone is
// not, as 01755 shows, and a character device is opened even in 01777.
INSTANTIATE_TEST_SUITE_P(
    cases, open_rule,
    testing::Values(
        open_case{"tmp_other_users_file_root", 01777, 0, reg, 2000, 0, false},
        open_case{"tmp_other_users_fifo_root", 01777, 0, fifo, 2000, 0, false},
        open_case{"sticky_group_writable_other_users_file", 01770, 1000, reg, 2000, 0, false},
        open_case{"tmp_own_file", 01777, 0, reg, 2000, 2000, true},
        open_case{"tmp_file_of_dir_owner", 01777, 1000, reg, 1000, 0, true},
        open_case{"tmp_device_is_not_judged", 01777, 0, chr, 2000, 0, true},
        open_case{"sticky_not_shared", 01755, 1000, reg, 2000, 0, true},
        open_case{"world_writable_not_sticky", 0777, 1000, fifo, 2000, 0, true}),
    [](const testing::TestParamInfo<open_case>& info) { return std::string(info.param.name); });

struct through_case {
  const char* name;
  mode_t dir_mode;
  uid_t dir_owner;
  mode_t file_mode;
  uid_t file_owner;
  nlink_t links;
  uid_t euid;
  bool written;
};

void PrintTo(const through_case& c, std::ostream* os) { *os << c.name; }

class hard_link_rule : public testing::TestWithParam<through_case> {};

// Stickiness does not matter to this rule, and devices and FIFOs are judged like regular files.
// What counts is who else can write the directory: 0775 refuses an owner's own linked file because
// the group could have made the link.
TEST_P(hard_link_rule, writes_through_only_links_no_one_else_could_make) {
  const through_case& c = GetParam();
  EXPECT_EQ(may_write_through(node_facts{c.dir_owner, dir_type | c.dir_mode},
                              node_facts{c.file_owner, c.file_mode, c.links}, c.euid),
            c.written);
}

// Each refusal is a place where someone other than the process and root
// may write the directory, so could have given the file its second name;
// each allowed case is one where no one else could have, or the file has
// one name only, or the only other writer owns the file.
INSTANTIATE_TEST_SUITE_P(
    cases, hard_link_rule,
    testing::Values(
        through_case{"tmp_root_file_linked", 01777, 0, reg, 0, 2, 0, false},
        through_case{"tmp_users_file_linked", 01777, 0, reg, 1000, 2, 1000, false},
        through_case{"tmp_linkers_own_file", 01777, 0, reg, 2000, 2, 0, false},
        through_case{"world_writable_not_sticky", 0777, 1000, reg, 1000, 3, 1000, false},
        through_case{"group_writable_own_directory", 0775, 1000, reg, 1000, 2, 1000, false},
        through_case{"directory_of_another_user", 0755, 2000, reg, 0, 2, 0, false},
        through_case{"device_linked_into_tmp", 01777, 0, chr, 0, 2, 0, false},
        through_case{"fifo_linked_into_tmp", 01777, 0, fifo, 0, 2, 0, false},
        through_case{"one_name_in_tmp", 01777, 0, reg, 0, 1, 0, true},
        through_case{"own_directory", 0755, 1000, reg, 1000, 2, 1000, true},
        through_case{"roots_directory", 0755, 0, reg, 1000, 2, 1000, true},
        through_case{"other_users_directory_and_file", 0755, 2000, reg, 2000, 2, 0, true},
        through_case{"a_directory_is_not_judged", 01777, 0, dir_type | 0755, 0, 5, 0, true}),
    [](const testing::TestParamInfo<through_case>& info) { return std::string(info.param.name); });

}  // namespace
