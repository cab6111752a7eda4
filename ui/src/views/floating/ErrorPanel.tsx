import { PRIMARY_COLOURS, PrimaryButton } from "../../components/PrimaryButton";
import { INTERACTION_FAILED_MARKER } from "../../lib/markers";

export interface ErrorPanelProps {
  /** The text to show, or the marker of a selection that could not be read. */
  message: string;
  /** The core's sentence about the failure, shown in bold above the message. */
  hint?: string | undefined;
  /** The core's kind of the failure; a refused key or model can be fixed in the settings. */
  kind?: string | undefined;
  onOpenProviders: () => void;
  /** Runs the failed action again as it was; without it no Retry is offered. */
  onRetry?: (() => void) | undefined;
  onBack: () => void;
  isDark: boolean;
}

/** A failure, shown verbatim, or the explanation of a blocked selection. */
export function ErrorPanel({
  message,
  hint,
  kind,
  onOpenProviders,
  onRetry,
  onBack,
  isDark,
}: ErrorPanelProps) {
  const box = `rounded-lg border p-3 text-xs ${
    isDark ? "border-red-800 bg-red-900/30 text-red-200" : "border-red-200 bg-red-50 text-red-700"
  }`;
  const fixableInSettings = kind === "key" || kind === "model";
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
      ) : hint ? (
        <div role="alert" class={`${box} break-words`}>
          <p class="mb-1 font-bold">{hint}</p>
          <p class="whitespace-pre-wrap">{message}</p>
        </div>
      ) : (
        <div role="alert" class={`${box} break-words whitespace-pre-wrap`}>
          {message}
        </div>
      )}
      {fixableInSettings && <OpenProvidersButton onClick={onOpenProviders} />}
      {onRetry ? (
        <div class="flex gap-2">
          <BackButton onClick={onBack} isDark={isDark} />
          {/* Where the fix lies in the settings, that button leads and Retry steps back. */}
          <RetryButton onClick={onRetry} primary={!fixableInSettings} isDark={isDark} />
        </div>
      ) : (
        <BackButton onClick={onBack} isDark={isDark} />
      )}
    </div>
  );
}

interface RetryButtonProps {
  onClick: () => void;
  primary: boolean;
  isDark: boolean;
}

function RetryButton({ onClick, primary, isDark }: RetryButtonProps) {
  const colours = primary
    ? `border border-transparent ${PRIMARY_COLOURS}`
    : `border border-accent/60 text-accent-text ${isDark ? "hover:bg-accent/10" : "hover:bg-accent/5"}`;
  return (
    <button
      type="button"
      onClick={onClick}
      class={`w-full rounded-lg px-3 py-1.5 text-xs font-semibold transition-colors ${colours}`}
    >
      <span aria-hidden="true">↻</span> Retry
    </button>
  );
}

/** Opens the settings window on its Providers tab. */
export function OpenProvidersButton({ onClick }: { onClick: () => void }) {
  return <PrimaryButton onClick={onClick}>Open Providers settings</PrimaryButton>;
}

export function BackButton({ onClick, isDark }: { onClick: () => void; isDark: boolean }) {
  return (
    <button
      type="button"
      onClick={onClick}
      class={`w-full rounded-lg border px-3 py-1.5 text-xs font-medium transition-colors ${
        isDark
          ? "border-gray-600 text-gray-300 hover:bg-gray-700"
          : "border-gray-200 text-gray-600 hover:bg-gray-50"
      }`}
    >
      ← Back
    </button>
  );
}
