// The Win32 clipboard against other programs: text both ways, "HTML Format" with its offsets as
// a reader finds them, snapshots that bring every kept format back, a clipboard another program
// keeps open.

#include <gmock/gmock.h>

#include <regex>

#include "win32_test_support.h"

namespace wordloom {
namespace {

using ::testing::ElementsAre;
using testing::kBinaryData;
using testing::kBinaryFormat;
using testing::kBinaryFormatName;
using ::testing::Pair;
using testing::put_on_clipboard;
using testing::read_elsewhere;
using testing::unicode_text_bytes;

// The clipboard belongs to the whole desktop session and outlives each test, so a fresh fixture
// does not mean a fresh clipboard: every test first puts its own contents there.
class Win32Clipboard : public ::testing::Test {
 protected:
  testing::TempDir dir;
  windows::Win32Clipboard clipboard;
};

TEST_F(Win32Clipboard, TextRoundTripsAndOtherProgramsReadIt) {
  // The empty text must read back as an empty string, not as nullopt, which stands for "no text".
  // U+1D11E needs two UTF-16 units and four UTF-8 bytes, so it shows whether surrogate pairs
  // survive both conversions.
  for (const std::string text :
       {"", "plain", "gr\u00fc\u00df \u20ac \u65e5\u672c \U0001D11E", "two\r\nlines"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(clipboard.write_text(text));
    EXPECT_EQ(clipboard.read_text(), text);
    EXPECT_EQ(read_elsewhere(dir, "CF_UNICODETEXT"), text);
  }
}

TEST_F(Win32Clipboard, ReadsTheTextOtherProgramsOffer) {
  struct Case {
    const char* what;
    UINT format;
    std::string bytes;
    std::optional<std::string> text;
  };
  // The ANSI case passes a length of 6 because a string built from the bare literal would stop at
  // the zero and lose the terminator; the text read back has five characters without it. With only
  // a binary format present, the read gives nullopt rather than an empty string.
  const Case cases[] = {
      {"UTF-16", CF_UNICODETEXT, unicode_text_bytes("caf\u00e9 \U0001D11E"), "caf\u00e9 \U0001D11E"},
      {"ANSI text, converted by the system", CF_TEXT, std::string("plain\0", 6), "plain"},
      {"no text at all", kBinaryFormat, kBinaryData, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(put_on_clipboard({{c.format, c.bytes}}));
    EXPECT_EQ(clipboard.read_text(), c.text);
  }
}

// The numbers of an "HTML Format" header.
std::map<std::string, std::size_t> html_offsets(const std::string& payload) {
  std::map<std::string, std::size_t> offsets;
  static const std::regex field("(StartHTML|EndHTML|StartFragment|EndFragment):([0-9]+)\r\n");
  // Fields are stored by name, so one missing from the header leaves the map smaller than four
  // entries. std::stoul reads decimal, so zero-padded numbers come out right.
  for (std::sregex_iterator it(payload.begin(), payload.end(), field), end; it != end; ++it)
    offsets[(*it)[1]] = std::stoul((*it)[2]);
  return offsets;
}

TEST_F(Win32Clipboard, HtmlIsOfferedWithItsOffsetsAndPlainText) {
  struct Case {
    const char* what;
    std::string html;
    std::string fragment;
  };
  const Case cases[] = {
      {"a fragment", "<b>bold</b> and caf\u00e9", "<b>bold</b> and caf\u00e9"},
      {"a whole document: its body is the fragment",
       "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\nline \u2014 \u00e9<br>\nline "
       "2\n</body>\n</html>",
       "\nline \u2014 \u00e9<br>\nline 2\n"},
      {"tags in capitals, a body with attributes", "<HTML><BODY class=\"x\">Hi \u2713</BODY></HTML>",
       "Hi \u2713"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(clipboard.write_html(c.html, "plain \u2713"));
    const auto payload = read_elsewhere(dir, "HTML Format");
    ASSERT_TRUE(payload);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(payload->rfind("Version:0.9\r\n", 0), 0u) << *payload;
    auto offsets = html_offsets(*payload);
    // Checked before the lookups below, since operator[] would quietly add a missing field with
    // offset 0.
    ASSERT_EQ(offsets.size(), 4u) << *payload;
    EXPECT_EQ(offsets["EndHTML"], payload->size()) << "offsets count bytes of UTF-8";
    EXPECT_EQ(payload->substr(offsets["StartFragment"], offsets["EndFragment"] - offsets["StartFragment"]),
              c.fragment);
    const std::string document = payload->substr(offsets["StartHTML"]);
    EXPECT_NE(document.find("<!--StartFragment-->" + c.fragment + "<!--EndFragment-->"), std::string::npos)
        << document;
    EXPECT_EQ(read_elsewhere(dir, "CF_UNICODETEXT"), "plain \u2713");
  }
}

TEST_F(Win32Clipboard, SnapshotBringsEveryKeptFormatBack) {
  struct Case {
    const char* what;
    std::vector<std::pair<UINT, std::string>> formats;
    std::vector<std::string> kept;
  };
  // The kept names are listed in the order in which the snapshot yields them, not the order in
  // which they were put: the first case puts the binary data first but expects CF_UNICODETEXT
  // first.
  const Case cases[] = {
      {"binary data of a registered format beside text",
       {{kBinaryFormat, kBinaryData}, {CF_UNICODETEXT, unicode_text_bytes("beside \u00e9")}},
       {"CF_UNICODETEXT", kBinaryFormatName}},
      {"binary data alone", {{kBinaryFormat, kBinaryData}}, {kBinaryFormatName}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(put_on_clipboard(c.formats));
    const ClipboardSnapshot snapshot = clipboard.snapshot();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : snapshot) names.push_back(name);
    EXPECT_EQ(names, c.kept) << "the text forms the system derives are left out";

    // Replaces everything just captured, so what is found after the restore can only have come
    // from the snapshot.
    ASSERT_TRUE(clipboard.write_text("sentinel"));
    ASSERT_TRUE(clipboard.restore(snapshot));
    EXPECT_EQ(read_elsewhere(dir, kBinaryFormatName), kBinaryData) << "byte for byte";
    // In the binary-only case the sentinel text must be gone as well: a restore replaces the whole
    // clipboard and does not merely add the saved formats to it.
    const bool had_text = snapshot.count("CF_UNICODETEXT") > 0;
    EXPECT_EQ(read_elsewhere(dir, "CF_UNICODETEXT"),
              had_text ? std::optional<std::string>("beside \u00e9") : std::nullopt);
  }
}

TEST_F(Win32Clipboard, EmptyClipboardSnapshotsAndRestoresEmpty) {
  ASSERT_TRUE(put_on_clipboard({}));
  const ClipboardSnapshot snapshot = clipboard.snapshot();
  EXPECT_TRUE(snapshot.empty());

  ASSERT_TRUE(clipboard.write_text("sentinel"));
  // Restoring an empty snapshot is not a no-op: it has to clear the sentinel and still report
  // success.
  ASSERT_TRUE(clipboard.restore(snapshot));
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
}

TEST_F(Win32Clipboard, SnapshotLeavesOutWhatExceedsItsBudget) {
  // A single byte over the limit is enough to drop a format. The small text put after it is still
  // kept, so one oversized format neither ends the snapshot nor fails it.
  const std::string oversized(windows::kClipboardSnapshotLimit + 1, 'x');
  ASSERT_TRUE(put_on_clipboard({{kBinaryFormat, oversized}, {CF_UNICODETEXT, unicode_text_bytes("small")}}));
  const ClipboardSnapshot snapshot = clipboard.snapshot();
  EXPECT_THAT(snapshot, ElementsAre(Pair("CF_UNICODETEXT", unicode_text_bytes("small"))));
}

TEST_F(Win32Clipboard, TextLargerThanAReadMayTakeInIsRefused) {
  // Each 'x' takes two bytes in UTF-16, so half the limit in characters already fills the limit in
  // clipboard bytes, although the same text in UTF-8 would be only half that size.
  const std::string huge = unicode_text_bytes(std::string(windows::kClipboardSnapshotLimit / 2, 'x'));
  ASSERT_TRUE(put_on_clipboard({{CF_UNICODETEXT, huge}}));
  const auto text = clipboard.read_text();
  // The message is built only when the expectation fails, that is when there is a text, so it
  // never dereferences an empty optional.
  EXPECT_FALSE(text.has_value()) << text->size() << " bytes read";

  // A refused read must leave the clipboard usable: the next text of ordinary size is read as
  // usual.
  ASSERT_TRUE(put_on_clipboard({{CF_UNICODETEXT, unicode_text_bytes("small again")}}));
  EXPECT_EQ(clipboard.read_text(), "small again");
}

TEST_F(Win32Clipboard, AClipboardAnotherProgramKeepsOpenFailsWithoutHanging) {
  ASSERT_TRUE(clipboard.write_text("before"));
  testing::ClipboardHeldElsewhere holder;
  ASSERT_TRUE(holder.holding());

  // Each of the four operations has to return with its own sign of failure: false, nullopt, an
  // empty snapshot, false. An empty snapshot alone therefore does not tell a held clipboard from
  // an empty one.
  EXPECT_FALSE(clipboard.write_text("while held"));
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  EXPECT_TRUE(clipboard.snapshot().empty());
  EXPECT_FALSE(clipboard.restore({{"CF_UNICODETEXT", unicode_text_bytes("x")}}));

  holder.release();
  EXPECT_EQ(clipboard.read_text(), "before") << "nothing was changed meanwhile";
  EXPECT_TRUE(clipboard.write_text("after"));
  EXPECT_EQ(clipboard.read_text(), "after");
}

// The count a capture waits on: every change another program makes, none of Wordloom's own.
TEST_F(Win32Clipboard, CountsTheChangesOfOtherProgramsNotItsOwn) {
  const EventCount* changes = clipboard.changes_elsewhere();
  ASSERT_NE(changes, nullptr);
  const auto other_program_copies = [&](const std::string& text) {
    // The count is taken before the copy is made. Taken afterwards, it could already include the
    // change, and the wait would then run out although nothing was missed.
    const std::uint64_t before = changes->value();
    EXPECT_TRUE(put_on_clipboard({{CF_UNICODETEXT, unicode_text_bytes(text)}}));
    EXPECT_TRUE(changes->wait_past(before, std::chrono::seconds(10))) << "no change counted for " << text;
  };

  other_program_copies("first copy");
  other_program_copies("second copy");
  const std::uint64_t counted = changes->value();

  ASSERT_TRUE(clipboard.write_text("own text"));
  ASSERT_TRUE(clipboard.write_html("<b>own</b>", "own"));
  const ClipboardSnapshot snapshot = clipboard.snapshot();
  ASSERT_TRUE(clipboard.restore(snapshot));
  // Clearing the clipboard is a change too, and must count as Wordloom's own like the writes
  // before it.
  ASSERT_TRUE(clipboard.restore({}));
  // A read runs on the clipboard's thread after the notices of the writes before it.
  clipboard.read_text();
  EXPECT_EQ(changes->value(), counted) << "Wordloom's own writes are not counted";

  other_program_copies("third copy");
  // Exactly one more: the copy is counted once, and no late notice of the writes above slips in
  // along with it.
  EXPECT_EQ(changes->value(), counted + 1);
}

TEST_F(Win32Clipboard, ContentsStayAfterWordloomsClipboardIsGone) {
  {
    // The inner scope destroys the writer before anything is read. Data merely promised to the
    // system, to be supplied on request, would be lost with its owner.
    windows::Win32Clipboard short_lived;
    ASSERT_TRUE(short_lived.write_html("<i>kept</i>", "kept"));
  }
  EXPECT_EQ(read_elsewhere(dir, "CF_UNICODETEXT"), "kept");
  EXPECT_EQ(clipboard.read_text(), "kept");
}

TEST_F(Win32Clipboard, UsableFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it; what is
    // captured by reference outlives the threads, which are joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::string text = "thread " + std::to_string(t) + " write " + std::to_string(i);
        if (!clipboard.write_text(text)) failures++;
        // Only the presence of some text is checked: another thread may have written between this
        // thread's write and its read, so the text need not be its own.
        if (!clipboard.read_text()) failures++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace wordloom
