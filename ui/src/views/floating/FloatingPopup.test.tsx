import { act, screen } from "@testing-library/preact";
import type { UserEvent as Ui } from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BUILT_IN_ACTIONS } from "../../lib/actions";
import { INTERACTION_FAILED_MARKER } from "../../lib/markers";
import type { AIResponse, HistoryItem, SettingsRecord } from "../../lib/types";
import { unmountNow } from "../../test/timers";
import type { FloatingView } from "./FloatingPopup";
import { deferred, FIX_GRAMMAR, renderPopup, settle, STREAMED, TEXT } from "./popupHarness";

/** The built-in tiles as the grid draws them, two to a row. */
const BUILT_IN_GRID = BUILT_IN_ACTIONS.map((action) => new RegExp(action.label));

const answer = (result: string): AIResponse => ({ result, error: null });

beforeEach(() => {
  for (const level of ["debug", "info", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation(() => undefined);
  }
});

describe("FloatingPopup: views and transitions", () => {
  it.each([
    ["a text", "  Some words \n", "actions"],
    ["only spaces and line feeds", "  \n \n ", "empty"],
    ["an empty payload", "", "empty"],
    ["the blocked-selection marker", INTERACTION_FAILED_MARKER, "error"],
  ])("a show with %s opens %s", async (_name, payload, expected) => {
    const { show, view } = await renderPopup();
    await show("earlier text");
    await show(payload);
    expect(view()).toBe(expected);
  });

  it("shows the trimmed text with its summary and the grid", async () => {
    const { show } = await renderPopup({ disabledBuiltIns: ["explain"] });
    await show("  Some selected words \n");
    expect(screen.getByText("“Some selected words”")).toBeInTheDocument();
    expect(screen.getByText("📝 3 words")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: FIX_GRAMMAR })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Explain/ })).not.toBeInTheDocument();
  });

  it("reports each show rendered once its text is in the document", async () => {
    const seen: (string | null)[] = [];
    const { show, root } = await renderPopup(
      {},
      { floatingRendered: vi.fn(() => void seen.push(root.textContent)) },
    );
    expect(seen).toEqual([]);
    await show("first words");
    await show("second words");
    expect(seen).toHaveLength(2);
    expect(seen[0]).toContain("first words");
    expect(seen[1]).toContain("second words");
  });

  it("explains a blocked selection and goes back to the empty panel", async () => {
    const { show, view, user, api } = await renderPopup();
    const reads = vi.mocked(api.getSettings).mock.calls.length;
    await show(INTERACTION_FAILED_MARKER);
    expect(screen.getByText("Text Interaction Blocked")).toBeInTheDocument();
    expect(screen.getByText("Run as administrator")).toBeInTheDocument();
    expect(api.getSettings).toHaveBeenCalledTimes(reads);
    // Nothing to run again: the text must be selected anew.
    expect(screen.queryByRole("button", { name: "Retry" })).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "← Back" }));
    expect(view()).toBe("empty");
  });

  it("continues from the empty panel with the trimmed typed text", async () => {
    const { show, view, user } = await renderPopup();
    await show("");
    const box = screen.getByPlaceholderText("Paste or type text here...");
    expect(box).toHaveFocus();
    const next = screen.getByRole("button", { name: "Continue →" });
    await user.type(box, "   ");
    expect(next).toBeDisabled();
    await user.type(box, "typed words ");
    await user.click(next);
    expect(view()).toBe("actions");
    expect(screen.getByText("“typed words”")).toBeInTheDocument();
    // The box starts empty next time.
    await show("");
    expect(screen.getByPlaceholderText("Paste or type text here...")).toHaveValue("");
  });

  it("goes loading → result for an AI action, and shows the answer", async () => {
    const pending = deferred<AIResponse>();
    const { runTile, view } = await renderPopup({}, { runAIAction: vi.fn(() => pending.promise) });
    await runTile(FIX_GRAMMAR);
    expect(view()).toBe("loading");
    expect(screen.getByText("• Working...")).toBeInTheDocument();
    pending.resolve(answer("They're going tomorrow"));
    await settle();
    expect(view()).toBe("result");
    expect(screen.getByRole("textbox", { name: "Result" })).toHaveValue("They're going tomorrow");
    expect(screen.queryByText("• Working...")).not.toBeInTheDocument();
  });

  it.each([
    [
      "an error in the answer",
      () => Promise.resolve({ result: "", error: "Invalid API key (401)" }),
    ],
    ["a refused call", () => Promise.reject(new Error("missing field `provider`"))],
  ])("shows %s verbatim in the error panel", async (_name, run) => {
    const { runTile, view } = await renderPopup({}, { runAIAction: vi.fn(run) });
    await runTile(FIX_GRAMMAR);
    expect(view()).toBe("error");
    expect(screen.getByRole("alert")).toHaveTextContent(
      /^(Invalid API key \(401\)|missing field `provider`)$/,
    );
  });

  it("keeps line breaks of an error", async () => {
    const { runTile } = await renderPopup(
      {},
      { runAIAction: vi.fn(() => Promise.resolve({ result: "", error: "first\nsecond" })) },
    );
    await runTile(FIX_GRAMMAR);
    expect(screen.getByRole("alert").textContent).toBe("first\nsecond");
    expect(screen.getByRole("alert")).toHaveClass("whitespace-pre-wrap");
  });

  it("refuses to run while no settings were ever read", async () => {
    const { runTile, view, api } = await renderPopup(
      {},
      { getSettings: vi.fn(() => Promise.reject(new Error("store closed"))) },
    );
    await runTile(FIX_GRAMMAR);
    expect(view()).toBe("error");
    expect(screen.getByRole("alert")).toHaveTextContent("Settings not loaded. Please try again!");
    expect(screen.queryByRole("button", { name: "Retry" })).not.toBeInTheDocument();
    expect(api.runAIAction).not.toHaveBeenCalled();
  });

  it("opens the search panel with the text as query, without a history entry", async () => {
    const { runTile, view, api } = await renderPopup();
    await runTile(/Search/);
    expect(view()).toBe("search");
    expect(screen.getByRole("textbox", { name: "Search query" })).toHaveValue(TEXT);
    expect(api.addHistoryItem).not.toHaveBeenCalled();
  });

  describe("link embedding", () => {
    it("shows the embedded text and records it as Embed Links", async () => {
      const extractLinks = vi.fn(() =>
        Promise.resolve({ result: "Docs (https://a.io)", html: "<a>Docs</a>" }),
      );
      const { runTile, view, api } = await renderPopup({}, { extractLinks });
      await runTile(/Embed Links/, "Docs: a.io");
      expect(extractLinks).toHaveBeenCalledWith("Docs: a.io");
      expect(view()).toBe("result");
      expect(api.addHistoryItem).toHaveBeenCalledWith({
        inputText: "Docs: a.io",
        outputText: "Docs (https://a.io)",
        actionLabel: "Embed Links",
        isFavorite: false,
      });
    });

    it.each([
      [
        "its error",
        { extractLinks: vi.fn(() => Promise.resolve({ result: "", error: "No links found" })) },
        "No links found",
      ],
      [
        "a refused call as a fixed text",
        { extractLinks: vi.fn(() => Promise.reject(new Error("bad args"))) },
        "Failed to extract links",
      ],
      [
        "a failed history entry as a fixed text",
        {
          extractLinks: vi.fn(() => Promise.resolve({ result: "x" })),
          addHistoryItem: vi.fn(() => Promise.reject(new Error("disk full"))),
        },
        "Failed to extract links",
      ],
    ])("shows %s", async (_name, overrides, message) => {
      const { runTile, view } = await renderPopup({}, overrides);
      await runTile(/Embed Links/);
      expect(view()).toBe("error");
      expect(screen.getByRole("alert")).toHaveTextContent(message);
    });
  });

  it("opens the palette with / from the grid's filter box, without typing it", async () => {
    const { show, view, user } = await renderPopup();
    await show(TEXT);
    await user.type(screen.getByPlaceholderText("Search actions..."), "/");
    expect(view()).toBe("palette");
    expect(screen.getByPlaceholderText("Search actions... (type to filter)")).toHaveValue("");
  });

  it("runs a palette entry chosen by keys; Escape there closes only the palette", async () => {
    const { show, view, user, api } = await renderPopup();
    await show(TEXT);
    await user.keyboard("/");
    await user.keyboard("fg{Enter}");
    await settle();
    expect(api.runAIAction).toHaveBeenCalledWith(
      expect.objectContaining({ prompt: BUILT_IN_ACTIONS[0]?.prompt, text: TEXT }),
      STREAMED,
    );

    await show(TEXT);
    await user.keyboard("/");
    expect(
      screen.getByText("Use ↑↓ to navigate, Enter to select, Esc to close"),
    ).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(view()).toBe("actions");
    expect(api.hideFloating).not.toHaveBeenCalled();
    // Over the grid, Escape hides the window again.
    await user.keyboard("{Escape}");
    expect(api.hideFloating).toHaveBeenCalledTimes(1);
  });

  it("moves between the action tiles with the arrow keys, row by row", async () => {
    const { show, user, api } = await renderPopup();
    await show(TEXT);
    const tile = (name: RegExp) => screen.getByRole("button", { name });
    await user.click(screen.getByPlaceholderText("Search actions..."));
    await user.keyboard("{ArrowDown}");
    expect(tile(FIX_GRAMMAR)).toHaveFocus();
    await user.keyboard("{ArrowRight}");
    expect(tile(/Rewrite/)).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    expect(tile(BUILT_IN_GRID[3] as RegExp)).toHaveFocus();
    await user.keyboard("{ArrowLeft}");
    expect(tile(BUILT_IN_GRID[2] as RegExp)).toHaveFocus();
    await user.keyboard("{ArrowUp}{ArrowUp}");
    expect(screen.getByPlaceholderText("Search actions...")).toHaveFocus();
    await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    await settle();
    expect(api.runAIAction).toHaveBeenCalledWith(
      expect.objectContaining({ prompt: BUILT_IN_ACTIONS[2]?.prompt }),
      STREAMED,
    );
  });

  it("shows a history entry's output as the result, and ← returns to the list as filtered", async () => {
    const item = (id: string, outputText: string, stopped?: boolean): HistoryItem => ({
      id,
      timestamp: Date.now(),
      inputText: "in",
      outputText,
      actionLabel: "Rewrite",
      isFavorite: false,
      ...(stopped === undefined ? {} : { stopped }),
    });
    const { show, view, user } = await renderPopup(
      {},
      {
        getHistory: vi.fn(() =>
          Promise.resolve([item("1", "earlier output"), item("2", "cut short", true)]),
        ),
      },
    );
    await show(TEXT);
    await user.click(screen.getByRole("button", { name: "History" }));
    expect(view()).toBe("history");
    await settle();
    await user.click(screen.getByText("earlier output"));
    expect(view()).toBe("result");
    expect(screen.getByRole("textbox", { name: "Result" })).toHaveValue("earlier output");
    expect(screen.queryByText("Stopped")).not.toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(view()).toBe("history");
    await user.type(screen.getByPlaceholderText("Search history..."), "cut");
    await settle();
    await user.click(screen.getByText("cut short"));
    expect(screen.getByText("Stopped")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Back" }));
    await settle();
    expect(screen.getByPlaceholderText("Search history...")).toHaveValue("cut");
    expect(screen.queryByText("earlier output")).not.toBeInTheDocument();
    // The list's own ← leads on to the actions, and the next visit starts unfiltered.
    await user.click(screen.getByRole("button", { name: "← Back" }));
    expect(view()).toBe("actions");
    await user.click(screen.getByRole("button", { name: "History" }));
    expect(screen.getByPlaceholderText("Search history...")).toHaveValue("");
  });

  it.each([
    [
      "history",
      async (user: Ui) => user.click(screen.getByRole("button", { name: "History" })),
      "← Back",
    ],
    [
      "search",
      async (user: Ui) => user.click(screen.getByRole("button", { name: /Search/ })),
      "← Back to Actions",
    ],
    [
      "result",
      async (user: Ui) => user.click(screen.getByRole("button", { name: FIX_GRAMMAR })),
      "Back",
    ],
    [
      "error",
      async (user: Ui) => user.click(screen.getByRole("button", { name: /Rewrite/ })),
      "← Back",
    ],
  ])("goes back from %s to the grid", async (_name, enter, back) => {
    const { show, view, user } = await renderPopup(
      {},
      {
        runAIAction: vi.fn((request: { prompt: string }) =>
          Promise.resolve(
            request.prompt === BUILT_IN_ACTIONS[0]?.prompt
              ? answer("fixed")
              : { result: "", error: "boom" },
          ),
        ),
      },
    );
    await show(TEXT);
    await enter(user);
    await settle();
    expect(view()).not.toBe("actions");
    await user.click(screen.getByRole("button", { name: back }));
    expect(view()).toBe("actions");
  });

  it("offers History and + Prompt only over the grid", async () => {
    const { show, user, api, runTile } = await renderPopup();
    await show(TEXT);
    await user.click(screen.getByRole("button", { name: "+ Prompt" }));
    expect(api.openSettings).toHaveBeenCalledWith("add-prompt");
    await user.click(screen.getByRole("button", { name: "Settings" }));
    expect(api.openSettings).toHaveBeenLastCalledWith();
    await runTile(/Search/);
    expect(screen.queryByRole("button", { name: "History" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "+ Prompt" })).not.toBeInTheDocument();
  });

  it("toggles a favourite, then re-sorts the grid once the pointer has left it", async () => {
    let favoriteActions: string[] = [];
    const getSettings = vi.fn(() => Promise.resolve<SettingsRecord>({ favoriteActions }));
    const toggleActionFavorite = vi.fn((id: string) => {
      favoriteActions = [id];
      return Promise.resolve();
    });
    const { show, user } = await renderPopup({}, { getSettings, toggleActionFavorite });
    await show(TEXT);
    const reads = getSettings.mock.calls.length;
    const star = screen.getAllByRole("button", { name: "Add to favorites" })[4] as HTMLElement;
    const firstTile = () =>
      screen.getAllByRole("button").find((b) => /Explain|Fix Grammar/.test(b.textContent));
    await user.click(star);
    await settle();
    expect(toggleActionFavorite).toHaveBeenCalledWith("explain");
    expect(getSettings).toHaveBeenCalledTimes(reads + 1);
    // Starred at once, but no tile moves under the pointer.
    expect(star).toHaveAccessibleName("Remove from favorites");
    expect(firstTile()).toHaveTextContent("Fix Grammar");
    await user.unhover(star);
    await user.hover(screen.getByText("📝 3 words"));
    await settle();
    expect(firstTile()).toHaveTextContent("Explain");
  });

  it("stops listening when removed", async () => {
    const dispose = vi.fn();
    const { unmount } = await renderPopup({}, { onShowFloating: vi.fn(() => dispose) });
    unmountNow(unmount);
    expect(dispose).toHaveBeenCalledTimes(1);
  });
});

