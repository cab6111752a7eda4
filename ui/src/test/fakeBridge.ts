import { vi } from "vitest";
import type { ElectronAPI } from "../bridge";
import type { DesktopShortcut, ProvidersInfo } from "../lib/types";
import { coreLinkAnswer } from "./linkCases";

/** What the fake answers to `get_providers`: nothing stored, a keyring at hand. */
export const FAKE_PROVIDERS: ProvidersInfo = {
  keyStore: "keyring",
  openai: { defaultBaseUrl: "https://api.openai.com/v1", keyLocation: "none", ready: false },
  anthropic: { defaultBaseUrl: "https://api.anthropic.com", keyLocation: "none", ready: false },
};

/** What the fake answers about the desktop's shortcut: a desktop without them. */
export const NO_DESKTOP_SHORTCUT: DesktopShortcut = {
  available: false,
  registered: false,
  binding: "",
  command: "",
};

/** Publishes a bridge whose every function is a mock, and returns it. */
export function installFakeBridge(overrides: Partial<ElectronAPI> = {}): ElectronAPI {
  const api: ElectronAPI = {
    getSelectedText: vi.fn(() => Promise.resolve("")),
    runAIAction: vi.fn<ElectronAPI["runAIAction"]>(() =>
      Promise.resolve({ result: "", error: null }),
    ),
    getSettings: vi.fn(() => Promise.resolve({})),
    saveSettings: vi.fn(() => Promise.resolve({ success: true })),
    exportSettings: vi.fn(() => Promise.resolve({ success: false, canceled: true })),
    importSettings: vi.fn(() => Promise.resolve({ success: false, canceled: true })),
    hideFloating: vi.fn(),
    floatingRendered: vi.fn(),
    copyToClipboard: vi.fn(),
    pasteText: vi.fn(() => Promise.resolve({ success: true })),
    pasteHtml: vi.fn(() => Promise.resolve({ success: true })),
    pasteFormattedText: vi.fn(() => Promise.resolve({ success: true })),
    checkPasteable: vi.fn(() => Promise.resolve({ pasteable: true })),
    openSettings: vi.fn(),
    searchGoogle: vi.fn(() => Promise.resolve([])),
    openUrl: vi.fn(() => Promise.resolve()),
    extractLinks: vi.fn((text: string) => Promise.resolve(coreLinkAnswer(text))),
    getHistory: vi.fn(() => Promise.resolve([])),
    addHistoryItem: vi.fn(() => Promise.resolve()),
    toggleFavorite: vi.fn(() => Promise.resolve()),
    clearHistory: vi.fn(() => Promise.resolve()),
    toggleActionFavorite: vi.fn(() => Promise.resolve()),
    getLogFilePath: vi.fn(() => Promise.resolve("")),
    openLogFile: vi.fn(() => Promise.resolve()),
    showWarning: vi.fn(() => Promise.resolve({ success: true })),
    closeWindow: vi.fn(),
    setSettingsUnsaved: vi.fn(),
    openAccessibilitySettings: vi.fn(),
    checkAccessibilityPermission: vi.fn(() => Promise.resolve({ granted: true })),
    getStartAtLogin: vi.fn(() => Promise.resolve({ available: true, enabled: false })),
    setStartAtLogin: vi.fn((enabled: boolean) => Promise.resolve({ available: true, enabled })),
    getRemotePaste: vi.fn(() => Promise.resolve({ available: false, allowed: false })),
    allowRemotePaste: vi.fn(() => Promise.resolve({ available: true, allowed: true })),
    getHotkeyStatus: vi.fn(() =>
      Promise.resolve({
        mechanism: "x11-grab" as const,
        state: "bound" as const,
        trigger: "Ctrl+Shift+Space",
        message: "X11 key grab of Ctrl+Shift+Space",
        waylandSession: false,
        triggerCommand: "wordloom trigger",
      }),
    ),
    pauseHotkey: vi.fn(),
    getDesktopShortcut: vi.fn(() => Promise.resolve(NO_DESKTOP_SHORTCUT)),
    registerDesktopShortcut: vi.fn(() => Promise.resolve(NO_DESKTOP_SHORTCUT)),
    removeDesktopShortcut: vi.fn(() => Promise.resolve(NO_DESKTOP_SHORTCUT)),
    checkForUpdates: vi.fn(() => Promise.resolve({ updateAvailable: false })),
    getProviders: vi.fn(() => Promise.resolve(structuredClone(FAKE_PROVIDERS))),
    // Usable, so that the floating window opens on its actions unless a test says otherwise.
    checkProviderUsable: vi.fn(() => Promise.resolve({ usable: true })),
    listProviderModels: vi.fn(() => Promise.resolve({ models: [], error: null })),
    testProvider: vi.fn(() => Promise.resolve({ success: true, elapsedMs: 1, error: null })),
    onShowFloating: vi.fn(() => () => undefined),
    onNavigateToTab: vi.fn(() => () => undefined),
    onSettingsChanged: vi.fn(() => () => undefined),
    onSettingsCloseRequested: vi.fn(() => () => undefined),
    onHotkeyStatusChanged: vi.fn(() => () => undefined),
    ...overrides,
  };
  window.electronAPI = api;
  return api;
}
