import { fireEvent, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import { BUILT_IN_ACTIONS } from "../../lib/actions";
import type { AIRequest, AIResponse, ExtractLinksResult, SettingsRecord } from "../../lib/types";
import { linkCase, linkDocument } from "../../test/linkCases";
import { deferred, FIX_GRAMMAR, renderPopup, settle, STREAMED, TEXT } from "./popupHarness";
import { choosePrompt } from "./runner";

const FIX_PROMPT = BUILT_IN_ACTIONS[0]?.prompt ?? "";
const answering = (result: string) =>
  vi.fn<(request: AIRequest) => Promise<AIResponse>>(() =>
    Promise.resolve({ result, error: null }),
  );

beforeEach(() => {
  for (const level of ["debug", "info", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation(() => undefined);
  }
});

/**
 * The message the provider gets for a request: the core puts the text in
 * place of every "{{text}}" of the prompt, or after a blank line when there is none.
 */
const providerMessage = ({ prompt, text }: AIRequest) =>
  prompt.includes("{{text}}") ? prompt.split("{{text}}").join(text) : `${prompt}\n\n${text}`;

describe("choosePrompt", () => {
  it.each([
    ["no one-time prompt", "", "Act: {{text}}", "Act: {{text}}", false],
    ["a blank one-time prompt", "  \n", "Act: {{text}}", "Act: {{text}}", false],
    ["a one-time prompt, untouched", " Haiku of {{text}} ", "x", " Haiku of {{text}} ", true],
  ])("%s", (_name, oneTime, action, prompt, used) => {
    expect(choosePrompt(action, oneTime)).toEqual({ prompt, usedOneTimePrompt: used });
  });
});

describe("running an AI action", () => {
  it("sends the prompt untouched with the text and the stored provider, then records it", async () => {
    const runAIAction = answering("Fixed.");
    const { runTile, api } = await renderPopup({ defaultProvider: "anthropic" }, { runAIAction });
    await runTile(FIX_GRAMMAR);
    expect(runAIAction).toHaveBeenCalledWith(
      { prompt: FIX_PROMPT, text: TEXT, provider: "anthropic" },
      STREAMED,
    );
    expect(api.addHistoryItem).toHaveBeenCalledWith({
      inputText: TEXT,
      outputText: "Fixed.",
      actionLabel: "Fix Grammar",
      isFavorite: false,
    });
  });

  it("records a custom prompt under its label", async () => {
    const settings: SettingsRecord = {
      customPrompts: [
        { id: "prompt-1", label: "Pirate", prompt: "Arr {{text}}", icon: "", enabled: true },
      ],
    };
    const { runTile, api } = await renderPopup(settings, { runAIAction: answering("Arr") });
    await runTile(/Pirate/);
    expect(api.addHistoryItem).toHaveBeenCalledWith(
      expect.objectContaining({ actionLabel: "Pirate" }),
    );
  });

  it("keeps the result on screen when its history entry cannot be written", async () => {
    const { runTile, view } = await renderPopup(
      {},
      {
        runAIAction: answering("Fixed."),
        addHistoryItem: vi.fn(() => Promise.reject(new Error("disk full"))),
      },
    );
    await runTile(FIX_GRAMMAR);
    expect(view()).toBe("result");
  });

  it("cancels a request still out when a new show comes, and drops its answer", async () => {
    const first = deferred<AIResponse>();
    const runAIAction = vi.fn<ElectronAPI["runAIAction"]>(() => first.promise);
    const { runTile, show, view, api } = await renderPopup({}, { runAIAction });
    await runTile(FIX_GRAMMAR, "first text");
    await show("second text");
    expect(runAIAction.mock.calls[0]?.[1]?.signal?.aborted).toBe(true);
    first.resolve({ result: "first answer", error: null });
    await settle();
    expect(view()).toBe("actions");
    expect(api.addHistoryItem).not.toHaveBeenCalled();
  });
});

describe("the one-time custom prompt", () => {
  const openOneTime = async (
    ui: Awaited<ReturnType<typeof renderPopup>>,
    text: string,
    selected = TEXT,
  ) => {
    await ui.show(selected);
    await ui.user.click(screen.getByRole("button", { name: /One-time Custom Prompt/ }));
    const box = screen.getByRole("textbox", { name: "One-time custom prompt" });
    fireEvent.input(box, { target: { value: text } });
    return box;
  };

  it("replaces a tile's prompt even collapsed, records One-Time Prompt, then empties", async () => {
    const runAIAction = answering("Haiku.");
    const ui = await renderPopup({}, { runAIAction });
    await openOneTime(ui, "Haiku of {{text}} then {{text}}");
    await ui.user.click(screen.getByRole("button", { name: /One-time Custom Prompt/ }));
    expect(screen.queryByRole("textbox", { name: "One-time custom prompt" })).toBeNull();

    await ui.user.click(screen.getByRole("button", { name: FIX_GRAMMAR }));
    await settle();
    expect(runAIAction).toHaveBeenCalledWith(
      expect.objectContaining({ prompt: "Haiku of {{text}} then {{text}}", text: TEXT }),
      STREAMED,
    );
    expect(ui.api.addHistoryItem).toHaveBeenCalledWith(
      expect.objectContaining({ actionLabel: "One-Time Prompt" }),
    );

    await ui.show(TEXT);
    const toggle = screen.getByRole("button", { name: /One-time Custom Prompt/ });
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    await ui.user.click(toggle);
    expect(screen.getByRole("textbox", { name: "One-time custom prompt" })).toHaveValue("");
  });

  it.each([
    ["one placeholder", "Haiku of {{text}}", TEXT, `Haiku of ${TEXT}`],
    ["two placeholders", "{{text}} / {{text}}", TEXT, `${TEXT} / ${TEXT}`],
    ["no placeholder", "Be brief", TEXT, `Be brief\n\n${TEXT}`],
    [
      "a text that holds a placeholder",
      "Quote: {{text}}",
      "use {{text}} here",
      "Quote: use {{text}} here",
    ],
    ["a text that holds $&", "Say {{text}}", "$& and $1", "Say $& and $1"],
  ])(
    "with %s reaches the provider with the text put in once",
    async (_name, oneTime, text, message) => {
      const runAIAction = answering("ok");
      const ui = await renderPopup({}, { runAIAction });
      await openOneTime(ui, oneTime, text);
      await ui.user.click(screen.getByRole("button", { name: "▶ Run Prompt" }));
      await settle();
      expect(runAIAction.mock.calls.map(([request]) => providerMessage(request))).toEqual([
        message,
      ]);
    },
  );

  it("is kept after an error, and while it holds text the markers still work", async () => {
    const runAIAction = vi.fn(() => Promise.resolve({ result: "", error: "Rate limited" }));
    const ui = await renderPopup({}, { runAIAction });
    await openOneTime(ui, "Summarise {{text}}");
    await ui.user.click(screen.getByRole("button", { name: "▶ Run Prompt" }));
    await settle();
    expect(ui.view()).toBe("error");
    await ui.user.click(screen.getByRole("button", { name: "← Back" }));
    expect(screen.getByRole("textbox", { name: "One-time custom prompt" })).toHaveValue(
      "Summarise {{text}}",
    );
    await ui.user.click(screen.getByRole("button", { name: /Search/ }));
    expect(ui.view()).toBe("search");
  });

  it.each([
    ["Control+Enter", true, { ctrlKey: true }, "Go {{text}}"],
    ["Command+Enter", true, { metaKey: true }, "Go {{text}}"],
    ["Enter alone", false, {}, "Go {{text}}"],
    ["Control+Enter on a blank prompt", false, { ctrlKey: true }, "   "],
  ])("%s in the box runs the prompt: %s", async (_name, runs, modifiers, text) => {
    const runAIAction = answering("ok");
    const ui = await renderPopup({}, { runAIAction });
    const box = await openOneTime(ui, text);
    // Named as on Linux and Windows, where Wordloom runs.
    expect(screen.getByText("or press Ctrl + Enter")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "▶ Run Prompt" })).toHaveProperty(
      "disabled",
      text.trim() === "",
    );
    fireEvent.keyDown(box, { key: "Enter", ...modifiers });
    await settle();
    expect(runAIAction).toHaveBeenCalledTimes(runs ? 1 : 0);
  });

  it("opens the palette on / instead of typing it", async () => {
    const ui = await renderPopup();
    const box = await openOneTime(ui, "a");
    box.focus();
    await ui.user.keyboard("/");
    expect(ui.view()).toBe("palette");
  });
});