type Popup = Awaited<ReturnType<typeof renderPopup>>;

describe("FloatingPopup: what lies over the panels", () => {
  it.each<[string, SettingsRecord, (popup: Popup) => Promise<void>]>([
    ["the grid", { favoriteActions: ["rewrite"] }, (popup) => popup.show(TEXT)],
    [
      "a result that cannot be pasted",
      { outputMode: "paste" },
      (popup) => popup.runTile(FIX_GRAMMAR),
    ],
    [
      "the history",
      {},
      async (popup) => {
        await popup.show(TEXT);
        await popup.user.click(screen.getByRole("button", { name: "History" }));
        await settle();
      },
    ],
  ])(
    "gives no button of %s a native tooltip, which would outlast a click",
    async (_name, settings, open) => {
      const item: HistoryItem = {
        id: "1",
        timestamp: Date.now(),
        inputText: "in",
        outputText: "out",
        actionLabel: "Rewrite",
        isFavorite: false,
      };
      const popup = await renderPopup(settings, {
        runAIAction: vi.fn(() => Promise.resolve(answer("fixed"))),
        checkPasteable: vi.fn(() => Promise.resolve({ pasteable: false })),
        getHistory: vi.fn(() => Promise.resolve([item])),
      });
      await open(popup);
      await settle();
      expect(popup.root.querySelectorAll("button[data-tooltip]").length).toBeGreaterThan(0);
      expect(popup.root.querySelectorAll("button[title]")).toHaveLength(0);
    },
  );

  it("keeps the resize grip in a strip of its own below the panel", async () => {
    const { runTile, root } = await renderPopup(
      {},
      { runAIAction: vi.fn(() => Promise.resolve(answer("fixed"))) },
    );
    await runTile(FIX_GRAMMAR);
    const grip = root.querySelector("[data-resize-grip]");
    const main = root.querySelector("main");
    expect(grip).not.toBeNull();
    expect(main?.contains(grip)).toBe(false);
    expect(main?.compareDocumentPosition(grip as Element)).toBe(Node.DOCUMENT_POSITION_FOLLOWING);
    expect(grip?.closest(".fixed, .absolute")).toBeNull();
  });
});

