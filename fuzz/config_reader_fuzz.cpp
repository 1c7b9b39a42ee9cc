// The readers of DISK.INF (an item, a whole line, a number) over any bytes.
//
// The first byte chooses the order of the reads (two bits a read); the rest
// is the file. Reading goes on until the input is used up (error 62) or an
// item is too long (error 6). Checked: each read consumes input or fails, no
// other error arises, and what the readers return keeps their rules.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "pc/dos_files.hpp"
#include "pc/error.hpp"
#include "services/file_readers.hpp"

namespace {

// The bytes of a file as the files service hands them out: code 26 ends it.
class Bytes final : public quillon::ByteSource {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Peek() override {
    if (pos_ >= size_ || data_[pos_] == 26) return -1;
    return data_[pos_];
  }
  int Get() override {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  std::size_t pos() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool Has(const std::string& s, const char* chars) {
  return s.find_first_of(chars) != s.npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned order = data[0];
  Bytes in(data + 1, size - 1);
  for (int n = 0;; ++n) {
    const std::size_t before = in.pos();
    const int first = in.Peek();
    try {
      switch ((order >> (2 * (n % 4))) & 3) {
        case 0:
        case 3: {
          const std::string item = quillon::ReadItemFrom(in);
          FUZZ_CHECK(item.size() <= quillon::pc::DosFiles::kMaxRead);
          // Outside quotes an item ends at a comma or CR and drops tabs and
          // line feeds.
          if (first != '"' && first != ' ') FUZZ_CHECK(!Has(item, ",\r\t\n"));
          break;
        }
        case 1: {
          const std::string line = quillon::ReadLineFrom(in);
          FUZZ_CHECK(line.size() <= quillon::pc::DosFiles::kMaxRead);
          FUZZ_CHECK(!Has(line, "\r\x1a"));
          break;
        }
        case 2: {
          const double v = quillon::ReadNumberFrom(in);
          FUZZ_CHECK(!std::isnan(v));
          break;
        }
      }
    } catch (const quillon::pc::RuntimeError& e) {
      FUZZ_CHECK(e.number() == 62 || e.number() == 6);
      FUZZ_CHECK(e.number() != 62 || first < 0);  // input past end only at the end
      return 0;
    }
    FUZZ_CHECK(in.pos() > before);  // every read that succeeds consumes input
  }
}
