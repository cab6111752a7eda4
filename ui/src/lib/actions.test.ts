import { describe, expect, it } from "vitest";
import {
  actionIcon,
  BUILT_IN_ACTIONS,
  gridList,
  historyLabel,
  offeredBuiltIns,
  offeredCustomPrompts,
  paletteList,
} from "./actions";
import type { CustomPrompt, SettingsRecord } from "./types";

const ALL_IDS = BUILT_IN_ACTIONS.map((a) => a.id);

const custom = (id: string, label: string, prompt = `${label}: {{text}}`, enabled = true) =>
  ({ id, label, prompt, icon: "🎯", enabled }) satisfies CustomPrompt;

describe("the built-in catalogue", () => {
  it("holds the seven actions in order", () => {
    expect(BUILT_IN_ACTIONS.map((a) => [a.id, a.label, a.icon])).toEqual([
      ["fix-grammar", "Fix Grammar", "✓"],
      ["rewrite", "Rewrite", "✏️"],
      ["make-shorter", "Make Shorter", "↙️"],
      ["make-longer", "Make Longer", "↗️"],
      ["explain", "Explain", "💡"],
      ["search", "Search", "🔍"],
      ["extract-links", "Embed Links", "🔗"],
    ]);
    expect(BUILT_IN_ACTIONS.every((a) => a.isBuiltIn === true)).toBe(true);
  });

  it.each([
    [
      "fix-grammar",
      "Fix grammar, spelling, and punctuation errors in the following text. Also improve sentence structure, word choice, and clarity where needed — while keeping the original meaning, tone, and style intact. Preserve any URLs or links exactly as they appear. Return only the improved text with no explanations:\n\n{{text}}",
    ],
    [
      "rewrite",
      "Rewrite the following text to be clearer and more professional. Preserve any URLs or links exactly as they appear. Return only the rewritten text:\n\n{{text}}",
    ],
    [
      "make-shorter",
      "Make the following text more concise while keeping the meaning. Preserve any URLs or links. Return only the shortened text:\n\n{{text}}",
    ],
    [
      "make-longer",
      "Expand the following text with more detail while keeping the same tone. Preserve any URLs or links. Return only the expanded text:\n\n{{text}}",
    ],
    ["explain", "Explain the meaning of the following text in simple terms:\n\n{{text}}"],
    ["search", "__SEARCH__"],
    ["extract-links", "__EXTRACT_LINKS__"],
  ])("%s has its exact prompt", (id, prompt) => {
    expect(BUILT_IN_ACTIONS.find((a) => a.id === id)?.prompt).toBe(prompt);
  });

  it.each([
    ["", "✨"],
    [undefined, "✨"],
    ["🎯", "🎯"],
  ])("icon %j is drawn as %s", (icon, shown) => {
    expect(actionIcon({ icon })).toBe(shown);
  });
});

describe("offered lists", () => {
  it.each<[string, SettingsRecord | null, string[]]>([
    ["no settings", null, ALL_IDS],
    ["an empty record", {}, ALL_IDS],
    [
      "two disabled",
      { disabledBuiltIns: ["rewrite", "search"] },
      ALL_IDS.filter((id) => id !== "rewrite" && id !== "search"),
    ],
    ["an unknown id disabled", { disabledBuiltIns: ["no-such-action"] }, ALL_IDS],
    ["all disabled", { disabledBuiltIns: ALL_IDS }, []],
  ])("built-ins with %s", (_name, settings, ids) => {
    expect(offeredBuiltIns(settings).map((a) => a.id)).toEqual(ids);
  });

  it("keeps only custom prompts whose enabled is true, in list order", () => {
    const prompts = [
      custom("prompt-2", "B"),
      custom("prompt-1", "A", "x", false),
      { ...custom("prompt-3", "C"), enabled: undefined as unknown as boolean },
      custom("prompt-0", "D"),
    ];
    expect(offeredCustomPrompts({ customPrompts: prompts }).map((p) => p.id)).toEqual([
      "prompt-2",
      "prompt-0",
    ]);
  });

  it("palette: built-ins then custom prompts, tagged, favourites ignored", () => {
    const settings: SettingsRecord = {
      disabledBuiltIns: ALL_IDS.slice(1),
      customPrompts: [custom("prompt-1", "Tone"), custom("prompt-2", "Off", "x", false)],
      favoriteActions: ["prompt-1"],
    };
    expect(paletteList(settings).map((e) => [e.kind, e.action.id])).toEqual([
      ["builtin", "fix-grammar"],
      ["custom", "prompt-1"],
    ]);
  });

  it("palette is empty with every built-in off and no enabled prompt", () => {
    expect(paletteList({ disabledBuiltIns: ALL_IDS, customPrompts: [] })).toEqual([]);
  });
});

describe("grid list", () => {
  const labels = (list: { label: string }[]) => list.map((a) => a.label);

  it.each<[string, string, boolean, string[], string[]]>([
    ["empty filter keeps all", "", false, [], labels([...BUILT_IN_ACTIONS])],
    ["mA matches in any case", "mA", false, [], ["Fix Grammar", "Make Shorter", "Make Longer"]],
    ["no match", "zzz", false, [], []],
    [
      "favourites first in catalogue order, not marking order",
      "",
      false,
      ["search", "rewrite"],
      ["Rewrite", "Search", "Fix Grammar", "Make Shorter", "Make Longer", "Explain", "Embed Links"],
    ],
    ["favourites only", "", true, ["explain", "fix-grammar"], ["Fix Grammar", "Explain"]],
    ["favourites only and filter", "ex", true, ["explain", "fix-grammar"], ["Explain"]],
    ["switch without favourites has no effect", "", true, [], labels([...BUILT_IN_ACTIONS])],
    ["unknown favourite with switch on gives nothing", "", true, ["gone"], []],
  ])("%s", (_name, filter, favoritesOnly, favoriteActions, expected) => {
    expect(labels(gridList(BUILT_IN_ACTIONS, { filter, favoritesOnly, favoriteActions }))).toEqual(
      expected,
    );
  });

  it("keeps a favourite custom prompt at the top of its own list", () => {
    const prompts = [custom("prompt-1", "Summarize"), custom("prompt-2", "Make formal")];
    const controls = { filter: "ma", favoritesOnly: false, favoriteActions: ["prompt-2"] };
    expect(labels(gridList(prompts, controls))).toEqual(["Make formal", "Summarize"]);
  });
});

describe("history label", () => {
  const shorter = BUILT_IN_ACTIONS[2]?.prompt ?? "";
  const settings: SettingsRecord = {
    customPrompts: [
      custom("prompt-1", "Pirate", "Say like a pirate: {{text}}", false),
      custom("prompt-2", "Pirate again", "Say like a pirate: {{text}}"),
      custom("prompt-3", "My shorter", shorter),
    ],
    disabledBuiltIns: ["make-shorter"],
  };

  it.each<[string, string, boolean, string]>([
    ["one-time prompt wins", shorter, true, "One-Time Prompt"],
    ["built-in, even when disabled and copied by a custom prompt", shorter, false, "Make Shorter"],
    [
      "first custom prompt with that text, enabled or not",
      "Say like a pirate: {{text}}",
      false,
      "Pirate",
    ],
    ["nothing matches", "Something else {{text}}", false, "AI Action"],
    ["prompt must match exactly", `${shorter} `, false, "AI Action"],
  ])("%s", (_name, prompt, oneTime, expected) => {
    expect(historyLabel(prompt, oneTime, settings)).toBe(expected);
  });
});
