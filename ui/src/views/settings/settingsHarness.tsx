// Test support: the settings window over a fake bridge, with the stored record
// and the "navigate-to-tab", "settings-changed" and "settings-close-requested" events under the
// test's control.
import { act, render, screen, within } from "@testing-library/preact";
import userEvent from "@testing-library/user-event";
import { vi } from "vitest";
import type { ElectronAPI } from "../../bridge";
import type { SettingsRecord } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { SettingsPage } from "./SettingsPage";

/** Renders the page with `stored` answered by every read, and lets the first read arrive. */
export async function renderSettingsPage(
  stored: SettingsRecord,
  bridge: Partial<ElectronAPI> = {},
) {
  let navigate: (tab: string) => void = () => undefined;
  let settingsChanged: () => void = () => undefined;
  let closeRequested: () => void = () => undefined;
  let current = stored;
  // The store's record after each save: save_settings keeps the members it is sent.
  let disk = stored;
  const afterSaves: SettingsRecord[] = [];
  const dispose = vi.fn();
  const api = installFakeBridge({
    getSettings: vi.fn(() => Promise.resolve(structuredClone(current))),
    onNavigateToTab: vi.fn((handler: (tab: string) => void) => {
      navigate = handler;
      return dispose;
    }),
    onSettingsChanged: vi.fn((handler: () => void) => {
      settingsChanged = handler;
      return () => undefined;
    }),
    onSettingsCloseRequested: vi.fn((handler: () => void) => {
      closeRequested = handler;
      return () => undefined;
    }),
    ...bridge,
  });
  const answerSave = api.saveSettings;
  api.saveSettings = vi.fn((changes: SettingsRecord) => {
    disk = { ...disk, ...structuredClone(changes) };
    afterSaves.push(disk);
    return answerSave(changes);
  });
  const utils = render(<SettingsPage />);
  await flush();
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime.bind(vi) });
  return {
    ...utils,
    api,
    user,
    dispose,
    navigate: (tab: string) => {
      void act(() => navigate(tab));
    },
    /** Another process stores `record`; the page hears "settings-changed". */
    changeElsewhere: async (record: SettingsRecord) => {
      current = record;
      disk = record;
      await act(() => settingsChanged());
      await flush();
    },
    /** The user asks to close the window; the core asks the page. */
    requestClose: async () => {
      await act(() => closeRequested());
      await flush();
    },
    /** What the page last told the core about unsaved changes. */
    unsavedTold: () => vi.mocked(api.setSettingsUnsaved).mock.lastCall?.[0],
    /** The stored record after each save so far. */
    saved: () => afterSaves,
    /** What each save sent. */
    sent: () => vi.mocked(api.saveSettings).mock.calls.map(([changes]) => changes),
  };
}

/** Lets pending bridge answers arrive and the page render them. */
export async function flush() {
  await act(async () => {
    for (let tick = 0; tick < 5; tick++) await Promise.resolve();
  });
}

export const saveButton = () => screen.getByRole("button", { name: /Save Settings|✓ Saved!/ });
export const tab = (name: string) => screen.getByRole("tab", { name });
export const card = (title: string) => within(screen.getByRole("region", { name: title }));