describe("FloatingPopup: without a usable provider", () => {
  const usable = (...answers: boolean[]) => {
    const check = vi.fn<() => Promise<{ usable: boolean }>>();
    for (const answer of answers) check.mockResolvedValueOnce({ usable: answer });
    return { checkProviderUsable: check.mockResolvedValue({ usable: answers.at(-1) ?? true }) };
  };
  const connectHeading = () => screen.queryByRole("heading", { name: "Connect an AI provider" });

  it("opens on Connect an AI provider at once, and ← leads to the actions", async () => {
    const { show, view, user, api } = await renderPopup({}, usable(false));
    await show(TEXT);
    expect(view()).toBe("connect");
    expect(connectHeading()).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Open Providers settings" }));
    expect(api.openSettings).toHaveBeenCalledWith("providers");
    await user.click(screen.getByRole("button", { name: "← Back" }));
    expect(view()).toBe("actions");
    expect(api.runAIAction).not.toHaveBeenCalled();
  });

  it.each<[string, boolean[], FloatingView]>([
    ["a provider connected since the last show", [false, true], "actions"],
    ["the provider's key removed since the last show", [true, false], "connect"],
    ["still none", [false, false], "connect"],
  ])("follows the fresh answer at each show: %s", async (_name, answers, expected) => {
    const { show, view } = await renderPopup({}, usable(...answers));
    await show(TEXT);
    expect(view()).toBe(expected);
  });

  it("keeps a show hidden until it knows, while no provider was usable", async () => {
    const fresh = deferred<{ usable: boolean }>();
    const checkProviderUsable = vi
      .fn<() => Promise<{ usable: boolean }>>()
      .mockResolvedValueOnce({ usable: false })
      .mockReturnValueOnce(fresh.promise);
    const { show, view, root } = await renderPopup({}, { checkProviderUsable });
    await show(TEXT);
    await settle();
    expect(root).not.toHaveClass("floating-ready");
    fresh.resolve({ usable: true });
    await settle();
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    expect(view()).toBe("actions");
    expect(root).toHaveClass("floating-ready");
  });

  it("asks to connect one after a typed text too", async () => {
    const { show, view, user } = await renderPopup({}, usable(false));
    await show("");
    await user.type(screen.getByPlaceholderText("Paste or type text here..."), "typed");
    await user.click(screen.getByRole("button", { name: "Continue →" }));
    expect(view()).toBe("connect");
  });
});

