// SPDX-License-Identifier: MIT OR Apache-2.0
// Outside conformance data: Markus Kuhn's stress test, case by case, and a
// table of vectors from public test suites.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "oracle.h"
#include "support.h"

namespace {

// Binary mode keeps every byte as stored. A file that can't be opened gives an empty string rather
// than an error, so the tests rely on their exact sizes and counts to notice it.
std::string read_data(const char *name) {
  std::ifstream in(std::string(UTF8TEXT_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct kuhn_case {
  std::string id;
  std::string payload;  // the bytes between the case's first and last quote
};

// The cases are the paragraphs headed by a number of three parts ("3.1.2"),
// and the two unnumbered ones, 1 (the Greek word) and 3.4 (concatenation).
std::vector<kuhn_case> kuhn_cases(const std::string &file) {
  // Matches only at the very start of a line and needs whitespace after the number; group 1 is the
  // whole number, "3.1.2" and not just its last part.
  const std::regex heading(R"(^(\d+(\.\d+)*)\s)");
  std::vector<kuhn_case> cases;
  std::vector<std::string> region;
  std::string id;
  // Files the lines gathered since the last heading as one case. They are joined first because the
  // two quotes may lie on different lines; with a single quote, first equals last and nothing is
  // added.
  auto close = [&] {
    std::string text;
    for (const std::string &line : region) text += line + "\n";
    const size_t first = text.find('"');
    const size_t last = text.rfind('"');
    if (!id.empty() && first != std::string::npos && last > first) {
      cases.push_back({id, text.substr(first + 1, last - first - 1)});
    }
  };
  std::istringstream lines(file);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, heading)) {
      close();
      region.clear();
      const std::string number = match[1];
      const bool is_case =
          std::count(number.begin(), number.end(), '.') == 2 || number == "1" || number == "3.4";
      // A section heading such as "3.1" has one dot, so it clears the id and its text is dropped
      // instead of joining the case before it.
      id = is_case ? number : "";
    }
    region.push_back(line);
  }
  // No heading follows the last region, so it has to be closed here.
  close();
  return cases;
}

bool kuhn_expects_valid(const std::string &id) {
  static const char *const valid[] = {"1",     "2.1.1", "2.1.2", "2.1.3", "2.1.4", "2.2.1",
                                      "2.2.2", "2.2.3", "2.3.1", "2.3.2", "2.3.3", "2.3.4"};
  for (const char *v : valid) {
    if (id == v) return true;
  }
  // A search from position 0 that returns 0 is a prefix test: 5.3.1 passes, 5.2.1 does not.
  // Noncharacters are well-formed UTF-8.
  return id.rfind("5.3.", 0) == 0;
}

TEST(Conformance, KuhnStressTestCaseByCase) {
  const std::vector<kuhn_case> cases = kuhn_cases(read_data("UTF-8-test.txt"));
  ASSERT_EQ(cases.size(), 80u);
  for (const kuhn_case &c : cases) {
    SCOPED_TRACE("case " + c.id);
    const heap_text text(c.payload);
    const utf8_validation result = validate_utf8(text.c_str());
    EXPECT_EQ(result.valid, kuhn_expects_valid(c.id));
    owned_utf8_string repaired = make_utf8_string_lossy(text.c_str());
    EXPECT_TRUE(validate_utf8(repaired.str).valid);
    // Compared with the C string, not the payload, since a zero byte in the payload ends what the
    // library reads. Repair must leave valid text unchanged and alter invalid text.
    EXPECT_EQ(result.valid, owned_bytes(repaired) == std::string(text.c_str()));
    free_owned_utf8_string(&repaired);
  }
}

TEST(Conformance, KuhnStressTestWholeFileStopsAtItsZeroByte) {
  const heap_text text(read_data("UTF-8-test.txt"));
  ASSERT_EQ(text.size(), 22781u);
  const utf8_validation result = validate_utf8(text.c_str());
  EXPECT_TRUE(result.valid);
  // Of the 22781 bytes only the first 4135 are read, so faults after the zero byte don't count.
  EXPECT_EQ(result.valid_end, 4135u);
  EXPECT_EQ(utf8_char_count(make_utf8_string(text.c_str())), oracle::walk(text.c_str()).size());
}

TEST(Conformance, VectorsFromPublicSuites) {
  std::istringstream rows(read_data("vectors.tsv"));
  std::string row;
  size_t checked = 0;
  while (std::getline(rows, row)) {
    if (row.empty() || row[0] == '#') continue;
    std::vector<std::string> field;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) field.push_back(cell);
    // Stops the test before field[6] is read from a short row.
    ASSERT_GE(field.size(), 7u) << row;
    SCOPED_TRACE(field[0] + " " + field[1] + ": " + field[2]);
    const heap_text text(hex_bytes(field[2]));
    const bool valid = field[3] == "1";
    const utf8_validation result = validate_utf8(text.c_str());
    EXPECT_EQ(result.valid, valid);
    if (!valid) {
      EXPECT_EQ(result.valid_end, std::stoul(field[4]));
    }
    owned_utf8_string repaired = make_utf8_string_lossy(text.c_str());
    // Each replacement turns one byte into three.
    EXPECT_EQ((repaired.byte_len - strlen(text.c_str())) / 2, std::stoul(field[6]));
    free_owned_utf8_string(&repaired);
    ++checked;
  }
  EXPECT_EQ(checked, 160u);
}

}  // namespace
