// Configuration files: the readers, the writers and the file errors, on
// real files in a scratch directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "child.hpp"
#include "config/choice_state.hpp"
#include "config/config.hpp"
#include "harness.hpp"
#include "screens/config_files.hpp"
#include "services/file_readers.hpp"

namespace quillon {
namespace {

using test::Harness;

// Feeds a reader from memory. Byte 26 counts as the end of the input even with more bytes behind
// it, and it is never consumed, so each later Peek or Get meets it again.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string s) : s_(std::move(s)) {}
  int Peek() override {
    if (i_ >= s_.size() || s_[i_] == 26) return -1;
    // Without the cast a byte of 0x80 or above could come out negative, and 0xFF would look like
    // the -1 that means the end.
    return static_cast<unsigned char>(s_[i_]);
  }
  int Get() override {
    const int c = Peek();
    if (c >= 0) ++i_;
    return c;
  }
  // What is left shows how far a reader went: after the item "ab" from "ab", 26, "cd", the rest
  // still starts with the 26.
  std::string rest() const { return s_.substr(i_); }

 private:
  std::string s_;
  std::size_t i_ = 0;
};

// Returns 0 when f raises nothing. An exception other than RuntimeError passes through and fails
// the test.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// The rest column matters as much as the value, because the next read starts there. An item loses
// its leading blanks but keeps trailing ones unless it was quoted, and a comma ends it: "A,B"
// gives "A" and leaves "B". A line keeps blanks, quotes and commas. A carriage return ends either,
// and a line feed right after it is consumed too; a line feed alone does not end an item, so "a,
// tab, b, LF, c" reads as "abc". Text that is no number reads as 0.
TEST(Readers, ItemLineAndNumber) {
  struct Case {
    const char* input;
    char kind;  // i item, l line, n number
    const char* value;
    const char* rest;
  } cases[] = {
      {"  QUILLON 5\r\nabc", 'i', "QUILLON 5", "abc"},
      {"QUILLON 5 \r\n", 'i', "QUILLON 5 ", ""},
      {"A,B\r\n", 'i', "A", "B\r\n"},
      {"\"A,B\"  ,x", 'i', "A,B", "x"},
      {"\"Q\" \t\n\r\nz", 'i', "Q", "z"},
      {"a\tb\nc\r\n", 'i', "abc", ""},
      {"ab\x1a"
       "cd",
       'i', "ab",
       "\x1a"
       "cd"},
      {"\r\nnext", 'i', "", "next"},
      {" a, \"q\"\t\r\nz", 'l', " a, \"q\"\t", "z"},
      {"\r\n", 'l', "", ""},
      {"tail", 'l', "tail", ""},
      {"x\ry", 'l', "x", "y"},
      {" 1 \r\n 2 \r\n", 'n', "1", " 2 \r\n"},
      {"1.0\r\n", 'n', "1", ""},
      {"+1\r\n", 'n', "1", ""},
      {"abc\r\n", 'n', "0", ""},
      {"7,8", 'n', "7", "8"},
      {"-2   \r\n", 'n', "-2", ""},
  };
  for (const Case& c : cases) {
    StringSource in(c.input);
    std::string got;
    if (c.kind == 'i') got = ReadItemFrom(in);
    if (c.kind == 'l') got = ReadLineFrom(in);
    if (c.kind == 'n') got = std::to_string(static_cast<int>(ReadNumberFrom(in)));
    EXPECT_EQ(got, c.value) << c.kind << " \"" << c.input << '"';
    EXPECT_EQ(in.rest(), c.rest) << c.kind << " \"" << c.input << '"';
  }
}

// An empty line is a value, but no bytes before the end is error 62. Each reader gets its own
// source, so none depends on what another consumed.
TEST(Readers, NothingLeftIsInputPastEndAndEndlessLinesOverflow) {
  for (const char* s : {"", "\x1a",
                        "\x1a"
                        "abc"}) {
    StringSource a(s), b(s), c(s);
    EXPECT_EQ(ErrorOf([&] { ReadItemFrom(a); }), 62);
    EXPECT_EQ(ErrorOf([&] { ReadLineFrom(b); }), 62);
    EXPECT_EQ(ErrorOf([&] { ReadNumberFrom(c); }), 62);
  }
  // Two mebibytes with no carriage return: the reader must give up with error 6 instead of
  // collecting without bound.
  StringSource endless(std::string(2 * 1024 * 1024, 'x'));
  EXPECT_EQ(ErrorOf([&] { ReadLineFrom(endless); }), 6);
}

constexpr char kFloppy[] = "QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n";

// The fields are filled one by one in file order, so a failing load keeps what it had already
// read: with the end mark after " 1 ", the monitor code is 1, the printer code stays 0 and the
// error is 62. Codes outside the 16-bit range, such as 40000 or -32769, raise error 6 and leave
// their field at 0.
TEST(ConfigFiles, LoadHandEditedFiles) {
  struct Case {
    std::string file;
    std::string label, carried;
    int monitor, printer, error;
  } cases[] = {
      {kFloppy, "QUILLON 5", "abc", 1, 2, 0},
      {"  QUILLON 5\r\n a,\"b\"\t\r\n1.0\r\n+1\r\n", "QUILLON 5", " a,\"b\"\t", 1, 1, 0},
      {"QUILLON\r\n\r\nabc\r\n-1\r\n", "QUILLON", "", 0, -1, 0},
      {"A,B\r\nC\r\n 1 \r\n 2 \r\n", "A", "B", 0, 1, 0},  // each field from the line before
      {"QUILLON 5\r\nabc\r\n", "QUILLON 5", "abc", 0, 0, 62},
      {"", "", "", 0, 0, 62},
      {"QUILLON 5\r\nabc\r\n 1 \r\n\x1a", "QUILLON 5", "abc", 1, 0, 62},
      {"QUILLON 5\nabc\n 1 \n 2 \n", "QUILLON 5abc 1  2 ", "", 0, 0, 62},  // LF only
      {std::string("QUI\0LON\r\nx\r\n1\r\n1\r\n", 19), std::string("QUI\0LON", 7), "x", 1, 1, 0},
      {"Q\r\nx\r\n 40000 \r\n 0 \r\n", "Q", "x", 0, 0, 6},
      {"Q\r\nx\r\n 1 \r\n -32769 \r\n", "Q", "x", 1, 0, 6},
  };
  for (const Case& c : cases) {
    Harness h;
    h.dir.Write("DISK.INF", c.file);
    EXPECT_EQ(ErrorOf([&] { LoadConfig(h.p); }), c.error) << c.file;
    h.rt.CloseQuietly(2);
    EXPECT_EQ(h.p.config.DiskLabel, c.label) << c.file;
    EXPECT_EQ(h.p.config.CarriedLine, c.carried) << c.file;
    EXPECT_EQ(h.p.config.MonitorCode, c.monitor) << c.file;
    EXPECT_EQ(h.p.config.PrinterCode, c.printer) << c.file;
    EXPECT_EQ(h.dir.Read("DISK.INF"), c.file) << "reading changed the file";
  }
}

// The label "QUILLON 5" makes a save write a second file, HARDDISK.INF, with the same carried line
// and codes but the label "QUILLON".
TEST(ConfigFiles, SaveRewritesBothFilesOfTheFloppyEdition) {
  Harness h;
  h.dir.Write("DISK.INF", kFloppy);
  LoadConfig(h.p);
  h.p.config.MonitorCode = 0;
  SaveConfig(h.p);
  EXPECT_EQ(h.dir.Read("DISK.INF"), "QUILLON 5\r\nabc\r\n 0 \r\n 2 \r\n");
  EXPECT_EQ(h.dir.Read("HARDDISK.INF"), "QUILLON\r\nabc\r\n 0 \r\n 2 \r\n");
  // Written and read back: the same values and the same bytes.
  LoadConfig(h.p);
  EXPECT_EQ(h.p.config.MonitorCode, 0);
  EXPECT_EQ(h.p.config.PrinterCode, 2);
  const std::string before = h.dir.Read("DISK.INF");
  // This writes straight from memory, so equal bytes show that loading lost nothing the file
  // format holds.
  WriteConfigFiles(h.p);
  EXPECT_EQ(h.dir.Read("DISK.INF"), before);
}

// The comparison is on the label as read, with case and trailing blanks counting. Leading blanks
// are gone by then, which is why the indented label further down still matches.
TEST(ConfigFiles, OnlyTheExactFloppyLabelWritesHardDiskInf) {
  for (const char* label : {"QUILLON", "quillon 5", "QUILLON 5 "}) {
    Harness h;
    h.dir.Write("DISK.INF", std::string(label) + "\r\nabc\r\n 1 \r\n 2 \r\n");
    LoadConfig(h.p);
    SaveConfig(h.p);
    EXPECT_FALSE(h.dir.Exists("HARDDISK.INF")) << label;
    EXPECT_EQ(h.dir.Read("DISK.INF"), std::string(label) + "\r\nabc\r\n 1 \r\n 2 \r\n");
  }
  Harness h;
  h.dir.Write("DISK.INF", std::string("   QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n"));
  LoadConfig(h.p);
  SaveConfig(h.p);
  EXPECT_EQ(h.dir.Read("DISK.INF"), kFloppy);  // leading blanks are not written back
  EXPECT_TRUE(h.dir.Exists("HARDDISK.INF"));
}

// A save takes the label and the carried line from the disk but the codes from memory. The edited
// file's 9 and 9 are therefore replaced by the loaded 1 and the new 1, and its label "QUILLON"
// decides that HARDDISK.INF is not written.
TEST(ConfigFiles, SaveReReadsLabelAndCarriedLineButKeepsTheCodes) {
  Harness h;
  h.dir.Write("DISK.INF", kFloppy);
  LoadConfig(h.p);
  h.dir.Write("DISK.INF", "QUILLON\r\nchanged, by hand\r\n 9 \r\n 9 \r\n");
  h.p.config.PrinterCode = 1;
  SaveConfig(h.p);
  EXPECT_EQ(h.dir.Read("DISK.INF"), "QUILLON\r\nchanged, by hand\r\n 1 \r\n 1 \r\n");
  EXPECT_FALSE(h.dir.Exists("HARDDISK.INF"));
}

// The re-read comes before any writing, so a missing DISK.INF stops the save with error 53 and no
// file is created.
TEST(ConfigFiles, SaveWithoutDiskInfWritesNothing) {
  Harness h;
  h.p.config.MonitorCode = 1;
  EXPECT_EQ(ErrorOf([&] { SaveConfig(h.p); }), 53);
  EXPECT_EQ(h.p.config.MonitorCode, 1);
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.path()));
}

