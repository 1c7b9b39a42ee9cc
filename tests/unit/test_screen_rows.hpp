// Expected screens for the text-mode tests: rows built up from the frame and
// the texts placed on them, compared with video memory row by row.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "harness.hpp"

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

// Every cell of rows first..last has attribute attr, except those for which
// other(row, col) gives another value.
template <typename F>
void ExpectAttributes(const Harness& h, int first, int last, F&& other) {
  for (int r = first; r <= last; ++r) {
    std::vector<int> want, got;
    for (int c = 1; c <= 80; ++c) {
      want.push_back(other(r, c));
      got.push_back(h.Attr(r, c));
    }
    EXPECT_EQ(got, want) << "attributes of row " << r;
  }
}

inline void ExpectAllAttributes(const Harness& h, int first, int last, std::uint8_t attr) {
  ExpectAttributes(h, first, last, [attr](int, int) { return attr; });
}

}  // namespace quillon::test
