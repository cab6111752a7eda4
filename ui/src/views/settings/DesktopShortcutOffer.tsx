import { displayHotkey } from "./hotkey";
import type { DesktopShortcutControl } from "./useDesktopShortcut";

export interface DesktopShortcutOfferProps {
  /** The hotkey shown in the editor: the one a registration binds. */
  hotkey: string;
  shortcut: DesktopShortcutControl;
  /**
   * Drawn inside the hotkey's status note, which already says why a desktop
   * shortcut is needed: no box and no explanation of its own.
   */
  embedded?: boolean;
}

const LINK_BUTTON = "text-xs font-medium text-accent-text hover:underline disabled:opacity-50";

/**
 * Offers to register the hotkey as one of GNOME's own keyboard shortcuts, which
 * reach Wordloom from every application where GNOME keeps keys to itself (a
 * Wayland session). Hidden where the desktop has no such shortcuts.
 */
export function DesktopShortcutOffer({
  hotkey,
  shortcut,
  embedded = false,
}: DesktopShortcutOfferProps) {
  const { state, busy, register, remove } = shortcut;
  if (!state?.available) return null;

  let status: string | null;
  let registerLabel: string | null = "Register as a GNOME keyboard shortcut";
  if (!state.registered) {
    status = embedded
      ? null
      : "In a Wayland session GNOME keeps keys from Wordloom while other applications have the focus: " +
        "its own keyboard shortcut reaches Wordloom everywhere.";
  } else if (state.current) {
    status = `✓ Registered as a GNOME keyboard shortcut (${state.binding}).`;
    registerLabel = null;
  } else {
    status = `A GNOME keyboard shortcut for Wordloom is registered with ${state.binding || "no key"}.`;
    registerLabel = `Update it to ${displayHotkey(hotkey)}`;
  }

  return (
    <div
      class={
        embedded
          ? "mt-2 space-y-1"
          : "mt-3 space-y-1 rounded-lg border border-gray-200 bg-gray-50 px-3 py-2 text-xs text-gray-600"
      }
    >
      {status && <p>{status}</p>}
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
