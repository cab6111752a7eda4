// What `wordloom run` writes to a terminal: control characters from outside shown, not obeyed.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/terminal_text.h"

namespace wordloom {
namespace {

// Writes `pieces` one after another through the escaping buffer, as a stream arrives.
std::string through_escaping(const std::vector<std::string>& pieces) {
  // Declared outside the inner block so that it is read only after the escaping is destroyed: a
  // lead byte held back for its second half, as in `end\xc2`, is written out by then.
  std::ostringstream target;
  {
    ControlEscaping escaping(target, true);
    for (const std::string& piece : pieces) target << piece << std::flush;
  }
  return target.str();
}

TEST(TerminalText, ControlCharactersAreShownNotObeyed) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string shown;
  };
  for (const Case& c : {
           // The literals are split after some hex escapes because the next digit would otherwise
           // be read as part of the escape.
           Case{"plain text, line feeds and tabs", {"one\ttwo\nthree"}, "one\ttwo\nthree"},
           Case{"window title (OSC 0)", {"\x1b]0;owned\x07"}, "\\x1b]0;owned\\x07"},
           Case{"clipboard write (OSC 52)", {"\x1b]52;c;aGk=\x1b\\"}, "\\x1b]52;c;aGk=\\x1b\\"},
           Case{"clear screen", {"\x1b[2J"}, "\\x1b[2J"},
           Case{"carriage return, backspace, DEL", {"a\rb\bc\x7f"}, "a\\x0db\\x08c\\x7f"},
           Case{"C1 CSI in UTF-8", {"x\xc2\x9b" "2J"}, "x\\u009b2J"},
           Case{"C1 split across pieces", {"x\xc2", "\x9d" "0;t"}, "x\\u009d0;t"},
           Case{"letters after \xc2 stay", {"\xc2\xa9 and \xc2", "\xae"}, "\xc2\xa9 and \xc2\xae"},
           Case{"a lead byte left at the end", {"end\xc2"}, "end\xc2"},
           Case{"other scripts", {"Grüße, 日本語 🙂"}, "Grüße, 日本語 🙂"},
       }) {
    EXPECT_EQ(through_escaping(c.pieces), c.shown) << c.name;
  }
}

TEST(TerminalText, WithoutATerminalTheBytesStayAsTheyAre) {
  std::ostringstream target;
  {
    // With false, even the escape and carriage return, which the cases above show as text, pass
    // unchanged.
    ControlEscaping escaping(target, false);
    target << "\x1b[2J\r\n";
  }
  EXPECT_EQ(target.str(), "\x1b[2J\r\n");
}

}  // namespace
}  // namespace wordloom
