import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchEngine } from "../../lib/types";
import {
  hasEngine,
  newEngineId,
  SUGGESTED_ENGINES,
  testSearchEngine,
  testSearchUrl,
} from "./searchEngines";

describe("SUGGESTED_ENGINES", () => {
  it.each(SUGGESTED_ENGINES.map((engine) => [engine.name, engine.url]))(
    "%s searches over https with the query in its address",
    (_name, template) => {
      const url = new URL(testSearchUrl(template));
      expect(url.protocol).toBe("https:");
      expect(url.href).toContain("test%20search");
    },
  );
});

describe("hasEngine", () => {
  const listed: SearchEngine[] = [
    {
      id: "custom-1",
      name: " My Google ",
      url: "https://www.google.com/search?q={{query}}",
      enabled: false,
    },
  ];

  it.each([
    ["finds the same template", "Other", "https://www.google.com/search?q={{query}}", true],
    ["finds the template without scheme and www.", "Other", "google.com/search?q={{query}}", true],
    [
      "finds the template over http, in capitals",
      "Other",
      "HTTP://WWW.GOOGLE.COM/SEARCH?Q={{QUERY}}",
      true,
    ],
    ["finds the name in another case", "my google", "https://g.example/?q={{query}}", true],
    [
      "tells another name and template apart",
      "Google",
      "https://www.google.de/search?q={{query}}",
      false,
    ],
  ])("%s", (_case, name, url, found) => {
    expect(hasEngine(listed, { name, url })).toBe(found);
  });
});

describe("newEngineId", () => {
  it.each([
    ["a free time", [], "custom-5"],
    ["a taken time", ["custom-5"], "custom-6"],
    ["a run of taken times", ["custom-6", "custom-5", "custom-7"], "custom-8"],
  ])("moves on past %s", (_name, ids, id) => {
    const engines = ids.map((taken) => ({ id: taken, name: taken, url: "", enabled: true }));
    expect(newEngineId(engines, 5)).toBe(id);
  });
});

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

  it("opens a template without scheme with https:// in front and says so", async () => {
    await testSearchEngine("Ducks", "duckduckgo.com/?q={{query}}", openUrl, alert);
    expect(openUrl).toHaveBeenCalledWith("https://duckduckgo.com/?q=test%20search");
    expect(alert).toHaveBeenCalledWith(
      '✅ Test search opened!\n\nEngine: Ducks\nTest query: "test search"\n\nIf the search page opened correctly, your configuration is working!',
    );
    expect(console.log).toHaveBeenCalledWith(
      "[Test Search] Opening test URL:",
      "https://duckduckgo.com/?q=test%20search",
    );
  });

  it("reports a template the URL parser rejects and opens nothing", async () => {
    await testSearchEngine("Broken", "https://exa mple.com/{{query}}", openUrl, alert);
    expect(openUrl).not.toHaveBeenCalled();
    expect(alert).toHaveBeenCalledWith(
      "Invalid URL format for Broken.\n\nURL: https://exa mple.com/{{query}}\n\nMake sure to include {{query}} placeholder and use a valid URL format.\n\nExample: https://www.google.com/search?q={{query}}",
    );
  });

  it("reports a browser that could not be opened, not a test search opened", async () => {
    openUrl.mockImplementation(() =>
      Promise.reject(new Error("No browser could be opened: no handler")),
    );
    await testSearchEngine("E", "https://e.com/{{query}}", openUrl, alert);
    expect(alert).toHaveBeenCalledTimes(1);
    expect(alert).toHaveBeenCalledWith(
      "❌ Failed to test search engine.\n\nError: No browser could be opened: no handler\n\nPlease check your URL format and try again.",
    );
  });

  it("reports any other failure with its message", async () => {
    openUrl.mockImplementation(() => {
      throw new Error("no opener");
    });
    await testSearchEngine("E", "https://e.com/{{query}}", openUrl, alert);
    expect(alert).toHaveBeenCalledWith(
      "❌ Failed to test search engine.\n\nError: no opener\n\nPlease check your URL format and try again.",
    );
    expect(console.error).toHaveBeenCalledWith("[Test Search] Error:", expect.any(Error));
  });
});
