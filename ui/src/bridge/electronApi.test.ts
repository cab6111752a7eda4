import { describe, expect, it, vi } from "vitest";
import { createElectronAPI, type ElectronAPI } from "./electronApi";
import type { Transport } from "./transport";

type Call = [command: string, args: Record<string, unknown>];

function fakeTransport(answer: unknown = null) {
  const calls: Call[] = [];
  const transport: Transport = {
    invoke: vi.fn((command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      return Promise.resolve(answer);
    }),
    invokeWithProgress: vi.fn(),
    listen: vi.fn(),
  };
  return { transport, calls };
}

const request = { prompt: "p", text: "t", provider: "openai" };
const models = { provider: "openai", baseUrl: "http://localhost:11434/v1", key: "" } as const;
const probe = { ...models, model: "llama3" };
const item = { inputText: "i", outputText: "o", actionLabel: "Rewrite", isFavorite: false };

// [name, call, command, argument object, awaitable]
const CASES: [string, (api: ElectronAPI) => unknown, string, Record<string, unknown>, boolean][] = [
  ["getSelectedText", (a) => a.getSelectedText(), "get_selected_text", {}, true],
  ["runAIAction", (a) => a.runAIAction(request), "run_ai_action", { request }, true],
  ["getSettings", (a) => a.getSettings(), "get_settings", {}, true],
  [
    "saveSettings",
    (a) => a.saveSettings({ theme: "dark" }),
    "save_settings",
    { settings: { theme: "dark" } },
    true,
  ],
  ["exportSettings", (a) => a.exportSettings(), "export_settings", {}, true],
  ["importSettings", (a) => a.importSettings(), "import_settings", {}, true],
  ["hideFloating", (a) => a.hideFloating(), "hide_floating", {}, false],
  ["floatingRendered", (a) => a.floatingRendered(), "floating_rendered", {}, false],
  ["getStartAtLogin", (a) => a.getStartAtLogin(), "get_start_at_login", {}, true],
  ["getRemotePaste", (a) => a.getRemotePaste(), "get_remote_paste", {}, true],
  ["allowRemotePaste", (a) => a.allowRemotePaste(), "allow_remote_paste", {}, true],
  [
    "setStartAtLogin",
    (a) => a.setStartAtLogin(true),
    "set_start_at_login",
    { enabled: true },
    true,
  ],
  [
    "getDesktopShortcut with a hotkey",
    (a) => a.getDesktopShortcut("Ctrl+K"),
    "get_desktop_shortcut",
    { hotkey: "Ctrl+K" },
    true,
  ],
  [
    "getDesktopShortcut without a hotkey",
    (a) => a.getDesktopShortcut(),
    "get_desktop_shortcut",
    { hotkey: null },
    true,
  ],
  [
    "registerDesktopShortcut",
    (a) => a.registerDesktopShortcut("Ctrl+K"),
    "register_desktop_shortcut",
    { hotkey: "Ctrl+K" },
    true,
  ],
  ["removeDesktopShortcut", (a) => a.removeDesktopShortcut(), "remove_desktop_shortcut", {}, true],
  ["copyToClipboard", (a) => a.copyToClipboard("x"), "copy_to_clipboard", { text: "x" }, false],
  ["pasteText", (a) => a.pasteText("x"), "paste_text", { text: "x" }, true],
  [
    "pasteHtml",
    (a) => a.pasteHtml("<b>x</b>", "x"),
    "paste_html",
    { html: "<b>x</b>", text: "x" },
    true,
  ],
  [
    "pasteFormattedText",
    (a) => a.pasteFormattedText("x", "auto"),
    "paste_formatted_text",
    { text: "x", formattingMode: "auto" },
    true,
  ],
  ["checkPasteable", (a) => a.checkPasteable(), "check_pasteable", {}, true],
  [
    "openSettings with a tab",
    (a) => a.openSettings("prompts"),
    "open_settings",
    { tab: "prompts" },
    false,
  ],
  ["openSettings without a tab", (a) => a.openSettings(), "open_settings", { tab: null }, false],
  ["searchGoogle", (a) => a.searchGoogle("q"), "search_google", { query: "q" }, true],
  ["openUrl", (a) => a.openUrl("https://a.b"), "open_url", { url: "https://a.b" }, true],
  ["extractLinks", (a) => a.extractLinks("t"), "extract_links", { text: "t" }, true],
  ["getHistory", (a) => a.getHistory(), "get_history", {}, true],
  ["addHistoryItem", (a) => a.addHistoryItem(item), "add_history_item", { item }, true],
  ["toggleFavorite", (a) => a.toggleFavorite("h1"), "toggle_favorite", { id: "h1" }, true],
  ["clearHistory", (a) => a.clearHistory(), "clear_history", {}, true],
  [
    "toggleActionFavorite",
    (a) => a.toggleActionFavorite("rewrite"),
    "toggle_action_favorite",
    { actionId: "rewrite" },
    true,
  ],
  ["getLogFilePath", (a) => a.getLogFilePath(), "get_log_file_path", {}, true],
  ["openLogFile", (a) => a.openLogFile(), "open_log_file", {}, true],
  ["showWarning", (a) => a.showWarning("m"), "show_warning", { message: "m" }, true],
  ["closeWindow", (a) => a.closeWindow(), "close_settings_window", {}, false],
  [
    "setSettingsUnsaved",
    (a) => a.setSettingsUnsaved(true),
    "set_settings_unsaved",
    { unsaved: true },
    false,
  ],
  [
    "openAccessibilitySettings",
    (a) => a.openAccessibilitySettings(),
    "open_accessibility_settings",
    {},
    false,
  ],
  [
    "checkAccessibilityPermission",
    (a) => a.checkAccessibilityPermission(),
    "check_accessibility_permission",
    {},
    true,
  ],
  ["getHotkeyStatus", (a) => a.getHotkeyStatus(), "get_hotkey_status", {}, true],
  ["checkForUpdates", (a) => a.checkForUpdates(), "check_for_updates", {}, true],
  ["getProviders", (a) => a.getProviders(), "get_providers", {}, true],
  ["checkProviderUsable", (a) => a.checkProviderUsable(), "check_provider_usable", {}, true],
  [
    "listProviderModels",
    (a) => a.listProviderModels(models),
    "list_provider_models",
    { request: models },
    true,
  ],
  ["testProvider", (a) => a.testProvider(probe), "test_provider", { request: probe }, true],
];

