import { fireEvent, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AIResponse } from "../../lib/types";
import { fakeAIStream } from "../../test/fakeAIStream";
import { linkCase, linkDocument } from "../../test/linkCases";
import { FIX_GRAMMAR, renderPopup, settle, TEXT } from "./popupHarness";

beforeEach(() => {
  for (const level of ["debug", "info", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation(() => undefined);
  }
});

/** The floating window with an AI action whose answer the test streams in. */
async function streamingPopup() {
  const stream = fakeAIStream();
  const popup = await renderPopup({}, { runAIAction: stream.runAIAction });
  return { ...popup, stream };
}

type Popup = Awaited<ReturnType<typeof streamingPopup>>;

const resultBox = () => screen.getByRole("textbox", { name: "Result" });
const stopButton = () => screen.getByRole("button", { name: "Stop" });
const queryStop = () => screen.queryByRole("button", { name: "Stop" });
/** What the page sees when the core hides its window. */
async function hideByTheCore() {
  Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));
  await settle();
  Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
}

const STOPPED: AIResponse = { result: "", error: "Stopped", errorKind: "stopped" };

describe("FloatingPopup: an answer that streams in", () => {
  it("waits with Stop until text arrives, then grows the text read-only", async () => {
    const { runTile, view, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR);
    expect(view()).toBe("loading");
    expect(stopButton()).toBeInTheDocument();

    await stream.call().send("\n  ");
    expect(view()).toBe("loading");
    await stream.call().send("They're");
    expect(view()).toBe("result");
    expect(resultBox()).toHaveValue("They're");
    await stream.call().send(" going\n");
    expect(resultBox()).toHaveValue("They're going\n");

    expect(resultBox()).toHaveAttribute("readonly");
    expect(stopButton()).toBeInTheDocument();
    expect(screen.getByText("• Working...")).toBeInTheDocument();
    for (const name of ["📋 Copy", "↳ Paste", "Back"]) {
      expect(screen.queryByRole("button", { name })).not.toBeInTheDocument();
    }
  });

  it("shows the finished answer with its links embedded, editable, and records it once", async () => {
    const { runTile, user, api, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR);
    const linked = linkCase("both_forms_on_two_lines");
    await stream.call().send(linked.text.slice(0, 6));
    await stream.call().send(linked.text.slice(6));
    await stream.call().answer({ result: linked.text, error: null });
    await settle();

    const shown = linked.result;
    expect(resultBox()).toHaveValue(shown);
    expect(resultBox()).not.toHaveAttribute("readonly");
    expect(queryStop()).not.toBeInTheDocument();
    expect(screen.queryByText("• Working...")).not.toBeInTheDocument();
    expect(screen.queryByText("Stopped")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "↳ Paste" }));
    expect(api.pasteHtml).toHaveBeenCalledWith(linkDocument(linked.body ?? ""), shown);

    // Escape now has no call to stop: it hides, and nothing is recorded again.
    await user.keyboard("{Escape}");
    await settle();
    expect(api.hideFloating).toHaveBeenCalledTimes(1);
    expect(stream.call().aborted()).toBe(false);
    expect(vi.mocked(api.addHistoryItem).mock.calls).toEqual([
      [{ inputText: TEXT, outputText: shown, actionLabel: "Fix Grammar", isFavorite: false }],
    ]);
  });

  it("keeps the text a stop leaves, unembedded, editable and marked Stopped, to copy or paste", async () => {
    const { runTile, user, api, view, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR);
    await stream.call().send("\nSee docs.example.com ");
    expect(screen.queryByText("Stopped")).not.toBeInTheDocument();
    await user.click(stopButton());
    await settle();

    expect(stream.call().aborted()).toBe(true);
    expect(view()).toBe("result");
    expect(resultBox()).toHaveValue("See docs.example.com");
    expect(resultBox()).not.toHaveAttribute("readonly");
    expect(screen.getByText("Stopped")).toBeInTheDocument();
    expect(api.addHistoryItem).toHaveBeenCalledWith({
      inputText: TEXT,
      outputText: "See docs.example.com",
      actionLabel: "Fix Grammar",
      isFavorite: false,
      stopped: true,
    });

    await user.type(resultBox(), "!");
    await user.click(screen.getByRole("button", { name: "📋 Copy" }));
    await user.click(screen.getByRole("button", { name: "↳ Paste" }));
    expect(api.copyToClipboard).toHaveBeenCalledWith("See docs.example.com!");
    expect(api.pasteFormattedText).toHaveBeenCalledWith("See docs.example.com!", "auto");
    expect(api.pasteHtml).not.toHaveBeenCalled();
  });

  it("goes back to the actions when stopped before any text, recording nothing", async () => {
    const { runTile, user, api, view, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR);
    await stream.call().send("  ");
    await user.click(stopButton());
    await settle();
    await stream.call().answer(STOPPED);
    await settle();
    expect(stream.call().aborted()).toBe(true);
    expect(view()).toBe("actions");
    expect(api.addHistoryItem).not.toHaveBeenCalled();
  });

  // kept: the text so far stays on screen and in the history; otherwise the
  // window moved on and the call leaves no trace.
  it.each<[string, (popup: Popup) => Promise<void>, { kept: boolean; hidden: boolean }]>([
    ["Stop", (p) => p.user.click(stopButton()), { kept: true, hidden: false }],
    ["Escape", (p) => p.user.keyboard("{Escape}"), { kept: true, hidden: false }],
    [
      "the close button",
      (p) => p.user.click(screen.getByRole("button", { name: "Close" })),
      { kept: false, hidden: true },
    ],
    ["a new show", (p) => p.show("next text"), { kept: false, hidden: false }],
    ["the window hidden by the core", hideByTheCore, { kept: true, hidden: false }],
  ])(
    "cancels a streaming call on %s and ignores its late pieces and answer",
    async (_name, cancel, { kept, hidden }) => {
      const popup = await streamingPopup();
      const { runTile, api, view, stream } = popup;
      await runTile(FIX_GRAMMAR);
      await stream.call().send("They're going");
      await cancel(popup);
      await settle();
      expect(stream.call().aborted()).toBe(true);
      const shown = view();

      await stream.call().send(" tomorrow");
      await stream.call().answer({ ...STOPPED, result: "They're going tomorrow" });
      await settle();
      expect(view()).toBe(shown);
      const box = screen.queryByRole<HTMLTextAreaElement>("textbox", { name: "Result" });
      expect(box?.value ?? "").not.toContain("tomorrow");
      expect(queryStop()).not.toBeInTheDocument();
      expect(api.hideFloating).toHaveBeenCalledTimes(hidden ? 1 : 0);
      expect(api.addHistoryItem).toHaveBeenCalledTimes(kept ? 1 : 0);
      if (kept) expect(resultBox()).toHaveValue("They're going");
    },
  );

  it.each([
    ["before any text", ""],
    ["mid-stream", "They're"],
  ])("stops on Escape %s and hides on the next Escape", async (_name, piece) => {
    const { runTile, user, api, view, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR);
    await stream.call().send(piece);
    await user.keyboard("{Escape}");
    await settle();
    expect(stream.call().aborted()).toBe(true);
    expect(view()).toBe(piece ? "result" : "actions");
    expect(api.hideFloating).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(api.hideFloating).toHaveBeenCalledTimes(1);
  });

  it("keeps a first action's late pieces and answer out of the second's result", async () => {
    const { runTile, api, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR, "first text");
    const first = stream.call();
    await first.send("First");
    await runTile(/Rewrite/, "second text");
    const second = stream.call();
    expect(first.aborted()).toBe(true);

    await second.send("Second");
    await first.send(" late");
    await first.answer({ result: "First answer", error: null });
    await settle();
    expect(resultBox()).toHaveValue("Second");
    expect(stopButton()).toBeInTheDocument();

    await second.answer({ result: "Second answer", error: null });
    await settle();
    expect(resultBox()).toHaveValue("Second answer");
    expect(vi.mocked(api.addHistoryItem).mock.calls).toEqual([
      [expect.objectContaining({ inputText: "second text", outputText: "Second answer" })],
    ]);
  });

  it.each([
    ["before any text", []],
    ["after some text", ["They're go"]],
  ])("shows an error answered %s, and Retry streams anew", async (_name, pieces) => {
    const { runTile, user, api, view, stream } = await streamingPopup();
    await runTile(FIX_GRAMMAR);
    for (const piece of pieces) await stream.call().send(piece);
    await stream.call().answer({ result: pieces.join(""), error: "Request failed: reset" });
    await settle();
    expect(view()).toBe("error");
    expect(screen.getByRole("alert")).toHaveTextContent("Request failed: reset");
    expect(api.addHistoryItem).not.toHaveBeenCalled();

    await user.click(screen.getByRole("button", { name: "Retry" }));
    await settle();
    expect(stopButton()).toBeInTheDocument();
    await stream.call().send("Fixed");
    expect(resultBox()).toHaveValue("Fixed");
  });

  it.each([
    ["kept after a stop", "stop", "Haiku of {{text}}"],
    ["emptied after a finished answer", "finish", ""],
  ])("keeps the one-time prompt %s", async (_name, ending, left) => {
    const { show, user, api, stream } = await streamingPopup();
    await show(TEXT);
    await user.click(screen.getByRole("button", { name: /One-time Custom Prompt/ }));
    fireEvent.input(screen.getByRole("textbox", { name: "One-time custom prompt" }), {
      target: { value: "Haiku of {{text}}" },
    });
    await user.click(screen.getByRole("button", { name: "▶ Run Prompt" }));
    await stream.call().send("Autumn");
    if (ending === "stop") await user.click(stopButton());
    else await stream.call().answer({ result: "Autumn", error: null });
    await settle();

    expect(api.addHistoryItem).toHaveBeenCalledWith(
      expect.objectContaining({ outputText: "Autumn", actionLabel: "One-Time Prompt" }),
    );
    await user.click(screen.getByRole("button", { name: "Back" }));
    const toggle = screen.getByRole("button", { name: /One-time Custom Prompt/ });
    if (toggle.getAttribute("aria-expanded") === "false") await user.click(toggle);
    expect(screen.getByRole("textbox", { name: "One-time custom prompt" })).toHaveValue(left);
  });
});
