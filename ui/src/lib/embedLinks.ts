// Turns "Label: address" and "Label (address)" references in an AI result
// into a clean plain text ("Label (https://address)") and an HTML document in
// which each reference is a real hyperlink.

export interface EmbeddedLinks {
  /** The plain text to show and to paste as text. */
  result: string;
  /** The HTML document; present only when at least one reference was rewritten. */
  html?: string;
}

interface Replacement {
  from: string;
  label: string;
  fullUrl: string;
}

// Quick tests: is there anything that looks like a reference at all?
const COLON_TEST =
  /\w[^:\n]+?:\s*(?:https?:\/\/\S+|www\.\S+|[a-zA-Z0-9][a-zA-Z0-9-]+\.[a-zA-Z]{2,}\S*)/;
const PAREN_TEST =
  /\w[^(\n]+?\s*\((?:https?:\/\/[^\s)]+|www\.[^\s)]+|[a-zA-Z0-9][a-zA-Z0-9-]+\.[a-zA-Z]{2,}[^\s)]*)\)/;

// An address: optional scheme, optional "www.", a domain with at least one
// alphabetic suffix, and an optional path.
const ADDRESS = String.raw`(?:https?:\/\/)?(?:www\.)?[a-zA-Z0-9][a-zA-Z0-9-]*(?:\.[a-zA-Z]{2,})+(?:\/[^\s)}\]"',;]*)?`;

// A quoted label of up to 60 characters, or a letter and up to 60 word or
// space characters; then a colon and the address.
const COLON_REFERENCE = new RegExp(
  String.raw`(?:"([^"]{1,60})"|([a-zA-Z][\w\s]{1,60})):\s*(${ADDRESS})`,
  "g",
);

// A label (as short as possible), then the address in parentheses.
const PAREN_REFERENCE = new RegExp(String.raw`([a-zA-Z][\w\s]+?)\s*\((${ADDRESS})\)`, "g");

const TRAILING_PUNCTUATION = /[)}\].,;:!?]+$/;
const MAX_COLON_LABEL_WORDS = 6;

function fullAddress(rawAddress: string): string {
  const address = rawAddress.trim().replace(TRAILING_PUNCTUATION, "");
  return /^https?:\/\//.test(address) ? address : `https://${address}`;
}

function lastWords(label: string, count: number): string {
  const words = label.split(/\s+/);
  return words.length > count ? words.slice(-count).join(" ") : label;
}

function collectReferences(text: string): Replacement[] {
  const replacements: Replacement[] = [];

  for (const match of text.matchAll(COLON_REFERENCE)) {
    const label = lastWords((match[1] ?? match[2] ?? "").trim(), MAX_COLON_LABEL_WORDS);
    const replacement = { from: match[0], label, fullUrl: fullAddress(match[3] ?? "") };
    console.debug("[Auto-embed] colon reference:", replacement);
    replacements.push(replacement);
  }

  for (const match of text.matchAll(PAREN_REFERENCE)) {
    if (replacements.some((known) => known.from === match[0])) continue;
    const replacement = {
      from: match[0],
      label: (match[1] ?? "").trim(),
      fullUrl: fullAddress(match[2] ?? ""),
    };
    console.debug("[Auto-embed] parenthesis reference:", replacement);
    replacements.push(replacement);
  }

  return replacements;
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

type Segment = string | Replacement;

/**
 * Cuts the text at every occurrence of each reference, in list order; a piece
 * already replaced is never searched again.
 */
function segment(text: string, replacements: Replacement[]): Segment[] {
  let segments: Segment[] = [text];
  for (const replacement of replacements) {
    segments = segments.flatMap((piece) => {
      if (typeof piece !== "string") return [piece];
      const parts = piece.split(replacement.from);
      return parts.flatMap((part, index) => (index === 0 ? [part] : [replacement, part]));
    });
  }
  return segments;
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

/**
 * Rewrites the references of an AI result. The HTML document escapes the
 * result's own text, so "<" and "&" in it survive a paste as HTML.
 */
export function embedResultLinks(text: string): EmbeddedLinks {
  if (!COLON_TEST.test(text) && !PAREN_TEST.test(text)) return { result: text };
  try {
    const replacements = collectReferences(text);
    if (replacements.length === 0) return { result: text };
    console.debug(`[Auto-embed] ${replacements.length} replacement(s)`);

    const segments = segment(text, replacements);
    const plain = segments
      .map((piece) => (typeof piece === "string" ? piece : `${piece.label} (${piece.fullUrl})`))
      .join("");
    const html = segments
      .map((piece) =>
        typeof piece === "string"
          ? escapeHtml(piece)
          : `<a href="${escapeHtml(piece.fullUrl)}">${escapeHtml(piece.label)}</a>`,
      )
      .join("");
    return { result: plain, html: htmlDocument(html) };
  } catch (error) {
    console.error("[Auto-embed Links] Error:", error);
    return { result: text };
  }
}