// A missing file (53) is told apart from a missing folder (76), for reading and for writing alike.
// Mode 'R' gives 54, and reading from a number that is not open gives 52.
TEST(FileErrors, MissingFileAndMissingDirectory) {
  Harness h;
  EXPECT_EQ(ErrorOf([&] { h.rt.Open("DISK.INF", 'I', 2, 128); }), 53);
  EXPECT_EQ(ErrorOf([&] { h.rt.Open("nodir/DISK.INF", 'I', 2, 128); }), 76);
  EXPECT_EQ(ErrorOf([&] { h.rt.Open("nodir/DISK.INF", 'O', 2, 128); }), 76);
  EXPECT_EQ(ErrorOf([&] { h.rt.Open("x", 'R', 2, 128); }), 54);
  EXPECT_EQ(ErrorOf([&] { h.rt.ReadItem(3); }), 52);
  EXPECT_NO_THROW(h.rt.Close(3));  // closing what is not open is no error
}

// The system reports a relative name in a removed directory just as it reports a missing file, yet
// the result has to be 76 and not 53.
TEST(FileErrors, RemovedCurrentDirectoryIsPathNotFound) {
  Harness h;
  std::filesystem::create_directory(h.dir.path() / "gone");
  std::filesystem::current_path(h.dir.path() / "gone");
  std::filesystem::remove(h.dir.path() / "gone");
  EXPECT_EQ(ErrorOf([&] { LoadConfig(h.p); }), 76);
  EXPECT_EQ(ErrorOf([&] { WriteConfigFiles(h.p); }), 76);
}

