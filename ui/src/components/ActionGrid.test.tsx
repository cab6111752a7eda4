import { render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { type ActionRecord, BUILT_IN_ACTIONS } from "../lib/actions";
import { ActionGrid, type ActionGridProps, arrowTarget, type TileTarget } from "./ActionGrid";

const customPrompts: ActionRecord[] = [
  { id: "prompt-1", label: "Pirate Speak", prompt: "Pirate: {{text}}", icon: "", enabled: true },
  { id: "prompt-2", label: "Summarize", prompt: "Sum: {{text}}", icon: "🎯", enabled: true },
];

function renderGrid(props: Partial<ActionGridProps> = {}) {
  const onAction = vi.fn();
  const onToggleFavorite = vi.fn();
  const utils = render(
    <ActionGrid
      builtInActions={BUILT_IN_ACTIONS}
      customPrompts={customPrompts}
      onAction={onAction}
      isDark={false}
      favoriteActions={[]}
      onToggleFavorite={onToggleFavorite}
      {...props}
    />,
  );
  return { ...utils, onAction, onToggleFavorite, user: userEvent.setup() };
}

/** The labels of the action tiles, in the order drawn. */
const tileLabels = () =>
  screen
    .queryAllByRole("button")
    .map((button) => button.textContent)
    .filter((text) => /\p{L}{3}/u.test(text))
    .map((text) => text.replace(/^\P{L}+/u, ""))
    .filter((text) => !text.includes("favorites"));

describe("ActionGrid", () => {
  it("runs the action's prompt when a tile is clicked", async () => {
    const { user, onAction } = renderGrid();
    await user.click(screen.getByRole("button", { name: /Rewrite/ }));
    expect(onAction).toHaveBeenCalledWith(BUILT_IN_ACTIONS[1]?.prompt);
  });

  it("toggles a favourite with the star without running the action", async () => {
    const { user, onAction, onToggleFavorite } = renderGrid();
    const stars = screen.getAllByRole("button", { name: "Add to favorites" });
    await user.click(stars[0] as HTMLElement);
    expect(onToggleFavorite).toHaveBeenCalledWith("fix-grammar");
    expect(onAction).not.toHaveBeenCalled();
  });

  it("marks favourites with a filled star and puts them first in their section", () => {
    renderGrid({ favoriteActions: ["explain", "prompt-2"] });
    expect(screen.getAllByRole("button", { name: "Remove from favorites" })).toHaveLength(2);
    expect(tileLabels().slice(0, 2)).toEqual(["Explain", "Fix Grammar"]);
    expect(tileLabels().slice(-2)).toEqual(["Summarize", "Pirate Speak"]);
  });

  it("shows ✨ for an action without an icon", () => {
    renderGrid();
    expect(screen.getByRole("button", { name: /Pirate Speak/ })).toHaveTextContent("✨");
  });

  it("filters by label and clears the filter with ✕", async () => {
    const { user } = renderGrid();
    expect(screen.queryByRole("button", { name: "Clear filter" })).not.toBeInTheDocument();

    const filterBox = screen.getByPlaceholderText("Search actions...");
    await user.type(filterBox, "mA");
    expect(tileLabels()).toEqual(["Fix Grammar", "Make Shorter", "Make Longer", "Summarize"]);
    expect(screen.getByText("Custom Prompts")).toBeInTheDocument();

    await user.clear(filterBox);
    await user.type(filterBox, "sho");
    expect(tileLabels()).toEqual(["Make Shorter"]);
    expect(screen.queryByText("Custom Prompts")).not.toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Clear filter" }));
    expect(screen.getByPlaceholderText("Search actions...")).toHaveValue("");
    expect(tileLabels()).toHaveLength(BUILT_IN_ACTIONS.length + customPrompts.length);
    expect(screen.getByText("Custom Prompts")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Clear filter" })).not.toBeInTheDocument();
  });

  it("disables the favourites switch while there are no favourites", () => {
    renderGrid({ favoriteActions: [] });
    const toggle = screen.getByRole("button", { name: "Favorites only" });
    expect(toggle).toBeDisabled();
    expect(toggle).toHaveAttribute("data-tooltip", "No favorites yet");
  });

  it("switches to favourites only and back, with its tooltips", async () => {
    const { user } = renderGrid({ favoriteActions: ["rewrite"] });
    const toggle = screen.getByRole("button", { name: "Favorites only" });
    expect(toggle).toHaveAttribute("data-tooltip", "Show favorites only");
    expect(toggle).toHaveTextContent("☆");

    await user.click(toggle);
    expect(toggle).toHaveAttribute("data-tooltip", "Show all");
    expect(toggle).toHaveTextContent("★");
    expect(tileLabels()).toEqual(["Rewrite"]);

    await user.click(toggle);
    expect(tileLabels()).toHaveLength(BUILT_IN_ACTIONS.length + customPrompts.length);
  });

  it.each<[string, Partial<ActionGridProps>, string | null, string]>([
    ["a filter that matches nothing", {}, "zzz", 'No actions found for "zzz"'],
    ["only unknown favourites", { favoriteActions: ["gone"] }, null, "No favorite actions yet"],
    ["nothing offered", { builtInActions: [], customPrompts: [] }, "", "No actions available"],
  ])("says so when %s", async (_name, props, filter, message) => {
    const { user } = renderGrid(props);
    if (filter === null) await user.click(screen.getByRole("button", { name: "Favorites only" }));
    else if (filter) await user.type(screen.getByPlaceholderText("Search actions..."), filter);
    expect(screen.getByText(message)).toBeInTheDocument();
  });

  it.each([
    ["tiles", {}],
    ["no tiles", { builtInActions: [], customPrompts: [] }],
  ])("tells how to open the command palette, with %s", (_name, props) => {
    renderGrid(props);
    expect(screen.getByText(/for all commands/)).toHaveTextContent(/^Press \/ for all commands$/);
  });

  it("tints chips with the accent colour", () => {
    renderGrid({ customThemeColor: "#0ea5e9" });
    const chip = screen.getByRole("button", { name: /Rewrite/ }).querySelector("span");
    expect(chip).toHaveStyle({ background: "rgba(14, 165, 233, 0.1)", color: "#0ea5e9" });
  });
});

describe("arrowTarget", () => {
  // Two sections of 5 and 2 tiles, two to a row:
  //   0 1 / 2 3 / 4      then      5 6
  it.each<[string, number, TileTarget | null]>([
    ["ArrowRight", 0, 1],
    ["ArrowRight", 4, 5],
    ["ArrowRight", 6, null],
    ["ArrowLeft", 5, 4],
    ["ArrowLeft", 0, null],
    ["ArrowDown", 1, 3],
    ["ArrowDown", 3, 4],
    ["ArrowDown", 4, 5],
    ["ArrowDown", 6, null],
    ["ArrowUp", 6, 4],
    ["ArrowUp", 5, 4],
    ["ArrowUp", 3, 1],
    ["ArrowUp", 1, "filter"],
    ["Enter", 1, null],
  ])("%s from tile %i goes to %s", (key, at, expected) => {
    expect(arrowTarget(key, at, [5, 2], 2)).toBe(expected);
  });

  it.each<[string, number, TileTarget | null]>([
    ["ArrowDown", 1, 3],
    ["ArrowUp", 0, "filter"],
    ["ArrowDown", 2, null],
  ])("skips a section without tiles: %s from %i", (key, at, expected) => {
    expect(arrowTarget(key, at, [0, 4], 2)).toBe(expected);
  });
});
