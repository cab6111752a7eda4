import { beforeEach, describe, expect, it, vi } from "vitest";
import { embedResultLinks } from "./embedLinks";

const document = (body: string) =>
  `<!DOCTYPE html>\n<html>\n<head><meta charset="UTF-8"></head>\n<body>\n${body}\n</body>\n</html>`;

describe("embedResultLinks", () => {
  beforeEach(() => {
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
  });

  it.each([
    "Just a plain answer.",
    "Check https://example.com/start for more.",
    "Too short: b.com",
    "",
  ])("leaves %j unchanged without HTML", (text) => {
    expect(embedResultLinks(text)).toEqual({ result: text });
  });

  it("builds the exact document for a colon reference with a path and a full stop", () => {
    expect(embedResultLinks("Read the guide: https://example.com/docs/start.")).toEqual({
      result: "Read the guide (https://example.com/docs/start)",
      html: document('<a href="https://example.com/docs/start">Read the guide</a>'),
    });
  });

  it.each([
    ["Docs: http://example.com/a", "Docs (http://example.com/a)"],
    ["Docs: www.example.com", "Docs (https://www.example.com)"],
    ["Docs: example.co.uk/path", "Docs (https://example.co.uk/path)"],
    // A host whose name starts with "http" still gets a scheme.
    ["Status: httpbin.org/get", "Status (https://httpbin.org/get)"],
    // A query after a bare domain is not part of the address.
    ["Site: example.com?ref=1", "Site (https://example.com)?ref=1"],
    // A mail address is linked up to the domain-shaped part before "@".
    ["Email: john.doe@example.com", "Email (https://john.doe)@example.com"],
    ["Pages: a-site.org, b-site.org", "Pages (https://a-site.org), b-site.org"],
    [
      "All of the very best resources for learning Rust: rust-lang.org",
      "very best resources for learning Rust (https://rust-lang.org)",
    ],
    ['"Rust: the book": docs.example.org/book', "Rust: the book (https://docs.example.org/book)"],
    ["Guide (www.example.com/a)", "Guide (https://www.example.com/a)"],
    [
      "Docs (example.com) and Docs (example.com)",
      "Docs (https://example.com) and Docs (https://example.com)",
    ],
    [
      "Docs: example.com, again Docs: example.com",
      "Docs (https://example.com), again Docs (https://example.com)",
    ],
  ])("%j → %j", (text, plain) => {
    expect(embedResultLinks(text).result).toBe(plain);
  });

  it("lets a parenthesis label reach back over lines and keep every word", () => {
    const { result, html } = embedResultLinks(
      "One two three four five six\nseven docs (example.com/a)",
    );
    expect(result).toBe("One two three four five six\nseven docs (https://example.com/a)");
    expect(html).toBe(
      document('<a href="https://example.com/a">One two three four five six<br>\nseven docs</a>'),
    );
  });

  it("separates non-empty lines by exactly one <br>", () => {
    const { html } = embedResultLinks("Docs: example.com\n\n  \nBlog: blog.example.org\n");
    expect(html).toBe(
      document(
        '<a href="https://example.com">Docs</a><br>\n<a href="https://blog.example.org">Blog</a>',
      ),
    );
  });

  it("escapes the result's own text in the HTML document but not in the plain text", () => {
    const text = 'if a < b && c > "d"\nR&D team: example.com/?a=1&b=2';
    const { result, html } = embedResultLinks(text);
    expect(result).toBe('if a < b && c > "d"\nR&D team (https://example.com/?a=1&b=2)');
    expect(html).toBe(
      document(
        "if a &lt; b &amp;&amp; c &gt; &quot;d&quot;<br>\n" +
          'R&amp;<a href="https://example.com/?a=1&amp;b=2">D team</a>',
      ),
    );
  });
});

describe("embedResultLinks: where references start and end", () => {
  beforeEach(() => {
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
  });

  it.each([
    // A quoted label may hold a colon reference of its own; the quote starts first.
    ['"ab: xy.com": yz.com', "ab: xy.com (https://yz.com)"],
    // A label starts after the reference before it, even in the same run of word characters.
    ["Ab: example.com_cd: example.org", "Ab (https://example.com)_cd (https://example.org)"],
    // A "(" in an address path belongs to the address…
    ["Go (ab.io/x(cd.io) now", "Go (https://ab.io/x(cd.io) now"],
    // …so when that address does not end at ")", no "(" inside it starts a reference either.
    ["Go (ab.io/xy(cd.io now, later (ef.io)", "Go (ab.io/xy(cd.io now, later (https://ef.io)"],
  ])("%j → %j", (text, plain) => {
    expect(embedResultLinks(text).result).toBe(plain);
  });

  // Nothing is rewritten unless a word and at least one more character stand
  // before the ":" on its line, or before the "(" with white space after them.
  it.each([
    ["x\ny: ab.co", "x\ny: ab.co"],
    ["xy: ab.co", "xy (https://ab.co)"],
    ["a\n(ex.co)", "a\n(ex.co)"],
    ["a \n(ex.co)", "a (https://ex.co)"],
    ["ab\n(ex.co)", "ab (https://ex.co)"],
  ])("checks %j for a likely reference: %j", (text, plain) => {
    expect(embedResultLinks(text).result).toBe(plain);
  });
});

describe("embedResultLinks on a megabyte answer", () => {
  const MEGABYTE = 1 << 20;

  beforeEach(() => {
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
  });

  it("rewrites every reference among many paragraphs", () => {
    // Each paragraph with its plain text and its HTML line.
    const paragraphs = [
      {
        text: "Plain words & numbers, 42 of them.",
        plain: "Plain words & numbers, 42 of them.",
        html: "Plain words &amp; numbers, 42 of them.",
      },
      {
        text: "Read the guide: docs.example.com/start.",
        plain: "Read the guide (https://docs.example.com/start)",
        html: '<a href="https://docs.example.com/start">Read the guide</a>',
      },
      {
        text: "See the API (api.example.org/v2) first.",
        plain: "See the API (https://api.example.org/v2) first.",
        html: '<a href="https://api.example.org/v2">See the API</a> first.',
      },
    ];
    const rounds = Math.ceil(MEGABYTE / paragraphs.map(({ text }) => text).join("\n").length);
    const answer = Array.from({ length: rounds }, () => paragraphs).flat();

    expect(embedResultLinks(answer.map(({ text }) => text).join("\n"))).toEqual({
      result: answer.map(({ plain }) => plain).join("\n"),
      html: document(answer.map(({ html }) => html).join("<br>\n")),
    });
  });

  // Each filler made the earlier scan read on from every character to its end.
  it.each([
    ["words before a ( without an address", `${"a ".repeat(MEGABYTE / 2)}(`],
    ["word characters without a colon", "w".repeat(MEGABYTE)],
    ["an address path that never reaches a )", "(ab.co/xy".repeat(MEGABYTE / 9)],
  ])("leaves %s as it is, alone and after a reference", (_name, filler) => {
    expect(embedResultLinks(filler)).toEqual({ result: filler });
    expect(embedResultLinks(`Docs: example.com\n${filler}`).result).toBe(
      `Docs (https://example.com)\n${filler}`,
    );
  });
});
