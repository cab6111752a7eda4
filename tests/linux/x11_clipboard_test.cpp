// The X11 clipboard against another client (xclip): text forms, HTML with its plain text,
// large contents in both directions, snapshots that bring every format back; owners that
// misbehave (tests/fixtures/clipboard_peer.cpp), and the hand-over to a clipboard manager.

#include <random>

#include "linux/x11/x11_clipboard.h"
#include "x11_test_support.h"

namespace wordloom {
namespace {

using testing::shell;
using testing::xclip_get;
using testing::xclip_put;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Scheduling slack on a busy machine: a bound is checked as the limit plus this.
constexpr milliseconds kSlack{500};

// The cast drops fractions of a millisecond, so 1500.9 ms counts as 1500.
milliseconds elapsed_since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

using testing::ClipboardPeer;

class X11Clipboard : public ::testing::Test {
 protected:
  // The macro returns from SetUp when it skips, so without a display the clipboard stays null and
  // GoogleTest leaves out the test body.
  void SetUp() override {
    WORDLOOM_REQUIRE_DISPLAY();
    clipboard = x11::make_x11_clipboard();
  }
  // xclip_put places this path between single quotes in a shell command, so `name` must hold no
  // single quote.
  std::filesystem::path file_with(const std::string& name, const std::string& content) {
    auto path = dir.path() / name;
    testing::write_file(path, content);
    return path;
  }
  // The fixed seed makes every call yield the same sequence: a short result is the beginning of a
  // longer one. The bytes include zeros and are not valid UTF-8, so a transfer that stops at a
  // zero or converts text shows up.
  static std::string random_bytes(std::size_t size) {
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
  }

