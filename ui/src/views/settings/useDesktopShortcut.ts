import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { errorText } from "../../lib/errorText";
import type { DesktopShortcut } from "../../lib/types";
import { displayHotkey } from "./hotkey";

export const registerQuestion = (hotkey: string, command: string) =>
  `Register ${displayHotkey(hotkey)} as a GNOME keyboard shortcut?\n\n` +
  `GNOME will run "${command}" when you press it, in every application.`;

export const REMOVE_QUESTION = "Remove Wordloom's GNOME keyboard shortcut?";

export interface DesktopShortcutControl {
  /** What the desktop says of Wordloom's own shortcut; null until it has answered. */
  state: DesktopShortcut | null;
  /** A change is on its way. */
  busy: boolean;
  /** Registers the hotkey, once the user confirms. */
  register: () => void;
  /** Removes Wordloom's entry, once the user confirms. */
  remove: () => void;
}

/**
 * Wordloom's entry among the desktop's own keyboard shortcuts (GNOME's), for the
 * hotkey shown: read again for each hotkey, since the answer says whether the
 * entry binds this one. Changes apply at once, after the user confirms.
 */
export function useDesktopShortcut(hotkey: string): DesktopShortcutControl {
  const [state, setState] = useState<DesktopShortcut | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    bridge()
      .getDesktopShortcut(hotkey)
      .then(
        (answer) => live && setState(answer),
        (error: unknown) =>
          console.warn("[DesktopShortcut] could not read the desktop's shortcut:", error),
      );
    return () => {
      live = false;
    };
  }, [hotkey]);

  const change = (question: string, run: () => Promise<DesktopShortcut>) => {
    if (!state) return;
    // The web view shows this as the system's confirmation dialog.
    if (!window.confirm(question)) return;
    setBusy(true);
    run()
      .then(setState, (error: unknown) => setState({ ...state, error: errorText(error) }))
      .finally(() => setBusy(false));
  };

  return {
    state,
    busy,
    register: () =>
      change(registerQuestion(hotkey, state?.command ?? ""), () =>
        bridge().registerDesktopShortcut(hotkey),
      ),
    remove: () => change(REMOVE_QUESTION, () => bridge().removeDesktopShortcut()),
  };
}

/**
 * Where the desktop's own shortcut stands for the hotkey shown: not offered
 * here, offered (none yet, or one for other keys), or running this copy for
 * exactly that hotkey.
 */
export type DesktopShortcutUse = "unavailable" | "offered" | "binds";

export function desktopShortcutUse(state: DesktopShortcut | null): DesktopShortcutUse {
  if (!state?.available) return "unavailable";
  return state.registered && state.current ? "binds" : "offered";
}