describe("pasting a result", () => {
  const linked = linkCase("both_forms_on_two_lines");
  const edited = linkCase("www_gets_https");

  it.each<[string, SettingsRecord, string, string, unknown[]]>([
    ["a missing mode as auto", {}, "Plain answer", "pasteFormattedText", ["Plain answer", "auto"]],
    ["plain as text", { formattingMode: "plain" }, "Plain answer", "pasteText", ["Plain answer"]],
    [
      "another mode as formatted text",
      { formattingMode: "markdown" },
      "Plain answer",
      "pasteFormattedText",
      ["Plain answer", "markdown"],
    ],
    [
      "embedded links as HTML with the plain text",
      { formattingMode: "plain" },
      linked.text,
      "pasteHtml",
      [linkDocument(linked.body ?? ""), linked.result],
    ],
    [
      "links untouched when embedding is off",
      { autoEmbedLinks: false },
      linked.text,
      "pasteFormattedText",
      [linked.text, "auto"],
    ],
  ])("pastes %s", async (_name, settings, result, command, args) => {
    const { runTile, user, api } = await renderPopup(settings, {
      runAIAction: answering(result),
    });
    await runTile(FIX_GRAMMAR);
    await user.click(screen.getByRole("button", { name: "↳ Paste" }));
    expect(api[command as "pasteText"]).toHaveBeenCalledWith(...args);
    for (const other of ["pasteText", "pasteHtml", "pasteFormattedText"] as const) {
      if (other !== command) expect(api[other]).not.toHaveBeenCalled();
    }
  });

  // An edited result goes with the links of its own text, never the answer's.
  it.each<[string, string, string, unknown[]]>([
    [
      "still holds a reference",
      edited.text,
      "pasteHtml",
      [linkDocument(edited.body ?? ""), edited.text],
    ],
    ["holds no reference", "My own words", "pasteFormattedText", ["My own words", "auto"]],
  ])("pastes an edited result that %s", async (_name, edited, command, args) => {
    const { runTile, user, api } = await renderPopup({}, { runAIAction: answering(linked.text) });
    await runTile(FIX_GRAMMAR);
    fireEvent.input(screen.getByRole("textbox", { name: "Result" }), {
      target: { value: edited },
    });
    await user.click(screen.getByRole("button", { name: "↳ Paste" }));
    expect(api[command as "pasteText"]).toHaveBeenCalledWith(...args);
    for (const other of ["pasteText", "pasteHtml", "pasteFormattedText"] as const) {
      if (other !== command) expect(api[other]).not.toHaveBeenCalled();
    }
  });

  it("asks whether it can paste only in paste mode, and disables Paste on no", async () => {
    const checkPasteable = vi.fn(() => Promise.resolve({ pasteable: false }));
    const { runTile } = await renderPopup(
      { outputMode: "paste" },
      { runAIAction: answering("x"), checkPasteable },
    );
    await runTile(FIX_GRAMMAR);
    await settle();
    expect(checkPasteable).toHaveBeenCalledTimes(1);
    const paste = screen.getByRole("button", { name: "↳ Paste" });
    expect(paste).toBeDisabled();
    expect(paste).toHaveAttribute("data-tooltip", "Cannot paste in this location");
    expect(screen.getByRole("button", { name: "📋 Copy" })).toBeEnabled();
  });

  it.each<[string, SettingsRecord, () => Promise<{ pasteable: boolean }>]>([
    ["clipboard mode", { outputMode: "clipboard" }, () => Promise.resolve({ pasteable: false })],
    ["a failed check", { outputMode: "paste" }, () => Promise.reject(new Error("gone"))],
  ])("keeps Paste usable with %s", async (_name, settings, check) => {
    const checkPasteable = vi.fn(check);
    const { runTile } = await renderPopup(settings, {
      runAIAction: answering("x"),
      checkPasteable,
    });
    await runTile(FIX_GRAMMAR);
    await settle();
    expect(screen.getByRole("button", { name: "↳ Paste" })).toBeEnabled();
    expect(checkPasteable).toHaveBeenCalledTimes(settings.outputMode === "paste" ? 1 : 0);
  });
});

