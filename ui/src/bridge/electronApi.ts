import type {
  AccessibilityPermission,
  DesktopShortcut,
  RemotePaste,
  StartAtLogin,
  AddHistoryItemInput,
  AIRequest,
  AIResponse,
  ExtractLinksResult,
  HistoryItem,
  HotkeyStatusInfo,
  PasteableResult,
  PasteOutcome,
  ProviderModelsRequest,
  ProviderModelsResult,
  ProvidersInfo,
  ProviderTestRequest,
  ProviderUsable,
  ProviderTestResult,
  SaveSettingsResult,
  SearchResult,
  SettingsFileResult,
  SettingsRecord,
  SuccessResult,
  UpdateCheckResult,
} from "../lib/types";
import type { Transport } from "./transport";

/** Stops an event subscription; safe to call at any time, more than once. */
export type Disposer = () => void;

/** What `runAIAction` takes besides the request, to follow the answer as it comes. */
export interface AIRunOptions {
  /** Gets each next piece of the answer's text, in order and untrimmed. */
  onText?: (piece: string) => void;
  /** Aborting it cancels the call; the answer that still arrives is the caller's to ignore. */
  signal?: AbortSignal;
}

/**
 * The page's only way to the native core: one function per command or event.
 * Awaitable functions return the command's promise (it rejects when the
 * command fails); fire-and-forget functions start the command and return
 * nothing, and their failures are dropped.
 */
export interface ElectronAPI {
  getSelectedText(): Promise<string>;
  /**
   * Runs an AI action. With options the answer streams in through `onText` and
   * can be cancelled; the promise settles with the whole answer either way.
   */
  runAIAction(request: AIRequest, options?: AIRunOptions): Promise<AIResponse>;
  getSettings(): Promise<SettingsRecord>;
  saveSettings(settings: SettingsRecord): Promise<SaveSettingsResult>;
  exportSettings(): Promise<SettingsFileResult>;
  importSettings(): Promise<SettingsFileResult>;
  hideFloating(): void;
  /** Tells the core the text of the last "show-floating" is rendered: the window may show. */
  floatingRendered(): void;
  copyToClipboard(text: string): void;
  pasteText(text: string): Promise<PasteOutcome>;
  pasteHtml(html: string, text: string): Promise<PasteOutcome>;
  pasteFormattedText(text: string, formattingMode: string): Promise<PasteOutcome>;
  checkPasteable(): Promise<PasteableResult>;
  openSettings(tab?: string | null): void;
  searchGoogle(query: string): Promise<SearchResult[]>;
  /** Settles once a browser was started; rejects with the reason when none could be. */
  openUrl(url: string): Promise<void>;
  extractLinks(text: string): Promise<ExtractLinksResult>;
  getHistory(): Promise<HistoryItem[]>;
  addHistoryItem(item: AddHistoryItemInput): Promise<void>;
  toggleFavorite(id: string): Promise<void>;
  clearHistory(): Promise<void>;
  toggleActionFavorite(actionId: string): Promise<void>;
  getLogFilePath(): Promise<string>;
  openLogFile(): Promise<void>;
  showWarning(message: string): Promise<SuccessResult>;
  closeWindow(): void;
  /** Tells the core whether the settings page holds unsaved changes: closing its window then asks. */
  setSettingsUnsaved(unsaved: boolean): void;
  openAccessibilitySettings(): void;
  checkAccessibilityPermission(): Promise<AccessibilityPermission>;
  getStartAtLogin(): Promise<StartAtLogin>;
  /** Changes the desktop's record at once and answers what it says afterwards. */
  setStartAtLogin(enabled: boolean): Promise<StartAtLogin>;
  /** Whether the desktop pastes for Wordloom where simulated keys do not reach. */
  getRemotePaste(): Promise<RemotePaste>;
  /** Asks the desktop (which may show its dialog) to let Wordloom paste there from now on. */
  allowRemotePaste(): Promise<RemotePaste>;
  /** How the hotkey is set up now; changes come as "hotkey-status-changed". */
  getHotkeyStatus(): Promise<HotkeyStatusInfo>;
  /**
   * Pauses Wordloom's hotkey until `signal` aborts (or the page goes away), so that
   * the recorder hears the keys; the core ends the pause after ten minutes at the latest.
   */
  pauseHotkey(signal: AbortSignal): void;
  /** The desktop's shortcut for Wordloom; with a hotkey, whether it is current for that one. */
  getDesktopShortcut(hotkey?: string): Promise<DesktopShortcut>;
  /** Registers (or updates) the desktop's shortcut for `hotkey` at once. */
  registerDesktopShortcut(hotkey: string): Promise<DesktopShortcut>;
  removeDesktopShortcut(): Promise<DesktopShortcut>;
  checkForUpdates(): Promise<UpdateCheckResult>;
  getProviders(): Promise<ProvidersInfo>;
  /** Whether the default provider, which the actions use, can be sent a request now. */
  checkProviderUsable(): Promise<ProviderUsable>;
  listProviderModels(request: ProviderModelsRequest): Promise<ProviderModelsResult>;
  testProvider(request: ProviderTestRequest): Promise<ProviderTestResult>;
  /** Subscribes to "show-floating"; the handler gets the captured text. */
  onShowFloating(handler: (text: string) => void): Disposer;
  /** Subscribes to "navigate-to-tab"; the handler gets the tab id. */
  onNavigateToTab(handler: (tab: string) => void): Disposer;
  /** Subscribes to "settings-changed": another process saved settings. */
  onSettingsChanged(handler: () => void): Disposer;
  /** Subscribes to "settings-close-requested": the user asked to close the window with unsaved changes. */
  onSettingsCloseRequested(handler: () => void): Disposer;
  /** Subscribes to "hotkey-status-changed"; the handler gets the new status. */
  onHotkeyStatusChanged(handler: (status: HotkeyStatusInfo) => void): Disposer;
}

