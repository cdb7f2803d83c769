#include "scanfit_info/list_convert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>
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

namespace {

// A list of n machines g0000..., one raster screen each, with the prolog
// given; a machine's name may be changed by rename (by number).
std::string made_list(const std::string& declaration, const std::string& declarations, int n,
                      const std::string& display, const std::string& (*rename)(int, std::string*)) {
  std::string out = "<?xml version=\"1.0\"" + declaration + "?>\n<!DOCTYPE mame [\n" +
                    "<!ELEMENT mame (machine+)>\n" + declarations + "]>\n<mame build=\"t\">\n";
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%04d", i);
    std::string s = name;
    out += "\t<machine name=\"" + (rename != nullptr ? rename(i, &s) : s) + "\">\n\t\t<display" +
           display + " width=\"320\" height=\"240\" refresh=\"60\"/>\n\t</machine>\n";
  }
  return out + "</mame>\n";
}

// The rows of such a list, by hand: each name, 320, 240, 60 Hz with six
// decimals, and the mark when vertical.
std::string made_rows(int n, const char* mark, const std::string& (*rename)(int, std::string*)) {
  std::string out = "# name\twidth\theight\tfreq\n";
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%04d", i);
    std::string s = name;
    out += (rename != nullptr ? rename(i, &s) : s) + "\t320\t240\t60.000000" + mark + "\n";
  }
  return out;
}

// Every tenth name ends in e acute: ISO-8859-1's byte in the list, its
// UTF-8 form in the table.
const std::string& latin_name(int i, std::string* s) {
  if (i % 10 == 0) *s += "\xe9";
  return *s;
}
const std::string& utf8_name(int i, std::string* s) {
  if (i % 10 == 0) *s += "\xc3\xa9";
  return *s;
}
// One name near the end holds UTF-8 bytes.
const std::string& late_utf8_name(int i, std::string* s) {
  if (i == 390) *s += "\xc3\xa9";
  return *s;
}

struct split_case {
  const char* what;
  std::string list;
  int result;
  std::string table;     // when read
  unsigned long line;    // when refused
  const char* reason;
  bool taken;            // the second half's rows are used
};

std::vector<split_case> split_cases() {
  const int n = 400;
  const std::string types = "<!ATTLIST display type (raster|vector) #REQUIRED>\n";
  return {
      // A type declared as a list of names is read without its blanks.
      {"a declared type with blanks", made_list("", types, n, " type=\" raster \"", nullptr), 0,
       made_rows(n, "", nullptr), 0, "", true},
      {"machines devices by default",
       made_list("", "<!ATTLIST machine isdevice (yes|no) \"yes\">\n", n, " type=\"raster\"",
                 nullptr),
       0, "# name\twidth\theight\tfreq\n", 0, "", true},
      {"screens turned by default",
       made_list("", "<!ATTLIST display rotate (0|90|180|270) \"90\">\n", n, " type=\"raster\"",
                 nullptr),
       0, made_rows(n, "\t# vertical", nullptr), 0, "", true},
      {"a list in ISO-8859-1",
       made_list(" encoding=\"ISO-8859-1\"", "", n, " type=\"raster\"", latin_name), 0,
       made_rows(n, "", utf8_name), 0, "", true},
      // Machine 390 starts on line 6 + 3 * 390: the XML declaration, the
      // DOCTYPE, the ELEMENT declaration, "]>" and <mame> come first.
      {"a list in US-ASCII with UTF-8 late",
       made_list(" encoding=\"US-ASCII\"", "", n, " type=\"raster\"", late_utf8_name), -1, "",
       1176, "not well-formed (invalid token)", false},
  };
}

TEST_F(conversion, halves_know_the_lists_declarations_and_encoding) {
  for (const split_case& c : split_cases()) {
    for (const bool split : {false, true}) {
      std::string table;
      list_conversion job{};
      const int result = convert(c.list, split, &table, &job);
      EXPECT_EQ(result, c.result == 0 ? 0 : list_failed) << c.what << ", " << split;
      if (c.result == 0) {
        EXPECT_EQ(table, c.table) << c.what << ", " << split;
      } else {
        EXPECT_EQ(job.fault.line, c.line) << c.what << ", " << split;
        EXPECT_STREQ(job.fault.reason, c.reason) << c.what << ", " << split;
      }
      EXPECT_EQ(job.split_tried, split) << c.what;
      EXPECT_EQ(job.split_taken, split && c.taken) << c.what;
    }
  }
}

// What only the whole list can tell: names counted over both halves, a
// machine nested deeper than the list's own, a limit passed in the second
// half.
// Machines 0 to 5, in the first half, bring 100 new attribute names each,
// and so do machines 394 to 399, in the second: each half alone stays
// within 1024 names (mame, machine, display and 600), the list does not.
// Counting from the start, machines 0 to 5 and 394 to 397 make 1003
// names; machine 398's 22nd attribute is the 1025th name.
const std::string& many_names(int i, std::string* s) {
  const int from = i < 6 ? i * 100 : i >= 394 ? 600 + (i - 394) * 100 : -1;
  for (int k = from; from >= 0 && k < from + 100; ++k) {
    *s += "\" x" + std::to_string(k) + "=\"1";
  }
  return *s;
}

