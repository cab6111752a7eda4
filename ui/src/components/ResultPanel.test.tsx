import { render, screen } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { advance, unmountNow } from "../test/timers";
import { ResultPanel, type ResultPanelProps } from "./ResultPanel";

function renderPanel(props: Partial<ResultPanelProps> = {}) {
  const api = installFakeBridge();
  const onOutput = vi.fn();
  const onBack = vi.fn();
  const utils = render(
    <ResultPanel result="Fixed text" onOutput={onOutput} onBack={onBack} isPasteable {...props} />,
  );
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime.bind(vi) });
  return { ...utils, api, onOutput, onBack, user };
}

const copyButton = () => screen.getByRole("button", { name: /Cop/ });
const pasteButton = () => screen.getByRole("button", { name: /Past/ });

describe("ResultPanel", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows a copy of the result in an editable box", () => {
    renderPanel();
    expect(screen.getByRole("textbox", { name: "Result" })).toHaveValue("Fixed text");
    expect(screen.queryByText("✏️ Edited")).not.toBeInTheDocument();
  });

  it.each(["", "  \n "])("disables Copy and Paste while the text is blank (%j)", (result) => {
    renderPanel({ result });
    expect(copyButton()).toBeDisabled();
    expect(pasteButton()).toBeDisabled();
  });

  it("copies the current text and reads ✓ Copied for 2000 ms", async () => {
    const { user, api } = renderPanel();
    await user.click(copyButton());
    expect(api.copyToClipboard).toHaveBeenCalledWith("Fixed text");
    expect(copyButton()).toHaveTextContent("✓ Copied");
    expect(copyButton()).toBeDisabled();
    advance(1999);
    expect(copyButton()).toHaveTextContent("✓ Copied");
    advance(1);
    expect(copyButton()).toHaveTextContent("📋 Copy");
    expect(copyButton()).toBeEnabled();
  });

  it("pastes at once, then reads Pasting... for 300 ms and ✓ Pasted for 2000 ms", async () => {
    const { user, onOutput } = renderPanel();
    await user.click(pasteButton());
    expect(onOutput).toHaveBeenCalledWith("Fixed text");
    expect(pasteButton()).toHaveTextContent("Pasting...");
    expect(pasteButton()).toBeDisabled();
    advance(300);
    expect(pasteButton()).toHaveTextContent("✓ Pasted");
    expect(pasteButton()).toBeDisabled();
    advance(2000);
    expect(pasteButton()).toHaveTextContent("↳ Paste");
    expect(pasteButton()).toBeEnabled();
  });

  it.each([
    [
      "the clipboard refused the text",
      { success: false, error: "The clipboard refused the answer, so nothing was pasted." },
      "The clipboard refused the answer, so nothing was pasted.",
    ],
    ["an answer without a reason", { success: false }, "Nothing was pasted."],
  ])("says so when nothing was pasted: %s", async (_name, outcome, shown) => {
    const onOutput = vi.fn(() => Promise.resolve(outcome));
    const { user } = renderPanel({ onOutput });
    await user.click(pasteButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(pasteButton()).toHaveTextContent("↳ Paste");
    expect(pasteButton()).toBeEnabled();
    advance(2300);
    expect(pasteButton()).toHaveTextContent("↳ Paste");

    onOutput.mockImplementation(() => Promise.resolve({ success: true }));
    await user.click(pasteButton());
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("never says Pasted when the result was only put on the clipboard", async () => {
    const onOutput = vi.fn(() => Promise.resolve({ success: true, typed: false }));
    const { user } = renderPanel({ onOutput });
    await user.click(pasteButton());
    expect(await screen.findByRole("status")).toHaveTextContent("Copied — press Ctrl+V to paste");
    advance(2300);
    expect(pasteButton()).toHaveTextContent("↳ Paste");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  describe("where the desktop could paste for Wordloom", () => {
    const allowButton = () => screen.queryByRole("button", { name: "Let Wordloom paste here" });

    it.each([
      ["available, not allowed", { available: true, allowed: false }, true],
      ["already allowed", { available: true, allowed: true }, false],
      ["not available", { available: false, allowed: false }, false],
    ])(
      "offers to allow it after a paste left on the clipboard: %s",
      async (_name, state, offered) => {
        const onOutput = vi.fn(() => Promise.resolve({ success: true, typed: false }));
        const { user, api } = renderPanel({ onOutput });
        vi.mocked(api.getRemotePaste).mockResolvedValue(state);
        await user.click(pasteButton());
        expect(await screen.findByRole("status")).toHaveTextContent(
          "Copied — press Ctrl+V to paste",
        );
        await vi.waitFor(() => expect(api.getRemotePaste).toHaveBeenCalled());
        if (offered)
          expect(
            await screen.findByRole("button", { name: "Let Wordloom paste here" }),
          ).toBeEnabled();
        else expect(allowButton()).not.toBeInTheDocument();
        expect(api.allowRemotePaste).not.toHaveBeenCalled();
      },
    );

    it("is not offered after a paste that typed", async () => {
      const onOutput = vi.fn(() => Promise.resolve({ success: true }));
      const { user, api } = renderPanel({ onOutput });
      await user.click(pasteButton());
      await Promise.resolve();
      expect(api.getRemotePaste).not.toHaveBeenCalled();
      expect(allowButton()).not.toBeInTheDocument();
    });

    it.each([
      [
        "allowed",
        { available: true, allowed: true, remembered: true },
        "Allowed — Paste now types here",
        "",
        false,
      ],
      [
        "allowed, but not kept for the next start",
        { available: true, allowed: true, remembered: false },
        "Allowed until Wordloom quits — Paste now types here",
        "",
        false,
      ],
      [
        "refused",
        { available: true, allowed: false, error: "Pasting was not allowed." },
        "Copied — press Ctrl+V to paste",
        "Pasting was not allowed.",
        true,
      ],
    ])(
      "asks the desktop once when pressed: %s",
      async (_name, answer, notice, error, stillOffered) => {
        const onOutput = vi.fn(() => Promise.resolve({ success: true, typed: false }));
        const { user, api } = renderPanel({ onOutput });
        vi.mocked(api.getRemotePaste).mockResolvedValue({ available: true, allowed: false });
        vi.mocked(api.allowRemotePaste).mockResolvedValue(answer);
        await user.click(pasteButton());
        await user.click(await screen.findByRole("button", { name: "Let Wordloom paste here" }));
        expect(api.allowRemotePaste).toHaveBeenCalledTimes(1);
        await vi.waitFor(() => expect(screen.getByRole("status")).toHaveTextContent(notice));
        if (error) expect(screen.getByRole("alert")).toHaveTextContent(error);
        else expect(screen.queryByRole("alert")).not.toBeInTheDocument();
        expect(allowButton() !== null).toBe(stillOffered);
      },
    );
  });

  it("disables only Paste where it cannot paste, with a tooltip", () => {
    renderPanel({ isPasteable: false });
    expect(pasteButton()).toBeDisabled();
    expect(pasteButton()).toHaveAttribute("data-tooltip", "Cannot paste in this location");
    expect(copyButton()).toBeEnabled();
  });

  it("pastes and copies the edited text and keeps the Edited badge", async () => {
    const { user, onOutput, api } = renderPanel();
    const box = screen.getByRole("textbox", { name: "Result" });
    await user.type(box, "!");
    expect(screen.getByText("✏️ Edited")).toBeInTheDocument();
    await user.clear(box);
    await user.type(box, "Mine");
    await user.click(pasteButton());
    await user.click(copyButton());
    expect(onOutput).toHaveBeenCalledWith("Mine");
    expect(api.copyToClipboard).toHaveBeenCalledWith("Mine");
    advance(5000);
    expect(screen.getByText("✏️ Edited")).toBeInTheDocument();
  });

  it("gives the Edited badge a row of its own under the box, off the text", async () => {
    const { user } = renderPanel();
    const box = screen.getByRole("textbox", { name: "Result" });
    await user.type(box, "!");
    const badge = screen.getByText("✏️ Edited");
    expect(badge).not.toHaveClass("absolute");
    expect(box.parentElement).not.toContainElement(badge);
    expect(box.compareDocumentPosition(badge) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it("goes back with ←", async () => {
    const { user, onBack } = renderPanel();
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("while the result streams in, keeps the box read-only and offers only Stop", async () => {
    const onStop = vi.fn();
    const { user, rerender, onOutput, onBack } = renderPanel({ result: "They're", onStop });
    const box = screen.getByRole("textbox", { name: "Result" });
    expect(box).toHaveAttribute("readonly");
    expect(box).toHaveAttribute("aria-busy", "true");
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Stop"]);
    await user.type(box, "!");
    expect(box).toHaveValue("They're");

    rerender(
      <ResultPanel
        result="They're going"
        onOutput={onOutput}
        onBack={onBack}
        isPasteable
        onStop={onStop}
      />,
    );
    expect(box).toHaveValue("They're going");
    await user.click(screen.getByRole("button", { name: "Stop" }));
    expect(onStop).toHaveBeenCalledTimes(1);

    rerender(
      <ResultPanel result="They're going" onOutput={onOutput} onBack={onBack} isPasteable />,
    );
    expect(box).not.toHaveAttribute("readonly");
    expect(box).toHaveAttribute("aria-busy", "false");
    expect(screen.queryByRole("button", { name: "Stop" })).not.toBeInTheDocument();
    await user.type(box, "!");
    expect(box).toHaveValue("They're going!");
    expect(copyButton()).toBeEnabled();
  });

  it("stops its timers when it goes away", async () => {
    const { user, unmount } = renderPanel();
    await user.click(copyButton());
    await user.click(pasteButton());
    unmountNow(unmount);
    expect(vi.getTimerCount()).toBe(0);
  });
});
