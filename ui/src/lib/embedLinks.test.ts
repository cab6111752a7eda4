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
