import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { errorText } from "../../lib/errorText";
import type { StartAtLogin } from "../../lib/types";
import { SettingsCard } from "./SettingsCard";

/**
 * "Start at Login": the desktop's own record, read when the tab opens and
 * changed at once by the switch (not with "Save Settings"). Hidden where the
 * system keeps no such record.
 */
export function StartAtLoginCard() {
  const [state, setState] = useState<StartAtLogin | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    bridge()
      .getStartAtLogin()
      .then(
        (answer) => live && setState(answer),
        (error: unknown) => console.warn("[StartAtLoginCard] could not read the state:", error),
      );
    return () => {
      live = false;
    };
  }, []);

  if (!state?.available) return null;

  const change = (enabled: boolean) => {
    setBusy(true);
    bridge()
      .setStartAtLogin(enabled)
      .then(setState, (error: unknown) => setState({ ...state, error: errorText(error) }))
      .finally(() => setBusy(false));
  };

  return (
    <SettingsCard
      title="Start at Login"
      description="Start Wordloom in the tray when you log in. Applies at once."
    >
      <label class="flex cursor-pointer items-center gap-3 text-sm">
        <input
          type="checkbox"
          checked={state.enabled}
          disabled={busy}
          onChange={(event) => change(event.currentTarget.checked)}
          class="h-4 w-4 cursor-pointer accent-accent"
        />
        Start Wordloom when I log in
      </label>
      {state.error && (
        <p role="alert" class="mt-2 text-sm text-red-600">
          {state.error}
        </p>
      )}
    </SettingsCard>
  );
}
