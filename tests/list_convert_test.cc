#include "scanfit_info/list_convert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "mame_fixture.h"
#include "tmp_dir.h"

// A list read whole by one thread, or in two halves at once: the table is
// the same, and a broken list is reported where it breaks, whatever half.

namespace {

int append(void* sink, const char* data, size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

class conversion : public tmp_dir {
 protected:
  // Converts text from a regular file; split: read in halves when it can.
  int convert(const std::string& text, bool split, std::string* table, list_conversion* job) {
    const std::string path = dir + "/list.xml";
    {
      std::ofstream out(path);
      out << text;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    *job = list_conversion{};
    job->in_fd = fd;
    job->split_min_size = split ? 1 : (1LL << 60);
    const int result = produce_table(job, append, table);
    close(fd);
    return result;
  }
};

TEST_F(conversion, two_halves_make_the_same_table_as_one) {
  const std::string whole = mame_fixture();
  // Lists cut in other places: each machine of the fixture in turn stands
  // at the middle, where the second half starts.
  for (size_t pad = 0; pad < whole.size(); pad += 97) {
    const std::string text = whole.substr(0, whole.find("<mame")) + std::string(pad, ' ') +
                             whole.substr(whole.find("<mame"));
    std::string one;
    std::string two;
    list_conversion job{};
    ASSERT_EQ(convert(text, false, &one, &job), 0);
    EXPECT_EQ(job.games, 3U);
    ASSERT_EQ(convert(text, true, &two, &job), 0) << pad;
    EXPECT_EQ(two, one) << pad;
    EXPECT_EQ(job.games, 3U) << pad;
    EXPECT_TRUE(job.split_tried) << pad;
    EXPECT_TRUE(job.split_taken) << pad;
  }
  std::string table;
  list_conversion job{};
  ASSERT_EQ(convert(whole, true, &table, &job), 0);
  EXPECT_EQ(table, std::string("# name\twidth\theight\tfreq\n") + mame_fixture_rows);
}

TEST_F(conversion, a_tag_that_is_not_a_machine_or_a_broken_half_is_read_by_one) {
  const std::string whole = mame_fixture();
  // A comment holding a machine's start tag just past the middle, where
  // the second half would start inside it; and an entity the second half
  // cannot know, declared in the first and used in the second.
  const std::string fake = "\n<!--\n\t<machine name=\"fake\">\n-->";
  const size_t after_middle = whole.find("\n\t<machine", (whole.size() + fake.size()) / 2);
  ASSERT_NE(after_middle, std::string::npos);
  const std::string tricky = whole.substr(0, after_middle) + fake + whole.substr(after_middle);
  std::string entity = whole;
  entity.replace(entity.find("]>"), 2, "<!ENTITY co \"Co.\">\n]>");
  entity.replace(entity.find("No display at all"), 17, "No display &co;");
  for (const std::string& text : {tricky, entity}) {
    std::string one;
    std::string two;
    list_conversion job{};
    ASSERT_EQ(convert(text, false, &one, &job), 0);
    ASSERT_EQ(convert(text, true, &two, &job), 0);
    EXPECT_EQ(two, one);
    EXPECT_EQ(job.games, 3U);
    EXPECT_TRUE(job.split_tried);
    EXPECT_FALSE(job.split_taken);
  }

  // Broken in the second half: the line is the list's own.
  std::string broken = whole;
  const size_t at = broken.find("<machine name=\"silent\"");
  broken.replace(at, 8, "<machin");
  for (const bool split : {false, true}) {
    std::string table;
    list_conversion job{};
    EXPECT_EQ(convert(broken, split, &table, &job), list_failed);
    EXPECT_TRUE(job.malformed);
    EXPECT_EQ(job.fault.line, 55U) << split;  // its </machine> closes nothing open
    EXPECT_STREQ(job.fault.reason, "mismatched tag");
  }
}

}  // namespace
