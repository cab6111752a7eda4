import { render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../bridge";
import type { HistoryItem } from "../lib/types";
import { installFakeBridge } from "../test/fakeBridge";
import { CLEAR_CONFIRMATION, filterHistory, formatAge, HistoryPanel } from "./HistoryPanel";

const NOW = Date.UTC(2024, 5, 15, 12, 0, 0);
const MIN = 60_000;

const item = (id: string, fields: Partial<HistoryItem> = {}): HistoryItem => ({
  id,
  timestamp: NOW,
  inputText: `input ${id}`,
  outputText: `output ${id}`,
  actionLabel: "Fix Grammar",
  isFavorite: false,
  ...fields,
});

describe("formatAge", () => {
  it.each([
    ["59 seconds", 59_000, "Just now"],
    ["1 minute", MIN, "1m ago"],
    ["59 minutes", 59 * MIN, "59m ago"],
    ["60 minutes", 60 * MIN, "1h ago"],
    ["23 h 59", (23 * 60 + 59) * MIN, "23h ago"],
    ["24 hours", 24 * 60 * MIN, "1d ago"],
    ["6 days", 6 * 24 * 60 * MIN, "6d ago"],
    ["a clock set back", -5 * MIN, "Just now"],
  ])("%s old reads %j", (_name, age, text) => {
    expect(formatAge(NOW - age, NOW)).toBe(text);
  });

  it("gives the date alone from 7 days on", () => {
    const then = NOW - 7 * 24 * 60 * MIN;
    expect(formatAge(then, NOW)).toBe(new Date(then).toLocaleDateString());
  });
});

describe("filterHistory", () => {
  const items = [
    item("1", { inputText: "Hello WORLD" }),
    item("2", { isFavorite: true, actionLabel: "Search: Bing" }),
    item("3", { isFavorite: true, outputText: "world peace" }),
  ];
  it.each([
    ["", false, ["1", "2", "3"]],
    ["world", false, ["1", "3"]],
    ["bing", false, ["2"]],
    ["", true, ["2", "3"]],
    ["world", true, ["3"]],
  ])("search %j, favourites only %s → %j", (search, favoritesOnly, ids) => {
    expect(filterHistory(items, search, favoritesOnly).map((i) => i.id)).toEqual(ids);
  });
});

describe("HistoryPanel", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });

  function renderPanel(history: HistoryItem[], overrides: Partial<ElectronAPI> = {}) {
    let stored = history;
    const api = installFakeBridge({
      getHistory: vi.fn(() => Promise.resolve(stored)),
      toggleFavorite: vi.fn((id: string) => {
        stored = stored.map((h) => (h.id === id ? { ...h, isFavorite: !h.isFavorite } : h));
        return Promise.resolve();
      }),
      clearHistory: vi.fn(() => {
        stored = [];
        return Promise.resolve();
      }),
      ...overrides,
    });
    const onSelectItem = vi.fn();
    const onClose = vi.fn();
    render(<HistoryPanel onSelectItem={onSelectItem} onClose={onClose} isDark={false} />);
    return { api, onSelectItem, onClose, user: userEvent.setup() };
  }

  it("lists the entries in the order received, with label, age, input and output", async () => {
    renderPanel([item("new", { timestamp: Date.now() - 5 * MIN }), item("old")]);
    const cards = await screen.findAllByText(/^output /);
    expect(cards.map((c) => c.textContent)).toEqual(["output new", "output old"]);
    expect(screen.getByText("5m ago")).toBeInTheDocument();
    expect(screen.getByText("Input: input new")).toBeInTheDocument();
    expect(screen.getAllByText("Fix Grammar")).toHaveLength(2);
  });

  it("marks a stopped answer, and reads older entries without the flag as whole", async () => {
    renderPanel([item("cut", { stopped: true }), item("old"), item("whole", { stopped: false })]);
    await screen.findByText("output old");
    expect(screen.getAllByText("Stopped")).toHaveLength(1);
    expect(
      screen.getByRole("button", { name: "Fix Grammar (Stopped): output cut" }),
    ).toContainElement(screen.getByText("Stopped"));
  });

  it("hands the chosen entry over, but not on a star click", async () => {
    const { user, onSelectItem, api } = renderPanel([item("1")]);
    await user.click(await screen.findByRole("button", { name: "Add to favorites" }));
    expect(api.toggleFavorite).toHaveBeenCalledWith("1");
    expect(onSelectItem).not.toHaveBeenCalled();
    expect(await screen.findByRole("button", { name: "Remove from favorites" })).toHaveTextContent(
      "⭐",
    );
    expect(api.getHistory).toHaveBeenCalledTimes(2);
    await user.click(screen.getByText("output 1"));
    expect(onSelectItem).toHaveBeenCalledWith(item("1", { isFavorite: true }));
  });

  it.each([
    ["an empty history", [], "", false, "No history yet"],
    ["no favourites", [item("1")], "", true, "No favorites yet"],
    ["a search without hits", [item("1")], "zebra", false, "No matches found"],
  ])("says so for %s", async (_name, history, search, favoritesOnly, message) => {
    const { user } = renderPanel(history);
    if (history.length > 0) await screen.findByText("output 1");
    if (favoritesOnly) await user.click(screen.getByRole("button", { name: "Favorites only" }));
    if (search) await user.type(screen.getByPlaceholderText("Search history..."), search);
    expect(screen.getByText(message)).toBeInTheDocument();
  });

  it("switches to favourites only, with its tooltips", async () => {
    const { user } = renderPanel([item("1"), item("2", { isFavorite: true })]);
    await screen.findByText("output 1");
    const toggle = screen.getByRole("button", { name: "Favorites only" });
    expect(toggle).toHaveAttribute("data-tooltip", "Show favorites");
    await user.click(toggle);
    expect(toggle).toHaveAttribute("data-tooltip", "Show all");
    expect(screen.queryByText("output 1")).not.toBeInTheDocument();
    expect(screen.getByText("output 2")).toBeInTheDocument();
  });

  it.each([
    [true, 1, "No history yet"],
    [false, 0, "output 1"],
  ])("clears only after confirmation (confirmed: %s)", async (confirmed, clears, shown) => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(confirmed);
    const { user, api } = renderPanel([item("1")]);
    await screen.findByText("output 1");
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(confirm).toHaveBeenCalledWith(CLEAR_CONFIRMATION);
    expect(api.clearHistory).toHaveBeenCalledTimes(clears);
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(api.getHistory).toHaveBeenCalledTimes(1 + clears);
  });

  it("goes back with ← Back", async () => {
    const { user, onClose } = renderPanel([]);
    await user.click(screen.getByRole("button", { name: "← Back" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