// A tag past 256 KiB on machine 398.
const std::string& long_tag(int i, std::string* s) {
  if (i == 398) *s += "\" big=\"" + std::string(300000, 'b');
  return *s;
}

// What only the whole list can tell: names counted over both halves, a
// machine nested deeper than the list's own, a limit passed in the second
// half.
TEST_F(conversion, what_spans_the_halves_is_read_as_by_one_reader) {
  struct refused {
    std::string list;
    const char* reason;
  };
  // Machine 398 starts on line 6 + 3 * 398.
  const refused cases[] = {
      {made_list("", "", 400, " type=\"raster\"", many_names),
       "more than 1024 distinct element and attribute names"},
      {made_list("", "", 400, " type=\"raster\"", long_tag),
       "a tag, comment or reference longer than 262144 bytes"},
  };
  for (const refused& c : cases) {
    for (const bool split : {false, true}) {
      std::string table;
      list_conversion job{};
      EXPECT_EQ(convert(c.list, split, &table, &job), list_failed) << split;
      EXPECT_EQ(job.fault.line, 1200U) << split;
      EXPECT_STREQ(job.fault.reason, c.reason);
      EXPECT_FALSE(job.split_taken);
    }
  }

  // A machine inside another element where the second half would start:
  // the second half's reader would take it for one right inside <mame>.
  std::string nested = made_list("", "", 200, " type=\"raster\"", nullptr);
  const size_t middle = nested.find("\n\t<machine", nested.size() * 47 / 100);
  nested.insert(middle + 1, "<group>\n");
  nested.insert(nested.find("\t</machine>", middle) + 12, "</group>\n");
  std::string one;
  std::string two;
  list_conversion job{};
  ASSERT_EQ(convert(nested, false, &one, &job), 0);
  ASSERT_EQ(convert(nested, true, &two, &job), 0);
  EXPECT_TRUE(job.split_tried);
  EXPECT_FALSE(job.split_taken);
  EXPECT_EQ(two, one);
}

// The longest rows a list gives: a 255-byte name (the longest a table
// keeps), two 9-digit sizes and the highest refresh a table holds, 1000 Hz
// ("1000.000000"), with three tabs and the newline: 288 bytes. The 26-byte
// header and 227 rows leave 134 bytes of the first 64 KiB piece, less than
// a row, and 3000 rows cross many pieces. Every row is kept.
TEST_F(conversion, long_rows_are_never_dropped) {
  std::string list = "<mame>\n";
  std::string expected = "# name\twidth\theight\tfreq\n";
  const std::string size = "999999999";
  for (int i = 0; i < 3000; ++i) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04d", i);
    const std::string name = std::string(251, 'n') + tail;
    list += "<machine name=\"" + name + "\"><display type=\"raster\" width=\"" + size +
            "\" height=\"" + size + "\" refresh=\"1000\"/></machine>\n";
    expected += name + "\t" + size + "\t" + size + "\t1000.000000\n";
  }
  list += "</mame>\n";
  for (const bool split : {false, true}) {
    std::string table;
    list_conversion job{};
    ASSERT_EQ(convert(list, split, &table, &job), 0);
    EXPECT_EQ(table, expected) << split;
  }
}

}  // namespace

namespace {

// Lists broken or bent at random places, with a fixed seed: whatever the
// bytes, two halves give the one reader's table, fault and line.
TEST_F(conversion, bent_lists_read_the_same_in_halves_as_whole) {
  const std::string base = made_list("", "<!ATTLIST display rotate (0|90|180|270) \"90\">\n", 300,
                                     " type=\"raster\"", nullptr);
  const char* const bits[] = {"<",       ">",        "\"",          "&",   "&amp;", "]]>",
                              "<!--",    "-->",      "</machine>",  "\n",  "\xc3", "\xe9",
                              "<a>",     "</a>",     "<?pi x?>",    "'",   "\t<machine name=\"x\">",
                              " rotate=\"90\"", "<![CDATA[", "</mame>", "<mame>", "&#0;"};
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 8) & 0xffffffU;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text = base;
    const unsigned changes = 1 + next() % 3;
    for (unsigned k = 0; k < changes; ++k) {
      // Past the prolog, so that the halves are tried.
      const size_t at = base.find("<mame") + next() % (text.size() - base.find("<mame"));
      text.insert(at, bits[next() % (sizeof bits / sizeof bits[0])]);
    }
    std::string one;
    std::string two;
    list_conversion one_job{};
    list_conversion two_job{};
    const int one_result = convert(text, false, &one, &one_job);
    const int two_result = convert(text, true, &two, &two_job);
    EXPECT_EQ(two_result, one_result) << round;
    EXPECT_EQ(two, one) << round;
    EXPECT_EQ(two_job.fault.line, one_job.fault.line) << round;
    EXPECT_STREQ(two_job.fault.reason, one_job.fault.reason) << round;
  }
}

}  // namespace
