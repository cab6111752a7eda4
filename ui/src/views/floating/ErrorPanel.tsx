import { INTERACTION_FAILED_MARKER } from "../../lib/markers";

export interface ErrorPanelProps {
  /** The text to show, or the marker of a selection that could not be read. */
  message: string;
  onBack: () => void;
  isDark: boolean;
}

/** A failure, shown verbatim, or the explanation of a blocked selection. */
export function ErrorPanel({ message, onBack, isDark }: ErrorPanelProps) {
  const box = `rounded-lg border p-3 text-xs ${
    isDark ? "border-red-800 bg-red-900/30 text-red-200" : "border-red-200 bg-red-50 text-red-700"
  }`;
  return (
    <div class="flex flex-col gap-2">
      {message === INTERACTION_FAILED_MARKER ? (
        <div role="alert" class={box}>
          <p class="mb-1 text-sm font-bold">Text Interaction Blocked</p>
          <p class="mb-1.5">
            Wordloom couldn't read your selected text. This usually happens when the target app is
            running as Administrator.
          </p>
          <ol class="list-decimal space-y-0.5 pl-4">
            <li>Right-click the Wordloom tray icon</li>
            <li>
              Select <strong>Run as administrator</strong>
            </li>
            <li>Or select text in a non-admin app and try again</li>
          </ol>
        </div>
      ) : (
        <div role="alert" class={`${box} break-words whitespace-pre-wrap`}>
          {message}
        </div>
      )}
      <button
        type="button"
        onClick={onBack}
        class={`w-full rounded-lg border px-3 py-1.5 text-xs font-medium transition-colors ${
          isDark
            ? "border-gray-600 text-gray-300 hover:bg-gray-700"
            : "border-gray-200 text-gray-600 hover:bg-gray-50"
        }`}
      >
        ← Back
      </button>
    </div>
  );
}
