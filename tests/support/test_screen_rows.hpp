// Expected screens for the text-mode tests: rows built up from the frame and
// the texts placed on them, compared with video memory row by row.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "harness.hpp"
#include "pc/cp437.hpp"
#include "program/main_flow.hpp"

namespace quillon::test {

// 25 rows of 80 code page 437 characters, rows from 1.
struct ExpectedScreen {
  std::array<std::string, 26> rows;

  ExpectedScreen() {
    for (auto& r : rows) r.assign(80, ' ');
  }
  void Put(int row, int col, std::string_view text) {
    rows[row].replace(col - 1, text.size(), text);
  }

  // The double-line outline on rows 1 to 23; with_title adds the title bar.
  static ExpectedScreen Frame(bool with_title, std::string_view title = "Quillon!") {
    ExpectedScreen s;
    const std::string line(78, '\xCD');
    s.rows[1] = "\xC9" + line + "\xBB";
    for (int r = 2; r <= 22; ++r) s.rows[r] = "\xBA" + std::string(78, ' ') + "\xBA";
    s.rows[23] = "\xC8" + line + "\xBC";
    if (with_title) {
      s.rows[3] = "\xCC" + line + "\xB9";
      s.Put(2, 40 - static_cast<int>(title.size()) / 2, title);
    }
    return s;
  }

  // Characters of rows first..last match the screen.
  void ExpectRows(const Harness& h, int first = 1, int last = 23) const {
    for (int r = first; r <= last; ++r) EXPECT_EQ(h.Row(r), rows[r]) << "row " << r;
  }
};

// A row of code page 437 characters as a screen written out by a snapshot
// event shows it (UTF-8).
inline std::string Utf8Row(std::string_view cp437) {
  std::string s;
  for (char c : cp437) s += pc::Utf8(pc::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return s;
}

// The rows of a screen written out by a snapshot event; [0] is the header
// line, [1] to [25] the rows, then the attributes.
inline std::vector<std::string> SnapshotRows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    rows.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return rows;
}

// Every cell of rows first..last has attribute attr, except those for which
// other(row, col) gives another value.
template <typename F>
void ExpectAttributes(const Harness& h, int first, int last, F&& other) {
  const auto hex = [](int a) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[(a >> 4) & 15], digits[a & 15], ' '};
  };
  for (int r = first; r <= last; ++r) {
    std::string want, got;
    for (int c = 1; c <= 80; ++c) {
      want += hex(other(r, c));
      got += hex(h.Attr(r, c));
    }
    EXPECT_EQ(got, want) << "attributes of row " << r;
  }
}

inline void ExpectAllAttributes(const Harness& h, int first, int last, std::uint8_t attr) {
  ExpectAttributes(h, first, last, [attr](int, int) { return attr; });
}

// Runs the program from its entry; its exit status, whether the end comes by
// return or by the end-of-program exception.
inline int RunMainFlow(Program& p) {
  try {
    return MainFlow(p);
  } catch (const ProgramEnd& e) {
    return e.status;
  }
}

}  // namespace quillon::test
