import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { testSearchEngine, testSearchUrl } from "./searchEngines";

describe("testSearchUrl", () => {
  it.each([
    ["https://www.google.com/search?q={{query}}", "https://www.google.com/search?q=test%20search"],
    [
      "http://example.com/?a={{query}}&b={{query}}",
      "http://example.com/?a=test%20search&b=test%20search",
    ],
    ["en.wikipedia.org/wiki/{{query}}", "https://en.wikipedia.org/wiki/test%20search"],
    ["https://example.com/no-placeholder", "https://example.com/no-placeholder"],
    // Only the two web schemes count as given; anything else gets "https://" in front.
    ["ftp://example.com/{{query}}", "https://ftp://example.com/test%20search"],
    ["HTTPS://example.com/{{query}}", "https://HTTPS://example.com/test%20search"],
  ])("%s → %s", (template, url) => {
    expect(testSearchUrl(template)).toBe(url);
  });
});

describe("testSearchEngine", () => {
  const openUrl = vi.fn();
  const alert = vi.fn();

  beforeEach(() => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });

  afterEach(() => {
    openUrl.mockReset();
    alert.mockReset();
  });

  it("opens a template without scheme with https:// in front and says so", () => {
    testSearchEngine("Ducks", "duckduckgo.com/?q={{query}}", openUrl, alert);
    expect(openUrl).toHaveBeenCalledWith("https://duckduckgo.com/?q=test%20search");
    expect(alert).toHaveBeenCalledWith(
      '✅ Test search opened!\n\nEngine: Ducks\nTest query: "test search"\n\nIf the search page opened correctly, your configuration is working!',
    );
    expect(console.log).toHaveBeenCalledWith(
      "[Test Search] Opening test URL:",
      "https://duckduckgo.com/?q=test%20search",
    );
  });

  it("reports a template the URL parser rejects and opens nothing", () => {
    testSearchEngine("Broken", "https://exa mple.com/{{query}}", openUrl, alert);
    expect(openUrl).not.toHaveBeenCalled();
    expect(alert).toHaveBeenCalledWith(
      "Invalid URL format for Broken.\n\nURL: https://exa mple.com/{{query}}\n\nMake sure to include {{query}} placeholder and use a valid URL format.\n\nExample: https://www.google.com/search?q={{query}}",
    );
  });

  it("reports any other failure with its message", () => {
    openUrl.mockImplementation(() => {
      throw new Error("no opener");
    });
    testSearchEngine("E", "https://e.com/{{query}}", openUrl, alert);
    expect(alert).toHaveBeenCalledWith(
      "❌ Failed to test search engine.\n\nError: no opener\n\nPlease check your URL format and try again.",
    );
    expect(console.error).toHaveBeenCalledWith("[Test Search] Error:", expect.any(Error));
  });
});
