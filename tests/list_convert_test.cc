#include "scanfit_info/list_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "mame_fixture.h"

// A list converted to a game table from an input that hands it out in
// pieces of a chosen size, and may fail part way.

namespace {

// The list's text in pieces of piece bytes; past fail_at bytes, a read
// fails with err.
struct fake_input {
  std::string text;
  size_t piece = 65536;
  size_t fail_at = std::string::npos;
  int err = 0;
  size_t at = 0;
};

int read_fake(void* context, char* data, size_t size, size_t* got) {
  auto* in = static_cast<fake_input*>(context);
  if (in->at >= in->fail_at) {
    return in->err;
  }
  size_t n = std::min({size, in->piece, in->text.size() - in->at});
  if (in->fail_at != std::string::npos) {
    n = std::min(n, in->fail_at - in->at);
  }
  in->text.copy(data, n, in->at);
  in->at += n;
  *got = n;
  return 0;
}

int append(void* sink, const char* data, size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

int refuse_to_write(void* sink, const char* data, size_t size) {
  (void)sink;
  (void)data;
  (void)size;
  return ENOSPC;
}

// Converts the input's list into *table.
int convert(fake_input* in, std::string* table, list_conversion* job,
            int (*put)(void*, const char*, size_t) = append) {
  *job = list_conversion{};
  job->in = byte_input{read_fake, in};
  return produce_table(job, put, table);
}

int convert(const std::string& text, std::string* table, list_conversion* job) {
  fake_input in{text};
  return convert(&in, table, job);
}

const std::string fixture_table = std::string("# name\twidth\theight\tfreq\n") + mame_fixture_rows;

TEST(list_convert, the_table_is_the_same_whatever_the_pieces_read) {
  const std::string whole = mame_fixture();
  // A comment holding a machine's start tag, and an entity of the list's
  // own used in a description: neither is a game, and the games stay.
  std::string commented = whole;
  commented.insert(commented.find("\n\t<machine name=\"silent\""),
                   "\n<!--\n\t<machine name=\"fake\">\n-->");
  std::string entity = whole;
  entity.replace(entity.find("]>"), 2, "<!ENTITY co \"Co.\">\n]>");
  entity.replace(entity.find("No display at all"), 17, "No display &co;");
  for (const std::string& text : {whole, commented, entity}) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}}) {
      fake_input in{text, piece};
      std::string table;
      list_conversion job{};
      ASSERT_EQ(convert(&in, &table, &job), 0) << piece;
      EXPECT_EQ(table, fixture_table) << piece;
      EXPECT_EQ(job.games, 3U) << piece;
    }
  }
}

TEST(list_convert, a_failure_says_whether_the_list_or_the_output_is_at_fault) {
  // Broken where the machine "silent" starts: its </machine> on line 55
  // closes nothing open.
  std::string broken = mame_fixture();
  broken.replace(broken.find("<machine name=\"silent\""), 8, "<machin");
  std::string table;
  list_conversion job{};
  EXPECT_EQ(convert(broken, &table, &job), list_failed);
  EXPECT_TRUE(job.malformed);
  EXPECT_EQ(job.fault.line, 55U);
  EXPECT_STREQ(job.fault.reason, "mismatched tag");

  // A read that fails part way is the list's fault, with the read's reason.
  fake_input failing{mame_fixture(), 100, 300, EIO};
  table.clear();
  EXPECT_EQ(convert(&failing, &table, &job), list_failed);
  EXPECT_FALSE(job.malformed);
  EXPECT_EQ(job.read_err, EIO);

  // A write that fails is the output's: its own errno value.
  fake_input good{mame_fixture()};
  EXPECT_EQ(convert(&good, &table, &job, refuse_to_write), ENOSPC);
  EXPECT_FALSE(job.malformed);
  EXPECT_EQ(job.read_err, 0);
}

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

struct list_case {
  const char* what;
  std::string list;
  int result;
  std::string table;   // when read
  unsigned long line;  // when refused
  const char* reason;
};

std::vector<list_case> list_cases() {
  const int n = 400;
  const std::string types = "<!ATTLIST display type (raster|vector) #REQUIRED>\n";
  return {
      // A type declared as a list of names is read without its blanks.
      {"a declared type with blanks", made_list("", types, n, " type=\" raster \"", nullptr), 0,
       made_rows(n, "", nullptr), 0, ""},
      {"machines devices by default",
       made_list("", "<!ATTLIST machine isdevice (yes|no) \"yes\">\n", n, " type=\"raster\"",
                 nullptr),
       0, "# name\twidth\theight\tfreq\n", 0, ""},
      {"screens turned by default",
       made_list("", "<!ATTLIST display rotate (0|90|180|270) \"90\">\n", n, " type=\"raster\"",
                 nullptr),
       0, made_rows(n, "\t# vertical", nullptr), 0, ""},
      {"a list in ISO-8859-1",
       made_list(" encoding=\"ISO-8859-1\"", "", n, " type=\"raster\"", latin_name), 0,
       made_rows(n, "", utf8_name), 0, ""},
      // Machine 390 starts on line 6 + 3 * 390: the XML declaration, the
      // DOCTYPE, the ELEMENT declaration, "]>" and <mame> come first.
      {"a list in US-ASCII with UTF-8 late",
       made_list(" encoding=\"US-ASCII\"", "", n, " type=\"raster\"", late_utf8_name), -1, "",
       1176, "not well-formed (invalid token)"},
  };
}

TEST(list_convert, the_lists_declarations_and_encoding_are_kept) {
  for (const list_case& c : list_cases()) {
    std::string table;
    list_conversion job{};
    const int result = convert(c.list, &table, &job);
    EXPECT_EQ(result, c.result == 0 ? 0 : list_failed) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(table, c.table) << c.what;
    } else {
      EXPECT_EQ(job.fault.line, c.line) << c.what;
      EXPECT_STREQ(job.fault.reason, c.reason) << c.what;
    }
  }
}

// Machines 0 to 5 bring 100 new attribute names each, and so do machines
// 394 to 399, far from them. The list's own names are 9 (the elements
// mame, machine and display; the attributes build, name, type, width,
// height and refresh), so machines 0 to 397 make 9 + 1000 = 1009 names,
// within 1024, and machine 398 brings the 1025th.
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

// A limit passed late in a long list is met where it is passed.
TEST(list_convert, a_limit_passed_late_refuses_the_list_at_its_line) {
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
    std::string table;
    list_conversion job{};
    EXPECT_EQ(convert(c.list, &table, &job), list_failed);
    EXPECT_EQ(job.fault.line, 1200U);
    EXPECT_STREQ(job.fault.reason, c.reason);
  }
}

// The longest rows a list gives: a 255-byte name (the longest a table
// keeps), two 9-digit sizes and the highest refresh a table holds, 1000 Hz
// ("1000.000000"), with three tabs and the newline: 288 bytes. The 26-byte
// header and 227 rows leave 134 bytes of the first 64 KiB piece, less than
// a row, and 3000 rows cross many pieces. Every row is kept.
TEST(list_convert, long_rows_are_never_dropped) {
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
  std::string table;
  list_conversion job{};
  ASSERT_EQ(convert(list, &table, &job), 0);
  EXPECT_EQ(table, expected);
}

}  // namespace
