import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import type { HotkeyStatusInfo } from "../../lib/types";
import { DesktopShortcutOffer } from "./DesktopShortcutOffer";
import {
  type DesktopShortcutUse,
  desktopShortcutUse,
  useDesktopShortcut,
} from "./useDesktopShortcut";

type Tone = "ok" | "info" | "warning";

/** What the status line says, and what is offered with it. */
export interface HotkeyStatusView {
  tone: Tone;
  text: string;
  offerCommand: boolean;
  /** The desktop's own shortcut (GNOME's) is offered inside the note, as one of its remedies. */
  offerDesktopShortcut?: boolean;
}

/**
 * The sentence for a hotkey status, or null when there is nothing to tell
 * (the hotkey simply works, or none is set).
 */
export function describeHotkeyStatus(
  status: HotkeyStatusInfo,
  desktopShortcut: DesktopShortcutUse = "unavailable",
): HotkeyStatusView | null {
  const command = status.triggerCommand !== "";
  if (status.mechanism === "portal") {
    switch (status.state) {
      case "bound":
        return {
          tone: "ok",
          text: status.trigger
            ? `Set by the desktop: ${status.trigger}`
            : "Set by the desktop, which shows no keys for it yet.",
          offerCommand: false,
        };
      case "waiting":
        return {
          tone: "info",
          text: "Confirm the shortcut in the desktop's dialog.",
          offerCommand: false,
        };
      case "refused":
        return {
          tone: "warning",
          text: "The desktop refused the shortcut. Save the hotkey again to be asked once more, or bind this command to a key in the desktop's keyboard settings:",
          offerCommand: command,
        };
      case "failed":
        return {
          tone: "warning",
          text: `The desktop could not set the shortcut (${status.message}). Bind this command to a key in the desktop's keyboard settings instead:`,
          offerCommand: command,
        };
      default:
        return null;
    }
  }
  if (status.state === "failed") {
    return {
      tone: "warning",
      text: `The hotkey is not active: ${status.message}`,
      offerCommand: false,
    };
  }
  if (status.mechanism === "x11-grab" && status.waylandSession) {
    // GNOME's own shortcut, once registered for this hotkey, is the remedy: no command to bind.
    if (desktopShortcut === "binds") {
      return {
        tone: "ok",
        text: "GNOME's keyboard shortcut brings up Wordloom in every application.",
        offerCommand: false,
        offerDesktopShortcut: true,
      };
    }
    const remedy =
      desktopShortcut === "offered"
        ? "register it as a GNOME keyboard shortcut, or bind this command to a key in the desktop's keyboard settings:"
        : "bind this command to a key in the desktop's keyboard settings:";
    return {
      tone: "info",
      text: `In this Wayland session the hotkey works only while a Wordloom window or another X11 window has the focus. To use it in every application, ${remedy}`,
      offerCommand: command,
      offerDesktopShortcut: desktopShortcut === "offered",
    };
  }
  return null;
}

const TONE_CLASSES: Record<Tone, string> = {
  ok: "border-green-200 bg-green-50 text-green-800",
  info: "border-violet-200 bg-violet-50 text-gray-700",
  warning: "border-amber-200 bg-amber-50 text-amber-800",
};

export interface HotkeyStatusProps {
  /** The hotkey shown in the editor: the one a desktop shortcut would bind. */
  hotkey: string;
}

/**
 * What the desktop says about the hotkey: set through its shortcut portal,
 * waiting for the user's confirmation, refused, or (in a Wayland session
 * without the portal) what reaches every application instead: GNOME's own
 * shortcut, or the command to bind by hand. Follows each change.
 */
export function HotkeyStatus({ hotkey }: HotkeyStatusProps) {
  const [status, setStatus] = useState<HotkeyStatusInfo | null>(null);
  const [copied, setCopied] = useState(false);
  const desktopShortcut = useDesktopShortcut(hotkey);

  useEffect(() => {
    let live = true;
    const api = bridge();
    // Subscribed first, so that a change right after the read is not missed.
    const stop = api.onHotkeyStatusChanged((next) => live && setStatus(next));
    api.getHotkeyStatus().then(
      (answer) => live && setStatus((current) => current ?? answer),
      (error: unknown) => console.warn("[HotkeyStatus] could not read the status:", error),
    );
    return () => {
      live = false;
      stop();
    };
  }, []);

  const view = status && describeHotkeyStatus(status, desktopShortcutUse(desktopShortcut.state));
  const offer = (embedded: boolean) => (
    <DesktopShortcutOffer hotkey={hotkey} shortcut={desktopShortcut} embedded={embedded} />
  );
  if (!status || !view) return offer(false);

  const copy = () => {
    bridge().copyToClipboard(status.triggerCommand);
    setCopied(true);
  };

  return (
    <>
      <div
        role="status"
        class={`mt-3 rounded-lg border px-3 py-2 text-xs ${TONE_CLASSES[view.tone]}`}
      >
        <p>{view.text}</p>
        {view.offerDesktopShortcut && offer(true)}
        {view.offerCommand && (
          <div class="mt-2 flex items-center gap-2">
            <code
              aria-label="Trigger command"
              class="min-w-0 flex-1 rounded border border-gray-200 bg-white px-2 py-1 font-mono break-all text-gray-900 select-all"
            >
              {status.triggerCommand}
            </code>
            <button
              type="button"
              onClick={copy}
              class="shrink-0 rounded border border-gray-300 bg-white px-2 py-1 font-medium text-gray-700 hover:bg-gray-50"
            >
              {copied ? "Copied" : "Copy"}
            </button>
          </div>
        )}
      </div>
      {!view.offerDesktopShortcut && offer(false)}
    </>
  );
}
