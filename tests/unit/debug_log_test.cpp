// The debug log: line format, header, silence on failure, whole lines under concurrency.

#include <regex>
#include <thread>

#include "build_config.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::TestApp;

TEST(DebugLog, FirstLineCreatesTheFoldersAndNoHeader) {
  TestApp t;
  t.log.write("do_paste: START");
  const std::string content = read_file(t.log_file());
  // The match covers the whole file, so a header or a second line would fail it.
  ASSERT_TRUE(std::regex_match(content, std::regex(R"(\[[0-9]+\] do_paste: START\n)"))) << content;
}

TEST(DebugLog, TimestampFormat) {
  using namespace std::chrono;
  // Times are cut to whole seconds, so 1999 ms gives 1, and negative ones become 0.
  EXPECT_EQ(DebugLog::timestamp(system_clock::time_point(seconds(1700000000))), "1700000000");
  EXPECT_EQ(DebugLog::timestamp(system_clock::time_point(seconds(-5))), "0") << "before 1970";
  EXPECT_EQ(DebugLog::timestamp(system_clock::time_point(milliseconds(1999))), "1");
}

// A value with a line break (a window title, say) cannot forge a line of its own.
TEST(DebugLog, ControlCharactersAreEscaped) {
  TestApp t;
  // This log writes to the same file as t.log but with a fixed clock, so each line starts with
  // [42] and the content can be compared exactly.
  DebugLog log(t.paths, t.files,
               [] { return std::chrono::system_clock::time_point(std::chrono::seconds(42)); });
  log.write("do_paste: target='Notes\n[1700000000] HOTKEY FIRED'");
  // The length is given because the text holds a zero byte, where a C string would end: a, CR,
  // tab, b, 01, 7f, 00 and c make 8. The bytes of characters outside ASCII are written as they
  // are.
  log.write(std::string("a\r\tb\x01\x7f\0c", 8) + " ünïcode");
  log.write("");
  EXPECT_EQ(read_file(t.log_file()),
            "[42] do_paste: target='Notes\\n[1700000000] HOTKEY FIRED'\n"
            "[42] a\\r\\tb\\x01\\x7f\\x00c ünïcode\n"
            "[42] \n");
}

TEST(DebugLog, FullFileBecomesThePreviousOne) {
  TestApp t;
  DebugLog log(
      t.paths, t.files, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(7)); },
      /*max_bytes=*/40);
  for (int i = 0; i < 5; ++i) log.write("line " + std::to_string(i) + " of ten bytes");  // 24 bytes each
  const std::filesystem::path previous = t.log_file().string() + ".1";
  EXPECT_EQ(read_file(previous), "[7] line 2 of ten bytes\n[7] line 3 of ten bytes\n");
  EXPECT_EQ(read_file(t.log_file()), "[7] line 4 of ten bytes\n");
}

TEST(DebugLog, OpenLogFileWritesTheHeaderOnlyOnce) {
  TestApp t;
  const std::string path = t.call("open_log_file");
  EXPECT_EQ(path, t.log_file().string());
  const std::string header = read_file(t.log_file());
  EXPECT_TRUE(
      std::regex_match(header, std::regex("Wordloom Debug Log\n==================\nVersion: 1\\.3\\.5\n"
                                          "Timestamp: [0-9]+\n\nThis file is created on first open\\.\n"
                                          "Detailed logs will be appended here as you use the app\\.\n")))
      << header;
  // Stops the test when nothing was opened, since the next check reads the first element.
  ASSERT_EQ(t.opener.paths.size(), 1u);
  EXPECT_EQ(t.opener.paths[0], t.log_file());

  t.log.write("line");
  const std::string before = read_file(t.log_file());
  EXPECT_EQ(t.call("open_log_file"), path);
  EXPECT_EQ(read_file(t.log_file()), before) << "an existing file is only opened";
}

TEST(DebugLog, LogStartedByALineNeverGetsAHeader) {
  TestApp t;
  // The header goes only into a file that open_log_file creates itself, and this line has already
  // created it.
  t.log.write("first");
  t.call("open_log_file");
  EXPECT_EQ(read_file(t.log_file()).find("Wordloom Debug Log"), std::string::npos);
}

TEST(DebugLog, UnresolvableFolderGivesEmptyPathsAndWritesNothing) {
  TestApp t;
  t.paths.unresolvable = true;
  t.log.write("lost");
  // Both commands answer with an empty string and not with a rejection, so a caller has to look
  // for it. The opener is not called with an empty path either.
  EXPECT_EQ(t.call("get_log_file_path"), "");
  EXPECT_EQ(t.call("open_log_file"), "");
  EXPECT_TRUE(t.opener.paths.empty());
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "state"));
}

TEST(DebugLog, GetLogFilePathCreatesNothing) {
  TestApp t;
  EXPECT_EQ(t.call("get_log_file_path"), t.log_file().string());
  EXPECT_FALSE(std::filesystem::exists(t.log_file()));
}

TEST(DebugLog, UnwritableFileIsSilent) {
  TestApp t;
  std::filesystem::create_directories(t.log_file());  // a folder where the file should be
  t.log.write("dropped");                             // must not throw or crash
  SUCCEED();
}

TEST(DebugLog, ConcurrentWritersNeverInterleaveInsideALine) {
  TestApp t;
  // The 1600 lines come to about 1.6 MB. The count at the end reads only the current file, so it
  // relies on the default size limit being larger than that.
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n)
    threads.emplace_back([&t, n] {
      // Each thread has a letter and a length of its own, so a mixed line can be recognised.
      const std::string body(1000 + n, static_cast<char>('a' + n));
      for (int i = 0; i < kLines; ++i) t.log.write(body);
    });
  for (auto& th : threads) th.join();
  std::istringstream lines(read_file(t.log_file()));
  std::string line;
  int count = 0;
  // The back reference wants one letter repeated up to the line end, so a byte from another thread
  // or a second timestamp breaks the match. Lines that are lost altogether show in the count.
  const std::regex whole(R"(\[[0-9]+\] ([a-h])\1*)");
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_TRUE(std::regex_match(line, whole)) << "torn line of length " << line.size();
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace wordloom
