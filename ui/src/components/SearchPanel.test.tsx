import { render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { useState } from "preact/hooks";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../bridge";
import type { SearchEngine } from "../lib/types";
import { installFakeBridge } from "../test/fakeBridge";
import { buildSearchUrl, SearchPanel } from "./SearchPanel";

describe("buildSearchUrl", () => {
  it.each([
    [
      "{{query}} twice",
      "https://s.io/?q={{query}}&again={{query}}",
      "two words",
      "https://s.io/?q=two%20words&again=two%20words",
    ],
    ["no scheme", "duck.example/?q={{query}}", "a", "https://duck.example/?q=a"],
    ["http kept", "http://s.io/{{query}}", "a", "http://s.io/a"],
    ["no placeholder", "https://s.io/home", "ignored", "https://s.io/home"],
    [
      "reserved characters",
      "https://s.io/?q={{query}}",
      "a&b=c/d?#+é",
      "https://s.io/?q=a%26b%3Dc%2Fd%3F%23%2B%C3%A9",
    ],
    [
      "unreserved characters kept",
      "https://s.io/?q={{query}}",
      "-_.!~*'()",
      "https://s.io/?q=-_.!~*'()",
    ],
    ["a dollar sign", "https://s.io/?q={{query}}", "$&", "https://s.io/?q=%24%26"],
  ])("%s", (_name, template, query, url) => {
    expect(buildSearchUrl(template, query)).toBe(url);
  });
});

const engines: SearchEngine[] = [
  { id: "custom-1", name: "Bing", url: "https://www.bing.com/search?q={{query}}", enabled: true },
  { id: "custom-2", name: "Off", url: "https://off.example/{{query}}", enabled: false },
  { id: "custom-3", name: "Wiki", url: "en.wikipedia.org/w/?search={{query}}", enabled: true },
];

describe("SearchPanel", () => {
  beforeEach(() => {
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });

  function renderPanel(
    query: string,
    overrides: Partial<ElectronAPI> = {},
    accent?: string,
    offered: readonly SearchEngine[] = engines,
  ) {
    const api = installFakeBridge(overrides);
    const onBack = vi.fn();
    function Host() {
      const [value, setValue] = useState(query);
      return (
        <SearchPanel
          query={value}
          onQueryChange={setValue}
          engines={offered}
          onBack={onBack}
          isDark={false}
          accent={accent ?? null}
        />
      );
    }
    render(<Host />);
    return { api, onBack, user: userEvent.setup() };
  }

  it("offers the enabled engines, in order, for the focused query", () => {
    renderPanel("captured text");
    expect(screen.getByRole("textbox", { name: "Search query" })).toHaveFocus();
    expect(screen.getByRole("textbox", { name: "Search query" })).toHaveValue("captured text");
    const names = screen
      .getAllByRole("button")
      .map((b) => b.textContent)
      .filter((t) => !t.includes("Back"));
    expect(names).toEqual(["Bing", "Wiki"]);
    expect(
      screen.getByText("Click a search engine to open results in browser"),
    ).toBeInTheDocument();
  });

  it("disables the engines while the query is blank", async () => {
    const { user } = renderPanel("x");
    await user.clear(screen.getByRole("textbox", { name: "Search query" }));
    await user.type(screen.getByRole("textbox", { name: "Search query" }), "  ");
    expect(screen.getByRole("button", { name: "Bing" })).toBeDisabled();
    expect(screen.getByText("Enter a query above to enable quick search")).toBeInTheDocument();
  });

  it("opens the address, then records the search and hides the window", async () => {
    const order: string[] = [];
    const { user, api } = renderPanel("  two words ", {
      addHistoryItem: vi.fn(() => {
        order.push("history");
        return Promise.resolve();
      }),
      openUrl: vi.fn(() => {
        order.push("open");
        return Promise.resolve();
      }),
      hideFloating: vi.fn(() => order.push("hide")),
    });
    await user.click(screen.getByRole("button", { name: "Wiki" }));
    expect(api.addHistoryItem).toHaveBeenCalledWith({
      inputText: "two words",
      outputText: "Opened Wiki search",
      actionLabel: "Search: Wiki",
      isFavorite: false,
    });
    expect(api.openUrl).toHaveBeenCalledWith("https://en.wikipedia.org/w/?search=two%20words");
    expect(order).toEqual(["open", "history", "hide"]);
  });

  it.each([
    [
      "no browser can be opened",
      "x",
      "No browser could be opened: Failed to find default application for content type",
      true,
    ],
    ["the query cannot be encoded", "bad \uD800", "Failed to open search: URI malformed", false],
  ])(
    "says so in the window, records nothing and stays when %s",
    async (_name, query, message, tried) => {
      const { user, api } = renderPanel(query, {
        openUrl: vi.fn(() =>
          Promise.reject(
            new Error(
              "No browser could be opened: Failed to find default application for content type",
            ),
          ),
        ),
      });
      await user.click(screen.getByRole("button", { name: "Bing" }));
      expect(await screen.findByRole("alert")).toHaveTextContent(message);
      expect(api.openUrl).toHaveBeenCalledTimes(tried ? 1 : 0);
      expect(api.addHistoryItem).not.toHaveBeenCalled();
      expect(api.hideFloating).not.toHaveBeenCalled();
    },
  );

  it("hides once the browser opened, even when the history cannot be written", async () => {
    const { user, api } = renderPanel("x", {
      addHistoryItem: vi.fn(() => Promise.reject(new Error("disk full"))),
    });
    await user.click(screen.getByRole("button", { name: "Bing" }));
    expect(api.openUrl).toHaveBeenCalledTimes(1);
    expect(api.hideFloating).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["Escape in the query box", "{Escape}"],
    ["← Back to Actions", null],
  ])("goes back with %s", async (_name, keys) => {
    const { user, onBack } = renderPanel("x");
    if (keys) await user.keyboard(keys);
    else await user.click(screen.getByRole("button", { name: "← Back to Actions" }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["none", [], "No search engines yet", "Add search engines"],
    [
      "only switched-off ones",
      engines.map((engine) => ({ ...engine, enabled: false })),
      "All search engines are off",
      "Manage search engines",
    ],
  ])("leads to the settings' engines when there are %s", async (_name, list, heading, button) => {
    const { user, api } = renderPanel("x", {}, undefined, list);
    expect(screen.getByRole("heading", { name: heading })).toBeInTheDocument();
    expect(screen.queryByText("Available Search Engines:")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: button }));
    expect(api.openSettings).toHaveBeenCalledWith("search-engines");
    expect(api.hideFloating).not.toHaveBeenCalled();
  });

  it("rings the query box in the accent colour", () => {
    renderPanel("x", {}, "#0ea5e9");
    expect(screen.getByRole("textbox", { name: "Search query" }).parentElement).toHaveStyle({
      "--search-focus-shadow": "0 0 0 2px rgba(14, 165, 233, 0.5)",
    });
  });
});