  testing::TempDir dir;
  std::unique_ptr<Clipboard> clipboard;
};

TEST_F(X11Clipboard, TextWrittenIsServedInEveryTextForm) {
  ASSERT_TRUE(clipboard->write_text("gr\u00fc\u00df \u20ac"));
  EXPECT_EQ(xclip_get("UTF8_STRING"), "gr\u00fc\u00df \u20ac");
  EXPECT_EQ(xclip_get("text/plain;charset=utf-8"), "gr\u00fc\u00df \u20ac");
  // The euro sign has no ISO 8859-1 code and becomes '?', so the ten UTF-8 bytes shrink to six.
  EXPECT_EQ(xclip_get("STRING"), "gr\xfc\xdf ?") << "ISO 8859-1 for old readers";
  EXPECT_EQ(clipboard->read_text(), "gr\u00fc\u00df \u20ac") << "its own contents, read back";
}

TEST_F(X11Clipboard, TextOfAnotherProgramIsRead) {
  xclip_put(file_with("in.txt", "from xclip \u00e9"));
  // Polled because xclip goes on in the background: a read made too early may still see the
  // previous contents.
  EXPECT_TRUE(testing::eventually([&] { return clipboard->read_text() == "from xclip \u00e9"; }));
  // The lone byte E9 is not valid UTF-8. The read has to turn these four bytes into five, with C3
  // A9 at the end.
  xclip_put(file_with("latin1.txt", "caf\xe9"), "STRING");
  EXPECT_TRUE(testing::eventually([&] { return clipboard->read_text() == "caf\u00e9"; }))
      << "STRING is ISO 8859-1";
}

TEST_F(X11Clipboard, HtmlComesWithItsPlainText) {
  ASSERT_TRUE(
      clipboard->write_html("<b>bold</b> and <a href=\"https://example.org\">link</a>", "bold and link"));
  const std::string targets = xclip_get("TARGETS");
  for (const char* target : {"TARGETS", "text/html", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"})
    EXPECT_NE(targets.find(target), std::string::npos) << target << " missing from " << targets;
  EXPECT_EQ(xclip_get("text/html"), "<b>bold</b> and <a href=\"https://example.org\">link</a>");
  EXPECT_EQ(xclip_get("UTF8_STRING"), "bold and link");
}

TEST_F(X11Clipboard, ReadsOfTheDataAreCountedNotTheFormatList) {
  ASSERT_TRUE(clipboard->write_text("pasted"));
  // Taken after the write and before any request, so both waits below compare with the same
  // starting count.
  const std::uint64_t before = clipboard->reads_served().value();
  xclip_get("TARGETS");
  // A program may list the formats without pasting, so that request must leave the count alone.
  EXPECT_FALSE(clipboard->wait_for_read_after(before, std::chrono::milliseconds(50))) << "no paste yet";
  EXPECT_EQ(xclip_get("UTF8_STRING"), "pasted");
  EXPECT_TRUE(clipboard->wait_for_read_after(before, std::chrono::seconds(2)));
}

TEST_F(X11Clipboard, EmptyPlainAlternativeIsStillOffered) {
  ASSERT_TRUE(clipboard->write_html("<i>x</i>", ""));
  EXPECT_EQ(xclip_get("text/html"), "<i>x</i>");
  EXPECT_NE(xclip_get("TARGETS").find("UTF8_STRING"), std::string::npos);
  // An empty string is a value here, unlike the nullopt that stands for a clipboard without text.
  EXPECT_EQ(clipboard->read_text(), "");
}

TEST_F(X11Clipboard, LargeContentsTravelInPiecesBothWays) {
  const std::string big = random_bytes(3 << 20);
  ASSERT_TRUE(clipboard->write_text(big));
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(xclip_get("UTF8_STRING") == big) << "served to xclip with INCR";

  // Both calls start from the same seed, so dropping five bytes shifts the sequence and keeps
  // `other` from beginning like `big`. It ends up 12 bytes longer: 17 added, 5 removed.
  const std::string other = random_bytes((3 << 20) + 17).substr(5);
  xclip_put(file_with("big.bin", other));
  std::optional<std::string> read;
  // Until xclip takes over, the read still returns `big`. The assignment inside the condition
  // keeps the last answer for the comparison below.
  EXPECT_TRUE(testing::eventually([&] { return (read = clipboard->read_text()) && *read != big; }));
  EXPECT_TRUE(read == other) << "read from xclip with INCR, " << (read ? read->size() : 0) << " bytes";
}

TEST_F(X11Clipboard, SnapshotBringsAnImageBack) {
  const std::string image = "\x89PNG\r\n\x1a\n" + random_bytes(600 << 10);
  xclip_put(file_with("image.png", image), "image/png");
  ClipboardSnapshot snapshot;
  ASSERT_TRUE(testing::eventually([&] { return (snapshot = clipboard->snapshot()).count("image/png"); }));
  EXPECT_FALSE(clipboard->read_text().has_value()) << "an image is no text";

  // Takes the clipboard away from xclip. Otherwise xclip would still be serving the image and the
  // checks below would pass without a working restore.
  ASSERT_TRUE(clipboard->write_text("something else"));
  ASSERT_TRUE(clipboard->restore(snapshot));
  EXPECT_TRUE(xclip_get("image/png") == image);
  EXPECT_EQ(xclip_get("TARGETS").find("UTF8_STRING"), std::string::npos) << "no text was added";
}

TEST_F(X11Clipboard, EmptySnapshotLeavesTheClipboardEmpty) {
  ASSERT_TRUE(clipboard->write_text("sentinel"));
  ASSERT_TRUE(clipboard->restore({}));
  // Stays 0 if the shell cannot be started, which fails the check below. xclip_get would not do
  // here: it returns an empty string for empty contents and for a failure alike.
  int status = 0;
  shell("timeout 5 xclip -selection clipboard -o >/dev/null 2>&1", &status);
  EXPECT_NE(status, 0) << "nothing to paste";
  EXPECT_EQ(clipboard->read_text(), std::nullopt);
}

TEST_F(X11Clipboard, ContentsStayUntilAnotherProgramTakesTheClipboard) {
  ASSERT_TRUE(clipboard->write_text("kept"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(xclip_get(), "kept");
  EXPECT_EQ(xclip_get(), "kept") << "served again and again";
  xclip_put(file_with("new.txt", "taken"));
  EXPECT_TRUE(testing::eventually([&] { return clipboard->read_text() == "taken"; }));
}

TEST_F(X11Clipboard, NewContentsOfTheSameOwnerAreReadAnew) {
  auto other_program = x11::make_x11_clipboard();  // one owner window that copies twice
  ASSERT_TRUE(other_program->write_text("first"));
  // This read gives the object a chance to remember "first"; without it the second read would
  // prove nothing about stale answers.
  EXPECT_EQ(clipboard->read_text(), "first");
  ASSERT_TRUE(other_program->write_text("second"));
  EXPECT_EQ(clipboard->read_text(), "second") << "no answer kept from before the owner copied again";
}

TEST_F(X11Clipboard, UsableFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::string text = "thread " + std::to_string(t) + " write " + std::to_string(i);
        if (!clipboard->write_text(text)) failures++;
        // Only the presence of text is checked: another thread may have written between this
        // thread's write and its read.
        if (!clipboard->read_text()) failures++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

// Every read is bounded by one time limit for the whole read, by the size an INCR owner
// announced and by the snapshot budget; a read that gives up leaves the clipboard usable at once.
TEST_F(X11Clipboard, MisbehavingOwnersAreGivenUpInTime) {
  // The mode also names the peer's ready file in the shared directory, so each mode may appear
  // only once; a repeated one would find the old file and count as ready too soon.
  const struct {
    const char* mode;
    const char* behaviour;
  } cases[] = {
      {"endless", "INCR pieces that never end"},
      {"oversize", "more INCR data than it announced"},
      {"silent", "no answer at all"},
  };
  for (const auto& owner : cases) {
    SCOPED_TRACE(owner.behaviour);
    ClipboardPeer peer(dir, owner.mode);
    ASSERT_TRUE(peer.ready());
    auto start = Clock::now();
    const auto text = clipboard->read_text();
    // The message is evaluated only on failure, when `text` does hold a value.
    EXPECT_FALSE(text.has_value()) << text->size() << " bytes read";
    EXPECT_LT(elapsed_since(start), x11::kClipboardReadTimeLimit + kSlack) << "text read";
    start = Clock::now();
    EXPECT_EQ(clipboard->snapshot().size(), 0u) << "formats kept";
    EXPECT_LT(elapsed_since(start), x11::kClipboardReadTimeLimit + kSlack) << "snapshot";

    // The misbehaving program keeps running (and sending) while another one takes the clipboard.
    const std::string next = std::string("after ") + owner.mode;
    xclip_put(file_with("next.txt", next));  // xclip takes the clipboard in the background
    EXPECT_TRUE(testing::eventually([&] {
      // Restarted on each attempt, so the bound below measures the successful read alone and not
      // the wait for xclip to take over.
      start = Clock::now();
      return clipboard->read_text() == next;
    })) << "the next owner is read";
    EXPECT_LT(elapsed_since(start), milliseconds(1000)) << "at once";
  }
}

TEST_F(X11Clipboard, ClipboardManagerKeepsTheContentsWhenWordloomEnds) {
  ClipboardPeer manager(dir, "manager");
  ASSERT_TRUE(manager.ready());
  ASSERT_TRUE(clipboard->write_text("still here \u00e9"));
  // saved() looks at the file once without waiting, so the hand-over must be complete when the
  // destructor returns.
  clipboard.reset();
  EXPECT_EQ(manager.saved(), "still here \u00e9");
  EXPECT_EQ(xclip_get(), "still here \u00e9") << "the manager now offers it";
}

// Without a manager that answers, ending costs nothing, or at most the hand-over's bound.
TEST_F(X11Clipboard, EndingWaitsOnlyForAManagerThatIsThere) {
  const struct {
    const char* manager;  // peer mode, or nothing
    milliseconds bound;
  } cases[] = {
      {nullptr, milliseconds(300)},
      {"deaf-manager", x11::kClipboardHandOverLimit + kSlack},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.manager ? test.manager : "no manager");
    // Optional because a peer starts its process on construction and cannot be copied; emplace
    // builds it in place, and the case without a manager starts none.
    std::optional<ClipboardPeer> manager;
    if (test.manager) {
      ASSERT_TRUE(manager.emplace(dir, test.manager).ready());
    }
    // Each case destroys its own clipboard, so the fixture's one cannot serve for both.
    auto owner = x11::make_x11_clipboard();
    ASSERT_TRUE(owner->write_text("goes away"));
    const auto start = Clock::now();
    owner.reset();
    EXPECT_LT(elapsed_since(start), test.bound);
  }
}

}  // namespace
}  // namespace wordloom
