import type { UpdateCheckResult } from "../../lib/types";
import { SettingsCard } from "./SettingsCard";

export interface UpdateCardProps {
  checking: boolean;
  result: UpdateCheckResult | null;
  onCheck: () => void;
  onDownload: (url: string) => void;
}

/** "App Updates": the check button and the last check's outcome. */
export function UpdateCard({ checking, result, onCheck, onDownload }: UpdateCardProps) {
  return (
    <SettingsCard title="App Updates" description="Check for the latest version of Wordloom">
      <button
        type="button"
        disabled={checking}
        onClick={onCheck}
        class="rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50 disabled:cursor-wait disabled:opacity-60"
      >
        {checking ? "⏳ Checking..." : "🔄 Check for Updates"}
      </button>
      {result && <UpdateResultBox result={result} onDownload={onDownload} />}
    </SettingsCard>
  );
}

function UpdateResultBox({
  result,
  onDownload,
}: {
  result: UpdateCheckResult;
  onDownload: (url: string) => void;
}) {
  if (result.error) {
    return (
      <div
        role="status"
        class="wdlm-box-red mt-3 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-700"
      >
        ❌ {result.error}
      </div>
    );
  }
  if (result.updateAvailable) {
    return (
      <div
        role="status"
        class="wdlm-box-amber mt-3 space-y-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800"
      >
        <p class="font-semibold">
          🆕 Update available: v{result.latestVersion ?? ""} (current: v
          {result.currentVersion ?? ""})
        </p>
        {result.changelog && <p class="whitespace-pre-wrap">{result.changelog}</p>}
        {result.downloadUrl && (
          <button
            type="button"
            onClick={() => onDownload(result.downloadUrl ?? "")}
            class="rounded-lg bg-amber-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-amber-700"
          >
            Download Update
          </button>
        )}
      </div>
    );
  }
  return (
    <div
      role="status"
      class="wdlm-box-green mt-3 rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-700"
    >
      ✓ You are on the latest version (v{result.currentVersion ?? ""})
    </div>
  );
}
