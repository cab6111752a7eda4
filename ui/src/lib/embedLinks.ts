// Turns "Label: address" and "Label (address)" references in an AI result
// into a clean plain text ("Label (https://address)") and an HTML document in
// which each reference is a real hyperlink.
//
// An answer can be very long, so every step takes time in proportion to its
// length: a reference is only tried at a ":" or "(" that closes its label, no
// stretch of text is read again for every position in it, and both outputs
// are built in one pass from left to right.

export interface EmbeddedLinks {
  /** The plain text to show and to paste as text. */
  result: string;
  /** The HTML document; present only when at least one reference was rewritten. */
  html?: string;
}

/** A reference found in the text: the piece [start, end) and what replaces it. */
interface Reference {
  start: number;
  end: number;
  label: string;
  fullUrl: string;
}

// An address: optional scheme, optional "www.", a domain with at least one
// alphabetic suffix, and an optional path.
const ADDRESS = String.raw`(?:https?:\/\/)?(?:www\.)?[a-zA-Z0-9][a-zA-Z0-9-]*(?:\.[a-zA-Z]{2,})+(?:\/[^\s)}\]"',;]*)?`;

// Sticky patterns, run only at a known ":" or "(".
const ADDRESS_AFTER_COLON = new RegExp(String.raw`:\s*(${ADDRESS})`, "y");
const ADDRESS_AFTER_PAREN = new RegExp(String.raw`\((${ADDRESS})`, "y");

// The stricter addresses that must appear somewhere before any reference is
// rewritten: a scheme or "www." followed by something, or a name of at least
// two characters, a dot and two letters.
const LIKELY_ADDRESS_AFTER_COLON =
  /:\s*(?:https?:\/\/\S|www\.\S|[a-zA-Z0-9][a-zA-Z0-9-]+\.[a-zA-Z]{2})/y;
const LIKELY_ADDRESS_AFTER_PAREN =
  /\((?:https?:\/\/|www\.)[^\s)]|\([a-zA-Z0-9][a-zA-Z0-9-]+\.[a-zA-Z]{2}/y;
const SPACE_OR_CLOSING_PAREN = /[\s)]/g;

/** A quoted colon label holds 1 to 60 characters; an unquoted one, a letter and 1 to 60 more. */
const MAX_COLON_LABEL_CHARS = 60;
/** The farthest a colon reference starts before its colon: two quotes around 60 characters. */
const LONGEST_COLON_LEAD = MAX_COLON_LABEL_CHARS + 2;
const MAX_COLON_LABEL_WORDS = 6;
const TRAILING_PUNCTUATION = ")}].,;:!?";

// Character classes as the patterns read \w and \s, by character code: long
// labels are checked character by character. `charCodeAt` gives NaN outside
// the text, which is none of them.
const NON_ASCII_SPACE = /\s/;

