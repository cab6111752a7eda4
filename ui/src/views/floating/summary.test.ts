import { describe, expect, it } from "vitest";
import { containsLink, countText, previewLine } from "./summary";

describe("previewLine", () => {
  it.each([
    ["exactly 100 characters", "a".repeat(100), `“${"a".repeat(100)}”`],
    ["101 characters", "a".repeat(101), `“${"a".repeat(100)}...”`],
    // Cut by UTF-16 units: the emoji's two units count as two characters.
    ["an emoji across the cut", `${"a".repeat(99)}😀b`, `“${"a".repeat(99)}\uD83D...”`],
  ])("quotes %s", (_name, text, line) => {
    expect(previewLine(text)).toBe(line);
  });
});

describe("countText", () => {
  it.each([
    ["one word", "word", { words: 1, chars: 4, lines: 1 }],
    ["runs of white space", "one  two\n\nthree", { words: 3, chars: 15, lines: 3 }],
    ["an emoji as two units", "hi 😀", { words: 2, chars: 5, lines: 1 }],
    ["a trailing line feed inside", "a\n b", { words: 2, chars: 4, lines: 2 }],
  ])("counts %s", (_name, text, counts) => {
    expect(countText(text)).toEqual(counts);
  });
});

describe("containsLink", () => {
  it.each([
    ["see https://a.io", true],
    ["HTTP://A.IO", false],
    ["http://x", true],
    ["https:// alone", false],
    ["example.com", false],
  ])("%j → %s", (text, expected) => {
    expect(containsLink(text)).toBe(expected);
  });
});
