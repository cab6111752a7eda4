// Search engine templates: the suggested engines, how the list is checked for
// one, and the test of a template with the texts it shows.
import type { SearchEngine } from "../../lib/types";

export const EXAMPLE_TEMPLATES = Object.freeze({
  google: "https://www.google.com/search?q={{query}}",
  duckduckgo: "https://duckduckgo.com/?q={{query}}",
  wikipedia: "https://en.wikipedia.org/wiki/{{query}}",
});

/** Well-known engines the Search Engines tab adds with one click. */
export const SUGGESTED_ENGINES: readonly { name: string; url: string }[] = Object.freeze([
  { name: "Google", url: "https://www.google.com/search?q={{query}}" },
  { name: "DuckDuckGo", url: "https://duckduckgo.com/?q={{query}}" },
  { name: "Bing", url: "https://www.bing.com/search?q={{query}}" },
  { name: "Wikipedia", url: "https://en.wikipedia.org/w/index.php?search={{query}}" },
  { name: "Brave Search", url: "https://search.brave.com/search?q={{query}}" },
]);

/** A template as compared: no scheme, no "www.", lower case, no white space around. */
function comparableTemplate(template: string): string {
  return template
    .trim()
    .toLowerCase()
    .replace(/^https?:\/\//, "")
    .replace(/^www\./, "");
}

/**
 * Whether the list already has the engine: one of the same name (in any case)
 * or of the same template (with or without scheme and "www.").
 */
export function hasEngine(
  engines: readonly SearchEngine[],
  engine: { name: string; url: string },
): boolean {
  const name = engine.name.trim().toLowerCase();
  const url = comparableTemplate(engine.url);
  return engines.some(
    (other) => other.name.trim().toLowerCase() === name || comparableTemplate(other.url) === url,
  );
}

/** "custom-" and the time in ms, moved on past any id the list already holds. */
export function newEngineId(engines: readonly SearchEngine[], now: number): string {
  const taken = new Set(engines.map((engine) => engine.id));
  let time = now;
  while (taken.has(`custom-${time}`)) time += 1;
  return `custom-${time}`;
}

export const TEST_QUERY = "test search";
export const NEW_ENGINE_NAME = "New Engine";

/** The address a test opens: the query filled in, "https://" added when no scheme is given. */
export function testSearchUrl(template: string): string {
  const url = template.replaceAll("{{query}}", encodeURIComponent(TEST_QUERY));
  return url.startsWith("http://") || url.startsWith("https://") ? url : `https://${url}`;
}

export function invalidUrlMessage(name: string, template: string): string {
  return [
    `Invalid URL format for ${name}.`,
    "",
    `URL: ${template}`,
    "",
    "Make sure to include {{query}} placeholder and use a valid URL format.",
    "",
    `Example: ${EXAMPLE_TEMPLATES.google}`,
  ].join("\n");
}

export function testOpenedMessage(name: string): string {
  return [
    "✅ Test search opened!",
    "",
    `Engine: ${name}`,
    `Test query: "${TEST_QUERY}"`,
    "",
    "If the search page opened correctly, your configuration is working!",
  ].join("\n");
}

export function testFailedMessage(error: string): string {
  return [
    "❌ Failed to test search engine.",
    "",
    `Error: ${error}`,
    "",
    "Please check your URL format and try again.",
  ].join("\n");
}

/**
 * Tests a template: opens it with the test query through `openUrl` and
 * reports the outcome in an alert box once the opener answered: "opened" only
 * when a browser was started. Templates the URL parser rejects are reported
 * and not opened.
 */
export async function testSearchEngine(
  name: string,
  template: string,
  openUrl: (url: string) => Promise<void> | void,
  alert: (message: string) => void,
): Promise<void> {
  try {
    const url = testSearchUrl(template);
    try {
      new URL(url);
    } catch (error) {
      console.error("[Test Search] Error:", error);
      alert(invalidUrlMessage(name, template));
      return;
    }
    console.log("[Test Search] Opening test URL:", url);
    await openUrl(url);
    alert(testOpenedMessage(name));
  } catch (error) {
    console.error("[Test Search] Error:", error);
    alert(testFailedMessage(error instanceof Error ? error.message : String(error)));
  }
}