function isLetter(code: number): boolean {
  return (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
}

function isWordChar(code: number): boolean {
  return isLetter(code) || (code >= 48 && code <= 57) || code === 95;
}

function isSpace(code: number): boolean {
  if (code < 128) return code === 32 || (code >= 9 && code <= 13);
  return NON_ASCII_SPACE.test(String.fromCharCode(code));
}

const isLabelChar = (code: number) => isWordChar(code) || isSpace(code);

/** Runs a sticky pattern at `index`. */
function matchAt(pattern: RegExp, text: string, index: number): RegExpExecArray | null {
  pattern.lastIndex = index;
  return pattern.exec(text);
}

function fullAddress(address: string): string {
  let end = address.length;
  while (end > 0 && TRAILING_PUNCTUATION.includes(address.charAt(end - 1))) end -= 1;
  const trimmed = address.slice(0, end);
  return /^https?:\/\//.test(trimmed) ? trimmed : `https://${trimmed}`;
}

function lastWords(label: string, count: number): string {
  const words = label.split(/\s+/);
  return words.length > count ? words.slice(-count).join(" ") : label;
}

// ---- The quick check: is there anything that looks like a reference at all?

/** A word character, then at least one more character, on the line of the colon. */
function wordBeforeColon(text: string, colon: number): boolean {
  for (let at = colon - 1; at >= 0; at -= 1) {
    const char = text.charAt(at);
    if (char === ":" || char === "\n") return false;
    if (at < colon - 1 && isWordChar(text.charCodeAt(at))) return true;
  }
  return false;
}

/**
 * A word character, then at least one more character on its line, then any
 * white space (line feeds too) up to the "(".
 */
function wordBeforeParen(text: string, open: number): boolean {
  let spaceStart = open;
  while (spaceStart > 0 && isSpace(text.charCodeAt(spaceStart - 1))) spaceStart -= 1;
  // The white space itself is the one more character when it starts on the word's line.
  if (
    spaceStart < open &&
    text.charAt(spaceStart) !== "\n" &&
    isWordChar(text.charCodeAt(spaceStart - 1))
  ) {
    return true;
  }
  for (let at = spaceStart - 1; at >= 0; at -= 1) {
    const char = text.charAt(at);
    if (char === "(" || char === "\n") return false;
    if (at < spaceStart - 1 && isWordChar(text.charCodeAt(at))) return true;
  }
  return false;
}

function hasLikelyColonReference(text: string): boolean {
  for (let colon = text.indexOf(":"); colon !== -1; colon = text.indexOf(":", colon + 1)) {
    if (matchAt(LIKELY_ADDRESS_AFTER_COLON, text, colon) && wordBeforeColon(text, colon)) {
      return true;
    }
  }
  return false;
}

function hasLikelyParenReference(text: string): boolean {
  // The first white space or ")" after the "(": a likely address runs up to it and it is ")".
  // Every "(" before it shares it, so it is searched for once.
  let close = -1;
  for (let open = text.indexOf("("); open !== -1; open = text.indexOf("(", open + 1)) {
    if (close <= open) {
      SPACE_OR_CLOSING_PAREN.lastIndex = open + 1;
      const found = SPACE_OR_CLOSING_PAREN.exec(text);
      if (!found) return false;
      close = found.index;
    }
    if (
      text.charAt(close) === ")" &&
      matchAt(LIKELY_ADDRESS_AFTER_PAREN, text, open) &&
      wordBeforeParen(text, open)
    ) {
      return true;
    }
  }
  return false;
}

// ---- "Label: address"

/**
 * Where the label of a colon reference starts, at or after `from`: the
 * opening quote of 1 to 60 quoted characters, else the first letter that has
 * 1 to 60 word or space characters after it up to the colon; -1 when none.
 */
function colonLabelStart(text: string, colon: number, from: number): number {
  if (text.charAt(colon - 1) === '"') {
    // The nearest quote before the closing one opens the label.
    for (let at = colon - 2; at >= Math.max(from, colon - LONGEST_COLON_LEAD); at -= 1) {
      if (text.charAt(at) === '"') return at < colon - 2 ? at : -1;
    }
    return -1;
  }
  let start = -1;
  const lowest = Math.max(from, colon - MAX_COLON_LABEL_CHARS - 1);
  for (let at = colon - 1; at >= lowest && isLabelChar(text.charCodeAt(at)); at -= 1) {
    if (at < colon - 1 && isLetter(text.charCodeAt(at))) start = at;
  }
  return start;
}

/**
 * The colon references from left to right, without overlaps: at each step the
 * one that starts first. A reference starts at most LONGEST_COLON_LEAD
 * characters before its colon, so once one is found only the colons that
 * close enough after its start can hold one that starts earlier.
 */
function findColonReferences(text: string): Reference[] {
  // Whether an address follows a colon does not depend on the label, so each colon is read once.
  const addresses = new Map<number, RegExpExecArray | null>();
  const addressAfter = (colon: number) => {
    if (!addresses.has(colon)) addresses.set(colon, matchAt(ADDRESS_AFTER_COLON, text, colon));
    return addresses.get(colon) ?? null;
  };

  const found: Reference[] = [];
  let from = 0;
  for (;;) {
    let best: { start: number; colon: number; address: RegExpExecArray } | null = null;
    for (let colon = text.indexOf(":", from); colon !== -1; colon = text.indexOf(":", colon + 1)) {
      if (best && colon - LONGEST_COLON_LEAD >= best.start) break;
      const start = colonLabelStart(text, colon, from);
      if (start === -1 || (best && start > best.start)) continue;
      const address = addressAfter(colon);
      if (address) best = { start, colon, address };
    }
    if (!best) return found;

    const { start, colon, address } = best;
    const quoted = text.charAt(start) === '"';
    const label = quoted ? text.slice(start + 1, colon - 1) : text.slice(start, colon);
    const end = address.index + address[0].length;
    found.push({
      start,
      end,
      label: lastWords(label.trim(), MAX_COLON_LABEL_WORDS),
      fullUrl: fullAddress(address[1] ?? ""),
    });
    from = end;
  }
}

// ---- "Label (address)"

/**
 * Where the label of a parenthesis reference starts, at or after `from`: the
 * first letter of the word and space characters right before the "(", with
 * at least one more of them after it; -1 when none.
 */
function parenLabelStart(text: string, open: number, from: number): number {
  let start = -1;
  for (let at = open - 1; at >= from && isLabelChar(text.charCodeAt(at)); at -= 1) {
    if (at < open - 1 && isLetter(text.charCodeAt(at))) start = at;
  }
  return start;
}

/**
 * The parenthesis references from left to right, without overlaps. The label
 * takes in every word and space character before the "(", across lines too.
 * The address is read as far as it goes; it makes a reference only when a ")"
 * follows, since no shorter reading of it can end at one.
 */
function findParenReferences(text: string): Reference[] {
  const found: Reference[] = [];
  let from = 0; // where the next reference may start
  let skipTo = 0; // no "(" before this can open one
  const nextOpen = (open: number) => text.indexOf("(", Math.max(open + 1, skipTo));
  for (let open = text.indexOf("("); open !== -1; open = nextOpen(open)) {
    const start = parenLabelStart(text, open, from);
    if (start === -1) continue;
    const address = matchAt(ADDRESS_AFTER_PAREN, text, open);
    if (!address) continue;
    const close = address.index + address[0].length;
    if (text.charAt(close) !== ")") {
      // A "(" inside this address would end its own address at the same
      // place, which is no ")" either.
      skipTo = close;
      continue;
    }
    found.push({
      start,
      end: close + 1,
      label: text.slice(start, open).trim(),
      fullUrl: fullAddress(address[1] ?? ""),
    });
    from = skipTo = close + 1;
  }
  return found;
}

/** Both kinds in text order; a parenthesis reference that overlaps a colon one is left out. */
function collectReferences(text: string): Reference[] {
  const colonReferences = findColonReferences(text);
  const parenReferences = findParenReferences(text);
  const merged: Reference[] = [];
  let colonIndex = 0;
  for (const reference of parenReferences) {
    let colonReference = colonReferences[colonIndex];
    while (colonReference && colonReference.end <= reference.start) {
      merged.push(colonReference);
      colonIndex += 1;
      colonReference = colonReferences[colonIndex];
    }
    if (!colonReference || reference.end <= colonReference.start) merged.push(reference);
  }
  merged.push(...colonReferences.slice(colonIndex));
  return merged;
}

// ---- Output

const HTML_SPECIAL = /[&<>"]/g;
const HTML_ENTITY: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
};

export function escapeHtml(text: string): string {
  return text.replace(HTML_SPECIAL, (char) => HTML_ENTITY[char] ?? char);
}

function htmlDocument(body: string): string {
  const lines = body
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return [
    "<!DOCTYPE html>",
    "<html>",
    '<head><meta charset="UTF-8"></head>',
    "<body>",
    lines.join("<br>\n"),
    "</body>",
    "</html>",
  ].join("\n");
}

/** Replaces each reference (given in text order) in a plain copy and an HTML copy of the text. */
function rewrite(text: string, references: Reference[]): Required<EmbeddedLinks> {
  const plain: string[] = [];
  const html: string[] = [];
  let at = 0;
  for (const { start, end, label, fullUrl } of references) {
    const before = text.slice(at, start);
    plain.push(before, `${label} (${fullUrl})`);
    html.push(escapeHtml(before), `<a href="${escapeHtml(fullUrl)}">${escapeHtml(label)}</a>`);
    at = end;
  }
  const rest = text.slice(at);
  plain.push(rest);
  html.push(escapeHtml(rest));
  return { result: plain.join(""), html: htmlDocument(html.join("")) };
}

/**
 * Rewrites the references of an AI result. The HTML document escapes the
 * result's own text, so "<" and "&" in it survive a paste as HTML.
 */
export function embedResultLinks(text: string): EmbeddedLinks {
  if (!hasLikelyColonReference(text) && !hasLikelyParenReference(text)) return { result: text };
  try {
    const references = collectReferences(text);
    if (references.length === 0) return { result: text };
    console.debug(`[Auto-embed] ${references.length} reference(s)`);
    return rewrite(text, references);
  } catch (error) {
    console.error("[Auto-embed Links] Error:", error);
    return { result: text };
  }
}
