import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import { ResizeGrip } from "../../components/ResizeGrip";
import type { SettingsRecord } from "../../lib/types";

// Placeholder view of the settings window: reads the settings and shows that
// it did. The full settings page replaces it.
export function SettingsPage() {
  const [settings, setSettings] = useState<SettingsRecord | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    bridge()
      .getSettings()
      .then(setSettings, (error: unknown) => {
        setFailure(String(error));
      });
  }, []);

  return (
    <div class="min-h-screen bg-gray-50 p-6 text-gray-900">
      <h1 class="text-xl font-bold">Wordloom Settings</h1>
      <p class="mt-2 text-sm text-gray-500">
        {failure ?? (settings ? `Hotkey: ${settings.hotkey ?? ""}` : "Loading settings...")}
      </p>
      <ResizeGrip />
    </div>
  );
}