TEST(FileErrors, TooManyOpenFiles) {
  Harness h;
  h.dir.Write("DISK.INF", kFloppy);
  // Raise one error first: the sanitizer runtime looks up the exception's
  // type on first use and needs a descriptor for that.
  EXPECT_EQ(ErrorOf([&] { h.rt.Open("missing", 'I', 2, 128); }), 53);
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  // Use up every descriptor under a lowered limit.
  rlimit low = old;
  // Only the soft limit goes down, so it can be raised again afterwards; 64 also keeps the dup
  // loop short.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  for (int fd; (fd = dup(0)) >= 0;) fds.push_back(fd);
  const int load = ErrorOf([&] { LoadConfig(h.p); });
  const int save = ErrorOf([&] { WriteConfigFiles(h.p); });
  // The descriptors go back before the checks, since reading DISK.INF below needs one itself. That
  // is why both results are kept in variables first.
  for (int fd : fds) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(load, 67);
  EXPECT_EQ(save, 67);
  EXPECT_EQ(h.dir.Read("DISK.INF"), kFloppy);
}

// Runs f as an unprivileged user in a child process; returns its exit code.
int AsNobody(const std::function<int()>& f) {
  const test::ExitStatus status = test::RunInChild([&] {
    // The group goes first: once the user id is no longer root, the process may not change its
    // group. A run that did not start as root keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 200;
    return f();
  });
  // 200 and 255 stand for a failed switch of user and an abnormal end, apart from the error
  // numbers the tests expect.
  return status.exited ? status.code : 255;
}