describe("FloatingPopup: failures the core recognised", () => {
  const failing = (failure: Omit<AIResponse, "result">) => ({
    runAIAction: vi.fn(() => Promise.resolve({ result: "", ...failure })),
  });
  const openProviders = () => screen.getByRole("button", { name: "Open Providers settings" });

  it("asks to connect a provider instead of showing a missing key's error", async () => {
    const { runTile, view, user, api } = await renderPopup(
      {},
      failing({ error: "No API key configured", errorKind: "no-key", errorHint: "No key." }),
    );
    await runTile(FIX_GRAMMAR);
    expect(screen.getByRole("heading", { name: "Connect an AI provider" })).toBeInTheDocument();
    expect(
      screen.getByText(
        "Add an API key or the address of a local model server to start using AI actions.",
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText("No API key configured")).not.toBeInTheDocument();
    await user.click(openProviders());
    expect(api.openSettings).toHaveBeenCalledWith("providers");
    await user.click(screen.getByRole("button", { name: "← Back" }));
    expect(view()).toBe("actions");
  });

  it.each(["key", "model"])(
    "puts the hint of a refused %s first and offers the Providers settings",
    async (kind) => {
      const { runTile, user, api } = await renderPopup(
        {},
        failing({ error: "401 invalid_api_key", errorKind: kind, errorHint: "OpenAI refused it." }),
      );
      await runTile(FIX_GRAMMAR);
      const alert = screen.getByRole("alert");
      expect(alert.firstElementChild).toHaveTextContent("OpenAI refused it.");
      expect(alert.firstElementChild).toHaveClass("font-bold");
      expect(alert).toHaveTextContent(/^OpenAI refused it\.401 invalid_api_key$/);
      await user.click(openProviders());
      expect(api.openSettings).toHaveBeenCalledWith("providers");
    },
  );

  it.each([
    ["a hint", "Too many requests; wait a moment.", /^Too many requests; wait a moment\.429$/],
    ["no hint", undefined, /^429$/],
  ])("shows another kind's error with %s and no way to the settings", async (_name, hint, text) => {
    const { runTile } = await renderPopup(
      {},
      failing({ error: "429", errorKind: "rate-limit", errorHint: hint }),
    );
    await runTile(FIX_GRAMMAR);
    expect(screen.getByRole("alert")).toHaveTextContent(text);
    expect(
      screen.queryByRole("button", { name: "Open Providers settings" }),
    ).not.toBeInTheDocument();
  });

  it.each([
    ["a later failure", (popup: Popup) => popup.runTile(FIX_GRAMMAR), /^timeout$/],
    [
      "a blocked selection",
      (popup: Popup) => popup.show(INTERACTION_FAILED_MARKER),
      /^Text Interaction Blocked/,
    ],
  ])("drops the connect panel for %s", async (_name, next, text) => {
    const runAIAction = vi
      .fn<() => Promise<AIResponse>>()
      .mockResolvedValueOnce({ result: "", error: "no key", errorKind: "no-key" })
      .mockResolvedValueOnce({ result: "", error: "timeout" });
    const popup = await renderPopup({}, { runAIAction });
    await popup.runTile(FIX_GRAMMAR);
    await next(popup);
    expect(screen.getByRole("alert")).toHaveTextContent(text);
    expect(screen.queryByRole("heading", { name: "Connect an AI provider" })).toBeNull();
  });
});

describe("FloatingPopup: hiding and the reveal", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const frames = async (count: number) => {
    for (let i = 0; i < count; i += 1) {
      await act(() => {
        vi.advanceTimersToNextFrame();
      });
    }
    await settle();
  };

  it.each([
    ["the grid", TEXT],
    ["the empty panel", ""],
    ["the error panel", INTERACTION_FAILED_MARKER],
  ])("Escape hides at once from %s", async (_name, payload) => {
    const { show, user, root, api } = await renderPopup();
    await show(payload);
    await user.keyboard("{Escape}");
    expect(root).toHaveClass("floating-instant-hide");
    expect(root).not.toHaveClass("floating-ready");
    expect(api.hideFloating).toHaveBeenCalledTimes(1);
  });

  it("the close button hides the same way", async () => {
    const { show, user, root, api } = await renderPopup();
    await show(TEXT);
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(root).toHaveClass("floating-instant-hide");
    expect(api.hideFloating).toHaveBeenCalledTimes(1);
  });

  it("reveals with cached settings two frames after the show, before the fresh read", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const fresh = deferred<SettingsRecord>();
    const getSettings = vi
      .fn<() => Promise<SettingsRecord>>()
      .mockResolvedValueOnce({ theme: "light" })
      .mockReturnValueOnce(fresh.promise);
    const { show, root } = await renderPopup({}, { getSettings });
    expect(root.className).toBe("");

    await show(TEXT);
    expect(root).toHaveClass("floating-instant-hide");
    await frames(1);
    expect(root).not.toHaveClass("floating-ready");
    await frames(1);
    expect(root).toHaveClass("floating-ready");
    expect(root).not.toHaveClass("floating-instant-hide");

    fresh.resolve({ theme: "dark" });
    await settle();
    await frames(2);
    expect(root).toHaveClass("floating-ready");
    expect(root.querySelector("[data-view]")).toHaveClass("bg-gray-800");
  });

  it("without cached settings waits for the read, and stays hidden when it fails", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const reads = [deferred<SettingsRecord>(), deferred<SettingsRecord>()];
    let call = 0;
    const getSettings = vi.fn(() => (reads[call++] as (typeof reads)[0]).promise);
    const { show, root } = await renderPopup({}, { getSettings });

    await show(TEXT);
    await frames(2);
    expect(root).toHaveClass("floating-instant-hide");
    reads[1]?.reject(new Error("store closed"));
    await settle();
    await frames(2);
    expect(root).not.toHaveClass("floating-ready");

    // The start-up read answering later does not reveal a show by itself.
    reads[0]?.resolve({});
    await settle();
    await frames(2);
    expect(root).not.toHaveClass("floating-ready");
  });

  it("reveals the blocked-selection panel without reading the settings", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const getSettings = vi.fn(() => new Promise<SettingsRecord>(() => undefined));
    const { show, root } = await renderPopup({}, { getSettings });
    await show(INTERACTION_FAILED_MARKER);
    await frames(2);
    expect(root).toHaveClass("floating-ready");
    expect(getSettings).toHaveBeenCalledTimes(1);
  });
});
