// The one-look summary of the captured text above the action grid.

export const PREVIEW_LENGTH = 100;

/** The first 100 UTF-16 units between typographic quotes, "..." when cut. */
export function previewLine(text: string): string {
  const cut = text.length > PREVIEW_LENGTH;
  return `“${text.slice(0, PREVIEW_LENGTH)}${cut ? "..." : ""}”`;
}

/** Whether the text holds a web address ("http://" or "https://" and more). */
export function containsLink(text: string): boolean {
  return /https?:\/\/\S/.test(text);
}

export interface TextCounts {
  /** Non-empty pieces between runs of white space. */
  words: number;
  /** UTF-16 code units. */
  chars: number;
  /** Pieces between line feeds: a one-line text has 1. */
  lines: number;
}

export function countText(text: string): TextCounts {
  return {
    words: text.split(/\s+/).filter((piece) => piece !== "").length,
    chars: text.length,
    lines: text.split("\n").length,
  };
}
