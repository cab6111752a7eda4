import { render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { type ActionRecord, BUILT_IN_ACTIONS } from "../lib/actions";
import { unmountNow } from "../test/timers";
import { availableCount, CommandPalette, matchesSubsequence } from "./CommandPalette";

const custom: ActionRecord[] = [
  // Shares an id with a built-in: entries are told apart by kind and id.
  { id: "rewrite", label: "Pirate Speak", prompt: "Arr {{text}}", icon: "", enabled: true },
];

function renderPalette(builtIns: readonly ActionRecord[] = BUILT_IN_ACTIONS) {
  const onSelectAction = vi.fn();
  const onClose = vi.fn();
  render(
    <CommandPalette
      builtInActions={builtIns}
      customPrompts={custom}
      onSelectAction={onSelectAction}
      onClose={onClose}
      isDark={false}
    />,
  );
  return { onSelectAction, onClose, user: userEvent.setup() };
}

const labels = () =>
  screen.queryAllByRole("option").map((row) => row.querySelector(".truncate")?.textContent);
const selectedLabel = () =>
  screen
    .queryAllByRole("option")
    .find((row) => row.getAttribute("aria-selected") === "true")
    ?.querySelector(".truncate")?.textContent;

describe("matchesSubsequence", () => {
  it.each([
    ["Fix Grammar", "fg", true],
    ["Fix Grammar", "gf", false],
    ["Fix Grammar", "FIX", true],
    ["Fix Grammar", "", true],
    ["Fix Grammar", "fixx", false],
    ["Make Shorter", "mkst", true],
  ])("%s with %j → %s", (label, query, kept) => {
    expect(matchesSubsequence(label, query)).toBe(kept);
  });
});

describe("CommandPalette", () => {
  it("lists built-ins then custom prompts with their kind, focused on the search box", () => {
    renderPalette();
    expect(screen.getByPlaceholderText("Search actions... (type to filter)")).toHaveFocus();
    expect(labels()).toEqual([...BUILT_IN_ACTIONS.map((a) => a.label), "Pirate Speak"]);
    const pirate = screen.getAllByRole("option").at(-1);
    expect(pirate).toHaveTextContent("✨");
    expect(pirate).toHaveTextContent("Custom");
    expect(screen.getAllByRole("option")[0]).toHaveTextContent("Built-in");
    expect(screen.getByText("8 actions available")).toBeInTheDocument();
  });

  it.each([
    ["fg", ["Fix Grammar"], "1 action available"],
    ["gf", [], "0 actions available"],
  ])("the query %j keeps %j", async (query, kept, footer) => {
    const { user } = renderPalette();
    await user.keyboard(query);
    expect(labels()).toEqual(kept);
    expect(screen.getByText(footer)).toBeInTheDocument();
    if (kept.length === 0) expect(screen.getByText("No actions found")).toBeInTheDocument();
  });

  it("moves with the arrows within the list, runs with Enter and closes with Escape", async () => {
    const { user, onSelectAction, onClose } = renderPalette(BUILT_IN_ACTIONS.slice(0, 2));
    expect(selectedLabel()).toBe("Fix Grammar");
    await user.keyboard("{ArrowUp}");
    expect(selectedLabel()).toBe("Fix Grammar");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(selectedLabel()).toBe("Pirate Speak");
    expect(screen.getAllByRole("option").at(-1)).toHaveTextContent("↵");
    await user.keyboard("{ArrowUp}{Enter}");
    expect(onSelectAction).toHaveBeenCalledWith(BUILT_IN_ACTIONS[1]?.prompt);
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("selects nothing after Down on an empty list, until a new query", async () => {
    const { user, onSelectAction } = renderPalette();
    await user.keyboard("zz{ArrowDown}{Enter}");
    expect(onSelectAction).not.toHaveBeenCalled();
    await user.keyboard("{Backspace}{Backspace}");
    expect(selectedLabel()).toBe("Fix Grammar");
    await user.keyboard("{Enter}");
    expect(onSelectAction).toHaveBeenCalledWith(BUILT_IN_ACTIONS[0]?.prompt);
  });

  it("returns to the first entry when the query changes", async () => {
    const { user } = renderPalette();
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(selectedLabel()).toBe("Make Shorter");
    await user.keyboard("e");
    expect(selectedLabel()).toBe("Rewrite");
  });

  it("selects under the pointer and runs on click", async () => {
    const { user, onSelectAction } = renderPalette();
    await user.hover(screen.getByText("Explain"));
    expect(selectedLabel()).toBe("Explain");
    await user.click(screen.getByText("Pirate Speak"));
    expect(onSelectAction).toHaveBeenCalledWith("Arr {{text}}");
  });

  it("stops listening to the keys once removed", async () => {
    const onClose = vi.fn();
    const { unmount } = render(
      <CommandPalette
        builtInActions={[]}
        customPrompts={[]}
        onSelectAction={vi.fn()}
        onClose={onClose}
        isDark
      />,
    );
    unmountNow(unmount);
    await userEvent.setup().keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    [0, "0 actions available"],
    [1, "1 action available"],
    [2, "2 actions available"],
  ])("counts %d as %j", (count, text) => {
    expect(availableCount(count)).toBe(text);
  });
});
