// The Embed Links cases the core's unit tests check extract_links against
// (tests/fixtures/links_cases.json). The fake bridge answers extract_links
// from them, so the page's tests see the core's own answers.
import table from "../../../tests/fixtures/links_cases.json";
import type { ExtractLinksResult } from "../lib/types";

export interface LinkCase {
  name: string;
  text: string;
  /** Each reference's label and full address, in text order; none when nothing is linked. */
  links: { label: string; url: string }[];
  result?: string;
  body?: string;
}

export const LINK_CASES: LinkCase[] = table.cases;

export const NO_LINKS_FOUND =
  'No labeled URLs found. Please use format: "Label: URL" or "Label (URL)"';

export function linkCase(name: string): LinkCase {
  const found = LINK_CASES.find((c) => c.name === name);
  if (!found) throw new Error(`no link case named ${name}`);
  return found;
}

export function linkDocument(body: string): string {
  return `<!DOCTYPE html>\n<html>\n<head><meta charset="UTF-8"></head>\n<body>\n${body}\n</body>\n</html>`;
}

/** What extract_links answers for a text: the listed answer, or "nothing found" for a text not listed. */
export function coreLinkAnswer(text: string): ExtractLinksResult {
  const listed = LINK_CASES.find((c) => c.text === text);
  if (
    !listed ||
    listed.links.length === 0 ||
    listed.result === undefined ||
    listed.body === undefined
  ) {
    return { result: "", error: NO_LINKS_FOUND };
  }
  return { result: listed.result, html: linkDocument(listed.body) };
}

const HTML_ENTITIES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
};

/** A label or address as the core writes it into the HTML document. */
export function asHtml(text: string): string {
  return text.replace(/[&<>"]/g, (char) => HTML_ENTITIES[char] ?? char);
}
