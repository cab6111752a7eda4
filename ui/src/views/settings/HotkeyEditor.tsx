import { useEffect, useRef, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import {
  CONFLICT_MESSAGE,
  HOTKEY_PRESETS,
  displayHotkey,
  missingModifierMessage,
  presetFor,
  readKeyPress,
} from "./hotkey";

export interface HotkeyEditorProps {
  /** The working copy's hotkey. */
  hotkey: string;
  /** Sets the working copy's hotkey (saved with "Save Settings"). */
  onChange: (hotkey: string) => void;
}

/**
 * Whether the page's window is the one the user works in: it has not lost the focus since it
 * last had it (a recording starts with a click in it).
 */
function useWindowActive(): boolean {
  const [active, setActive] = useState(true);
  useEffect(() => {
    const focus = () => setActive(true);
    const blur = () => setActive(false);
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
    };
  }, []);
  return active;
}

const MESSAGE_MS = 3000;
const SHAKE_MS = 500;

/** Chooses the global hotkey from the presets or records a key combination. */
export function HotkeyEditor({ hotkey, onChange }: HotkeyEditorProps) {
  // Decided when the editor is drawn: a hotkey that is no preset opens the recorder.
  const [customMode, setCustomMode] = useState(() => presetFor(hotkey) === undefined);
  const [recording, setRecording] = useState(false);
  // Each message and each shake is a new object, so that setting the same
  // message again starts its time again.
  // A refused key press is a warning, shown in red on the box too.
  const [notice, setNotice] = useState<{ text: string; warning: boolean } | null>(null);
  const [shake, setShake] = useState<object | null>(null);
  const recorderRef = useRef<HTMLDivElement>(null);
  const message = notice?.text ?? "";

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  useEffect(() => {
    if (!shake) return;
    const timer = setTimeout(() => setShake(null), SHAKE_MS);
    return () => clearTimeout(timer);
  }, [shake]);

  // Wordloom's own hotkey is paused while the recorder listens in the window the user is in,
  // so that its keys (and the capture they would start) reach the recorder instead. The pause
  // ends with the recording, when the user turns to another window, when the editor goes away,
  // and with the page.
  const windowActive = useWindowActive();
  useEffect(() => {
    if (!recording || !windowActive) return;
    const listening = new AbortController();
    bridge().pauseHotkey(listening.signal);
    return () => listening.abort();
  }, [recording, windowActive]);

  const setMessage = (text: string, warning = false) => setNotice(text ? { text, warning } : null);

  const refuse = (text: string) => {
    setMessage(text, true);
    setShake({});
  };

  const startRecording = () => {
    setRecording(true);
    setMessage("");
    recorderRef.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!recording) return;
    event.preventDefault();
    const press = readKeyPress(event);
    if (press.kind === "modifier-only") return;
    if (press.kind === "cancel") {
      setRecording(false);
      setMessage("");
      return;
    }
    if (press.kind === "missing-modifier") {
      refuse(missingModifierMessage());
      return;
    }
    if (press.kind === "editing-key") {
      refuse(press.message);
      return;
    }
    setMessage(press.conflicts ? CONFLICT_MESSAGE : "");
    onChange(press.hotkey);
    setRecording(false);
  };

  const leaveCustomMode = () => {
    setCustomMode(false);
    setRecording(false);
    setMessage("");
  };

  if (!customMode) {
    // The stored spelling may differ from the preset's ("CmdOrCtrl"): it stays as it is
    // until another preset is chosen.
    const preset = presetFor(hotkey);
    return (
      <div class="space-y-2">
        <select
          aria-label="Hotkey preset"
          value={preset?.value ?? ""}
          onChange={(event) => onChange(event.currentTarget.value)}
          class="w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 outline-none focus:border-accent focus:ring-2 focus:ring-accent/30"
        >
          {!preset && (
            <option value="" disabled>
              {displayHotkey(hotkey)} (custom)
            </option>
          )}
          {HOTKEY_PRESETS.map((preset) => (
            <option key={preset.value} value={preset.value}>
              {preset.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          onClick={() => setCustomMode(true)}
          class="text-xs font-medium text-accent-text hover:underline"
        >
          Or record a custom hotkey...
        </button>
      </div>
    );
  }

  const warning = notice?.warning ?? false;
  const boxColours = warning
    ? "border-red-400 bg-red-50 text-red-700"
    : recording
      ? "border-accent bg-accent/5 text-accent-text ring-2 ring-accent/30"
      : "border-gray-300 bg-gray-50 text-gray-900 hover:border-gray-400";

  return (
    <div class="space-y-2">
      <div
        ref={recorderRef}
        role="button"
        tabIndex={0}
        aria-label="Hotkey recorder"
        aria-pressed={recording}
        onClick={startRecording}
        onKeyDown={onKeyDown}
        class={`w-full cursor-pointer rounded-lg border-2 px-4 py-3 text-center text-base font-semibold tracking-wide outline-none select-none ${boxColours} ${
          shake ? "wdlm-shake" : ""
        }`}
      >
        {recording ? "⌨️ Press your desired key combination..." : displayHotkey(hotkey)}
      </div>
      {message && (
        <div
          role="alert"
          class="rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-xs text-red-700"
        >
          {message}
        </div>
      )}
      <button
        type="button"
        onClick={leaveCustomMode}
        class="text-xs font-medium text-gray-500 hover:text-gray-700 hover:underline"
      >
        Use preset instead
      </button>
    </div>
  );
}