/** Builds the bridge object over a transport. */
export function createElectronAPI(transport: Transport): ElectronAPI {
  const call = <T>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
    transport.invoke(command, args) as Promise<T>;

  const done = (command: string, args: Record<string, unknown> = {}): Promise<void> =>
    transport.invoke(command, args).then(() => undefined);

  // A paste that did not happen (the clipboard refused the text) must be told,
  // and so must a paste command that failed outright.
  const paste = (command: string, args: Record<string, unknown>): Promise<PasteOutcome> =>
    call<PasteOutcome>(command, args).catch((error: unknown) => ({
      success: false,
      error: error instanceof Error ? error.message : String(error),
    }));

  const fire = (command: string, args: Record<string, unknown> = {}): void => {
    // Nobody can act on these failures, so they are dropped on purpose.
    transport.invoke(command, args).catch(() => undefined);
  };

  // Race-free subscription: a disposer that runs before the shell has
  // confirmed the listener marks it, and the listener is removed as soon as
  // the confirmation arrives; the handler never receives an event after that.
  const listen = (event: string, handler: (payload: unknown) => void): Disposer => {
    let disposed = false;
    let unlisten: (() => void) | null = null;
    transport
      .listen(event, (payload) => {
        if (!disposed) handler(payload);
      })
      .then(
        (stop) => {
          if (disposed) stop();
          else unlisten = stop;
        },
        (error: unknown) => {
          console.warn(`[Bridge] could not listen for "${event}":`, error);
        },
      );
    return () => {
      if (disposed) return;
      disposed = true;
      if (unlisten) {
        unlisten();
        unlisten = null;
      }
    };
  };

  const subscribe = (event: string, handler: (payload: string) => void): Disposer =>
    listen(event, (payload) => handler(typeof payload === "string" ? payload : ""));

  return {
    getSelectedText: () => call("get_selected_text"),
    runAIAction: (request, options) =>
      options
        ? (transport.invokeWithProgress(
            "run_ai_action",
            { request },
            (piece) => {
              const text = pieceText(piece);
              if (text !== null) options.onText?.(text);
            },
            options.signal,
          ) as Promise<AIResponse>)
        : call("run_ai_action", { request }),
    getSettings: () => call("get_settings"),
    saveSettings: (settings) => call("save_settings", { settings }),
    exportSettings: () => call("export_settings"),
    importSettings: () => call("import_settings"),
    hideFloating: () => {
      fire("hide_floating");
    },
    floatingRendered: () => {
      fire("floating_rendered");
    },
    copyToClipboard: (text) => {
      fire("copy_to_clipboard", { text });
    },
    pasteText: (text) => paste("paste_text", { text }),
    pasteHtml: (html, text) => paste("paste_html", { html, text }),
    pasteFormattedText: (text, formattingMode) =>
      paste("paste_formatted_text", { text, formattingMode }),
    checkPasteable: () => call("check_pasteable"),
    openSettings: (tab) => {
      fire("open_settings", { tab: tab ?? null });
    },
    searchGoogle: (query) => call("search_google", { query }),
    openUrl: (url) => done("open_url", { url }),
    extractLinks: (text) => call("extract_links", { text }),
    getHistory: () => call("get_history"),
    addHistoryItem: (item) => done("add_history_item", { item }),
    toggleFavorite: (id) => done("toggle_favorite", { id }),
    clearHistory: () => done("clear_history"),
    toggleActionFavorite: (actionId) => done("toggle_action_favorite", { actionId }),
    getLogFilePath: () => call("get_log_file_path"),
    openLogFile: () => done("open_log_file"),
    showWarning: (message) => call("show_warning", { message }),
    closeWindow: () => {
      fire("close_settings_window");
    },
    setSettingsUnsaved: (unsaved) => {
      fire("set_settings_unsaved", { unsaved });
    },
    openAccessibilitySettings: () => {
      fire("open_accessibility_settings");
    },
    checkAccessibilityPermission: () => call("check_accessibility_permission"),
    getStartAtLogin: () => call("get_start_at_login"),
    setStartAtLogin: (enabled) => call("set_start_at_login", { enabled }),
    getRemotePaste: () => call("get_remote_paste"),
    allowRemotePaste: () => call("allow_remote_paste"),
    getHotkeyStatus: () => call("get_hotkey_status"),
    pauseHotkey: (signal) => {
      // The call is the pause: it answers only once cancelled, and nobody waits for that.
      transport
        .invokeWithProgress("pause_hotkey", {}, () => undefined, signal)
        .catch(() => undefined);
    },
    getDesktopShortcut: (hotkey) => call("get_desktop_shortcut", { hotkey: hotkey ?? null }),
    registerDesktopShortcut: (hotkey) => call("register_desktop_shortcut", { hotkey }),
    removeDesktopShortcut: () => call("remove_desktop_shortcut"),
    checkForUpdates: () => call("check_for_updates"),
    getProviders: () => call("get_providers"),
    checkProviderUsable: () => call("check_provider_usable"),
    listProviderModels: (request) => call("list_provider_models", { request }),
    testProvider: (request) => call("test_provider", { request }),
    onShowFloating: (handler) => subscribe("show-floating", handler),
    onNavigateToTab: (handler) => subscribe("navigate-to-tab", handler),
    onSettingsChanged: (handler) => subscribe("settings-changed", () => handler()),
    onSettingsCloseRequested: (handler) => subscribe("settings-close-requested", () => handler()),
    onHotkeyStatusChanged: (handler) =>
      listen("hotkey-status-changed", (payload) => {
        if (isHotkeyStatus(payload)) handler(payload);
      }),
  };
}

/** Whether an event's payload has the shape of `get_hotkey_status`'s answer. */
function isHotkeyStatus(payload: unknown): payload is HotkeyStatusInfo {
  if (typeof payload !== "object" || payload === null) return false;
  const { mechanism, state, trigger, message } = payload as Record<string, unknown>;
  return [mechanism, state, trigger, message].every((value) => typeof value === "string");
}

/** The text of one progress piece of `run_ai_action` (`{text}`), or null for anything else. */
function pieceText(piece: unknown): string | null {
  if (typeof piece !== "object" || piece === null) return null;
  const { text } = piece as { text?: unknown };
  return typeof text === "string" ? text : null;
}