// Root passes over permission bits, so the save has to run as another user. The folder is open to
// everyone, which leaves the file's own mode as the reason for error 75: a rename alone would have
// replaced the file despite it.
TEST(FileErrors, ReadOnlyFileIsAccessDeniedAndKept) {
  Harness h;
  h.dir.Write("DISK.INF", kFloppy);
  chmod("DISK.INF", 0444);
  chmod(h.dir.path().c_str(), 0777);
  // The changes to h stay in the child process; the parent sees only the exit code and the files.
  const int e = AsNobody([&] {
    LoadConfig(h.p);
    h.p.config.MonitorCode = 0;
    return ErrorOf([&] { SaveConfig(h.p); });
  });
  EXPECT_EQ(e, 75);
  EXPECT_EQ(h.dir.Read("DISK.INF"), kFloppy);
  EXPECT_FALSE(h.dir.Exists("HARDDISK.INF"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.path()), {}), 1)
      << "a temporary file was left behind";
}

TEST(FileWrites, ReplaceKeepsModeFollowsLinksAndWritesSharedFilesInPlace) {
  Harness h;
  h.dir.Write("real.inf", kFloppy);
  chmod("real.inf", 0640);
  std::filesystem::create_symlink("real.inf", "DISK.INF");
  LoadConfig(h.p);
  h.p.config.MonitorCode = 0;
  // With this label no HARDDISK.INF is written, so the count of two names at the end can reveal a
  // leftover temporary file.
  h.p.config.DiskLabel = "QUILLON";
  WriteConfigFiles(h.p);
  EXPECT_TRUE(std::filesystem::is_symlink("DISK.INF"));
  EXPECT_EQ(h.dir.Read("real.inf"), "QUILLON\r\nabc\r\n 0 \r\n 2 \r\n");
  struct stat st {};
  stat("real.inf", &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::filesystem::remove("DISK.INF");
  // Renaming a new file over DISK.INF would part it from real.inf, which would keep the old
  // printer code 2. Reading 1 through real.inf shows that the shared file itself was written.
  std::filesystem::create_hard_link("real.inf", "DISK.INF");
  h.p.config.PrinterCode = 1;
  WriteConfigFiles(h.p);
  EXPECT_EQ(h.dir.Read("real.inf"), "QUILLON\r\nabc\r\n 0 \r\n 1 \r\n");  // the other link sees it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.path()), {}), 2);
}

// Close is what puts new content in place; CloseQuietly gives it up, so the old bytes survive an
// output that was opened and partly written.
TEST(FileWrites, CloseQuietlyDropsTheNewContentAndTheTemporaryFile) {
  Harness h;
  h.dir.Write("DISK.INF", kFloppy);
  h.rt.Open("DISK.INF", 'O', 2, 128);
  h.rt.WriteText(2, "half");
  h.rt.CloseQuietly(2);
  EXPECT_EQ(h.dir.Read("DISK.INF"), kFloppy);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.path()), {}), 1);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

TEST(FileWrites, ASizeLimitIsDiskFullAndWrittenBytesAreNotWrittenTwice) {
  Harness h;
  // The limit and the ignored signal apply to a whole process, so a child takes them. Without the
  // ignore, SIGXFSZ would end it at the limit instead of letting the write fail.
  const test::ExitStatus status = test::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    int error = 0;
    h.rt.Open("out.txt", 'O', 2, 128);
    try {
      h.rt.WriteText(2, std::string(300, 'a'));  // 100 bytes go, then the limit
    } catch (const RuntimeError& e) {
      error = e.number();
    }
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The 200 bytes that did not fit are still held and go out here. Sending all 300 again would
    // make the file 400 bytes long.
    h.rt.Close(2);  // the rest goes now
    return error == 61 ? 0 : 1;
  });
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(h.dir.Read("out.txt"), std::string(300, 'a'));
}

}  // namespace
}  // namespace quillon
