import { describe, expect, it } from "vitest";
import type { CustomPrompt } from "../../lib/types";
import { PROMPT_ICONS, moveEntry, newPromptId, storePrompt } from "./customPrompts";

const prompt = (id: string, fields: Partial<CustomPrompt> = {}): CustomPrompt => ({
  id,
  label: id,
  prompt: `${id}: {{text}}`,
  icon: "✨",
  enabled: true,
  ...fields,
});

describe("PROMPT_ICONS", () => {
  it("offers twenty distinct icons, the new-prompt icon first", () => {
    expect(PROMPT_ICONS).toHaveLength(20);
    expect(new Set(PROMPT_ICONS).size).toBe(20);
    expect(PROMPT_ICONS[0]).toBe("✨");
    expect(PROMPT_ICONS[19]).toBe("🌐");
  });
});

describe("newPromptId", () => {
  it.each([
    [1700000000000, 0.123456789, "prompt-1700000000000-4fzzzx"],
    [5, 0.5, "prompt-5-i"],
    [5, 0, "prompt-5-0"],
  ])("time %d and fraction %d give %s", (now, random, id) => {
    expect(newPromptId(now, random)).toBe(id);
  });

  it("makes ids of the stored form from the clock and the random source", () => {
    expect(newPromptId()).toMatch(/^prompt-\d{13}-[0-9a-z]{1,6}$/);
  });
});

describe("storePrompt", () => {
  const first = prompt("a");
  const list = [first, prompt("b", { enabled: false, icon: "🚀" })];

  it("appends a new, enabled entry with label and template trimmed", () => {
    const stored = storePrompt(list, {
      id: "new",
      label: "  Pirate  ",
      template: " Arr {{text}}\n",
      icon: "🔥",
    });
    expect(stored).toEqual([
      ...list,
      { id: "new", label: "Pirate", prompt: "Arr {{text}}", icon: "🔥", enabled: true },
    ]);
  });

  it("updates an entry in place and keeps its other fields, enabled among them", () => {
    const withExtra = [first, { ...prompt("b", { enabled: false }), extra: 1 } as CustomPrompt];
    const stored = storePrompt(withExtra, {
      id: "b",
      label: "B2",
      template: "x {{text}}",
      icon: "⭐",
    });
    expect(stored).toEqual([
      first,
      { id: "b", label: "B2", prompt: "x {{text}}", icon: "⭐", enabled: false, extra: 1 },
    ]);
  });

  it.each([
    ["blank label", "   ", "x"],
    ["blank template", "Label", " \n\t "],
  ])("refuses a %s", (_name, label, template) => {
    expect(storePrompt(list, { id: "new", label, template, icon: "✨" })).toBeNull();
  });

  it("does not check the template for the placeholder", () => {
    expect(
      storePrompt([], { id: "n", label: "L", template: "no placeholder", icon: "✨" }),
    ).toHaveLength(1);
  });
});

describe("moveEntry", () => {
  const list = ["a", "b", "c"];

  it.each([
    [1, -1, ["b", "a", "c"]],
    [1, 1, ["a", "c", "b"]],
    [2, -1, ["a", "c", "b"]],
    [0, 1, ["b", "a", "c"]],
  ] as const)("moves index %d by %d", (index, step, moved) => {
    expect(moveEntry(list, index, step)).toEqual(moved);
    expect(list).toEqual(["a", "b", "c"]);
  });

  it.each([
    [0, -1],
    [2, 1],
    [5, -1],
  ] as const)("leaves the list alone past an end (index %d, step %d)", (index, step) => {
    expect(moveEntry(list, index, step)).toBeNull();
  });
});