describe("bridge commands", () => {
  it.each(CASES)("%s invokes %s with its argument keys", (_name, use, command, args, awaitable) => {
    const { transport, calls } = fakeTransport();
    const returned = use(createElectronAPI(transport));
    expect(calls).toEqual([[command, args]]);
    if (awaitable) expect(returned).toBeInstanceOf(Promise);
    else expect(returned).toBeUndefined();
  });

  it("covers every bridge function", () => {
    const { transport } = fakeTransport();
    const names = Object.keys(createElectronAPI(transport)).sort();
    const tested = new Set([...CASES.map(([name]) => name.split(" ")[0]), "pauseHotkey"]);
    expect(names.filter((n) => !tested.has(n) && !n.startsWith("on"))).toEqual([]);
  });

  it("passes a command's answer through", async () => {
    const answer = { result: "fixed", error: null };
    const { transport } = fakeTransport(answer);
    await expect(createElectronAPI(transport).runAIAction(request)).resolves.toBe(answer);
  });

  it("passes the rejection of a failed command on unchanged", async () => {
    const failure = new Error("invalid args `request` for command `run_ai_action`: missing");
    const transport: Transport = {
      invoke: () => Promise.reject(failure),
      invokeWithProgress: vi.fn(),
      listen: vi.fn(),
    };
    await expect(createElectronAPI(transport).runAIAction(request)).rejects.toBe(failure);
  });

  it("drops the failure of a fire-and-forget command", async () => {
    // The test runner fails the run on an unhandled rejection.
    const transport: Transport = {
      invoke: () => Promise.reject(new Error("gone")),
      invokeWithProgress: vi.fn(),
      listen: vi.fn(),
    };
    createElectronAPI(transport).hideFloating();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});

describe("pauseHotkey", () => {
  it("holds a cancellable call to pause_hotkey and drops its outcome", async () => {
    const transport: Transport = {
      invoke: vi.fn(),
      invokeWithProgress: vi.fn(() => Promise.reject(new Error("cancelled"))),
      listen: vi.fn(),
    };
    const recording = new AbortController();
    createElectronAPI(transport).pauseHotkey(recording.signal);
    expect(transport.invokeWithProgress).toHaveBeenCalledWith(
      "pause_hotkey",
      {},
      expect.any(Function),
      recording.signal,
    );
    // The test runner fails the run on an unhandled rejection.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});

describe("runAIAction with options", () => {
  /** A transport whose progress call sends `pieces` and then answers `answer`. */
  function streamingTransport(pieces: unknown[], answer: unknown) {
    const transport: Transport = {
      invoke: vi.fn(),
      invokeWithProgress: vi.fn((_command, _args, onProgress: (piece: unknown) => void) => {
        pieces.forEach(onProgress);
        return Promise.resolve(answer);
      }),
      listen: vi.fn(),
    };
    return transport;
  }

  it("streams each piece's text, passes the signal, and settles with the answer", async () => {
    const answer = { result: "Hello world", error: null };
    const transport = streamingTransport(
      [{ text: "\nHello" }, { text: " world " }, { other: 1 }, null, "bare"],
      answer,
    );
    const onText = vi.fn();
    const { signal } = new AbortController();
    const answered = createElectronAPI(transport).runAIAction(request, { onText, signal });

    await expect(answered).resolves.toBe(answer);
    expect(onText.mock.calls).toEqual([["\nHello"], [" world "]]);
    expect(transport.invokeWithProgress).toHaveBeenCalledWith(
      "run_ai_action",
      { request },
      expect.any(Function),
      signal,
    );
    expect(transport.invoke).not.toHaveBeenCalled();
  });

  it("takes a signal alone, without a text handler", async () => {
    const transport = streamingTransport([{ text: "Hi" }], { result: "Hi", error: null });
    const { signal } = new AbortController();
    await expect(createElectronAPI(transport).runAIAction(request, { signal })).resolves.toEqual({
      result: "Hi",
      error: null,
    });
  });
});

/** A transport whose listen calls are confirmed by hand. */
function manualListenTransport() {
  const handlers = new Set<(payload: unknown) => void>();
  const pending: (() => void)[] = [];
  const unlisten = vi.fn();
  const transport: Transport = {
    invoke: () => Promise.resolve(null),
    invokeWithProgress: vi.fn(),
    listen: (_event, handler) =>
      new Promise((resolve) => {
        pending.push(() => {
          handlers.add(handler);
          resolve(() => {
            handlers.delete(handler);
            unlisten();
          });
        });
      }),
  };
  const confirm = async () => {
    pending.splice(0).forEach((run) => {
      run();
    });
    await Promise.resolve();
  };
  const emit = (payload: unknown) => {
    handlers.forEach((h) => {
      h(payload);
    });
  };
  return { transport, confirm, emit, unlisten, handlers };
}

describe("bridge event subscriptions", () => {
  it("passes the payload of each event to the handler", async () => {
    const shell = manualListenTransport();
    const handler = vi.fn();
    createElectronAPI(shell.transport).onShowFloating(handler);
    await shell.confirm();
    shell.emit("selected words");
    expect(handler).toHaveBeenCalledWith("selected words");
  });

  it("passes a hotkey status on whole and drops payloads of another shape", async () => {
    const shell = manualListenTransport();
    const handler = vi.fn();
    createElectronAPI(shell.transport).onHotkeyStatusChanged(handler);
    await shell.confirm();
    const status = {
      mechanism: "portal",
      state: "bound",
      trigger: "Ctrl+Shift+Space",
      message: "bound",
      waylandSession: true,
      triggerCommand: "wordloom trigger",
    };
    for (const other of ["bound", null, { state: "bound" }]) shell.emit(other);
    shell.emit(status);
    expect(handler.mock.calls).toEqual([[status]]);
  });

  it("removes the listener when disposed after the shell confirmed it", async () => {
    const shell = manualListenTransport();
    const handler = vi.fn();
    const dispose = createElectronAPI(shell.transport).onNavigateToTab(handler);
    await shell.confirm();
    dispose();
    shell.emit("prompts");
    expect(handler).not.toHaveBeenCalled();
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
    expect(shell.handlers.size).toBe(0);
  });

  it("leaves no listener behind when disposed before the shell confirmed it", async () => {
    const shell = manualListenTransport();
    const handler = vi.fn();
    const dispose = createElectronAPI(shell.transport).onShowFloating(handler);
    dispose();
    await shell.confirm();
    shell.emit("late text");
    expect(handler).not.toHaveBeenCalled();
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
    expect(shell.handlers.size).toBe(0);
  });

  it("returns the disposer synchronously and tolerates a second call", async () => {
    const shell = manualListenTransport();
    const dispose = createElectronAPI(shell.transport).onShowFloating(vi.fn());
    expect(typeof dispose).toBe("function");
    await shell.confirm();
    dispose();
    dispose();
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
  });
});
