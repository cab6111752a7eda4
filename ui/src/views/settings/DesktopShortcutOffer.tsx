import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import type { DesktopShortcut } from "../../lib/types";
import { displayHotkey } from "./hotkey";

export interface DesktopShortcutOfferProps {
  /** The hotkey shown in the editor: the one a registration binds. */
  hotkey: string;
}

export const registerQuestion = (hotkey: string, command: string) =>
  `Register ${displayHotkey(hotkey)} as a GNOME keyboard shortcut?\n\n` +
  `GNOME will run "${command}" when you press it, in every application.`;

export const REMOVE_QUESTION = "Remove Wordloom's GNOME keyboard shortcut?";

const LINK_BUTTON =
  "text-xs font-medium text-[var(--settings-accent)] hover:underline disabled:opacity-50";

/**
 * Offers to register the hotkey as one of GNOME's own keyboard shortcuts, which
 * reach Wordloom from every application where GNOME keeps keys to itself (a
 * Wayland session). Changes apply at once, after the user confirms. Hidden
 * where the desktop has no such shortcuts.
 */
export function DesktopShortcutOffer({ hotkey }: DesktopShortcutOfferProps) {
  const [state, setState] = useState<DesktopShortcut | null>(null);
  const [busy, setBusy] = useState(false);

  // Read again for each hotkey: the answer says whether the entry binds this one.
  useEffect(() => {
    let live = true;
    bridge()
      .getDesktopShortcut(hotkey)
      .then(
        (answer) => live && setState(answer),
        (error: unknown) =>
          console.warn("[DesktopShortcutOffer] could not read the desktop's shortcut:", error),
      );
    return () => {
      live = false;
    };
  }, [hotkey]);

  if (!state?.available) return null;

  const change = (question: string, run: () => Promise<DesktopShortcut>) => {
    // The web view shows this as the system's confirmation dialog.
    if (!window.confirm(question)) return;
    setBusy(true);
    run()
      .then(setState, (error: unknown) =>
        setState({ ...state, error: error instanceof Error ? error.message : String(error) }),
      )
      .finally(() => setBusy(false));
  };
  const register = () =>
    change(registerQuestion(hotkey, state.command), () => bridge().registerDesktopShortcut(hotkey));
  const remove = () => change(REMOVE_QUESTION, () => bridge().removeDesktopShortcut());

  let status: string;
  let registerLabel: string | null = "Register as a GNOME keyboard shortcut";
  if (!state.registered) {
    status =
      "In a Wayland session GNOME keeps keys from Wordloom while other applications have the focus: " +
      "its own keyboard shortcut reaches Wordloom everywhere.";
  } else if (state.current) {
    status = `✓ Registered as a GNOME keyboard shortcut (${state.binding}).`;
    registerLabel = null;
  } else {
    status = `A GNOME keyboard shortcut for Wordloom is registered with ${state.binding || "no key"}.`;
    registerLabel = `Update it to ${displayHotkey(hotkey)}`;
  }

  return (
    <div class="mt-3 space-y-1 rounded-lg border border-gray-200 bg-gray-50 px-3 py-2 text-xs text-gray-600">
      <p>{status}</p>
      <div class="flex gap-4">
        {registerLabel && hotkey && (
          <button type="button" disabled={busy} onClick={register} class={LINK_BUTTON}>
            {registerLabel}
          </button>
        )}
        {state.registered && (
          <button type="button" disabled={busy} onClick={remove} class={LINK_BUTTON}>
            Remove the GNOME shortcut
          </button>
        )}
      </div>
      {state.error && (
        <p role="alert" class="text-red-600">
          {state.error}
        </p>
      )}
    </div>
  );
}