describe("retrying a failed action", () => {
  const retry = () => screen.getByRole("button", { name: "Retry" });

  it("sends the same request again and records the answer once", async () => {
    const runAIAction = vi
      .fn<(request: AIRequest) => Promise<AIResponse>>()
      .mockRejectedValueOnce(new Error("connection reset"))
      .mockResolvedValueOnce({ result: "", error: "Overloaded", errorKind: "overloaded" })
      .mockResolvedValue({ result: "Fixed.", error: null });
    const { runTile, user, view, api } = await renderPopup(
      { defaultProvider: "anthropic" },
      { runAIAction },
    );
    await runTile(FIX_GRAMMAR);
    await user.click(retry());
    await settle();
    expect(view()).toBe("error");
    await user.click(retry());
    await settle();
    expect(view()).toBe("result");
    const [first, ...again] = runAIAction.mock.calls.map(([request]) => request);
    expect(again).toEqual([first, first]);
    expect(api.addHistoryItem).toHaveBeenCalledTimes(1);
    expect(api.addHistoryItem).toHaveBeenCalledWith(
      expect.objectContaining({ inputText: TEXT, actionLabel: "Fix Grammar" }),
    );
  });

  it("embeds the links of the same text again after a refused call", async () => {
    const extractLinks = vi
      .fn<(text: string) => Promise<ExtractLinksResult>>()
      .mockRejectedValueOnce(new Error("the page was reloaded"))
      .mockResolvedValue({ result: "Docs (https://a.io)" });
    const { runTile, user, view } = await renderPopup({}, { extractLinks });
    await runTile(/Embed Links/, "Docs: a.io");
    await user.click(retry());
    await settle();
    expect(extractLinks.mock.calls).toEqual([["Docs: a.io"], ["Docs: a.io"]]);
    expect(view()).toBe("result");
  });

  it("offers no Retry where the same text can only fail again: no references in it", async () => {
    const extractLinks = vi.fn(() => Promise.resolve({ result: "", error: "No links found" }));
    const { runTile, view } = await renderPopup({}, { extractLinks });
    await runTile(/Embed Links/, "Nothing to link here.");
    expect(view()).toBe("error");
    expect(screen.getByRole("alert")).toHaveTextContent("No links found");
    expect(screen.queryByRole("button", { name: "Retry" })).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "← Back" })).toBeInTheDocument();
  });

  it("runs a one-time prompt again as it ran, and empties the box once it answers", async () => {
    const runAIAction = vi
      .fn<(request: AIRequest) => Promise<AIResponse>>()
      .mockResolvedValueOnce({ result: "", error: "Overloaded" })
      .mockResolvedValue({ result: "Haiku.", error: null });
    const ui = await renderPopup({}, { runAIAction });
    await ui.show("first text");
    await ui.user.click(screen.getByRole("button", { name: /One-time Custom Prompt/ }));
    const box = screen.getByRole("textbox", { name: "One-time custom prompt" });
    fireEvent.input(box, { target: { value: "Haiku of {{text}}" } });
    await ui.user.click(screen.getByRole("button", { name: "▶ Run Prompt" }));
    await settle();
    await ui.user.click(retry());
    await settle();

    const sent: unknown = expect.objectContaining({
      prompt: "Haiku of {{text}}",
      text: "first text",
    });
    expect(runAIAction.mock.calls.map(([request]) => request)).toEqual([sent, sent]);
    expect(ui.api.addHistoryItem).toHaveBeenCalledWith(
      expect.objectContaining({ inputText: "first text", actionLabel: "One-Time Prompt" }),
    );
    await ui.user.click(screen.getByRole("button", { name: "Back" }));
    const toggle = screen.getByRole("button", { name: /One-time Custom Prompt/ });
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    await ui.user.click(toggle);
    expect(screen.getByRole("textbox", { name: "One-time custom prompt" })).toHaveValue("");
  });
});
