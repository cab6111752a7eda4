import { useEffect, useRef } from "preact/hooks";

export interface UnsavedChangesDialogProps {
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

/**
 * Asked when the window is to close while changes wait for "Save Settings":
 * save them and close, close without them, or stay. Escape stays.
 */
export function UnsavedChangesDialog({ onSave, onDiscard, onCancel }: UnsavedChangesDialogProps) {
  const saveRef = useRef<HTMLButtonElement>(null);
  useEffect(() => saveRef.current?.focus(), []);
  const button =
    "rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50";

  return (
    <div
      class="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4"
      onKeyDown={(event) => {
        if (event.key === "Escape") onCancel();
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unsaved-changes-title"
        aria-describedby="unsaved-changes-text"
        class="w-full max-w-sm rounded-xl border border-gray-200 bg-white p-5 shadow-xl"
      >
        <h2 id="unsaved-changes-title" class="text-base font-semibold text-gray-900">
          Unsaved changes
        </h2>
        <p id="unsaved-changes-text" class="mt-2 text-sm text-gray-600">
          Some settings have not been saved. Save them before closing?
        </p>
        <div class="mt-5 flex justify-end gap-2">
          <button type="button" onClick={onCancel} class={button}>
            Cancel
          </button>
          <button type="button" onClick={onDiscard} class={button}>
            Discard
          </button>
          <button
            ref={saveRef}
            type="button"
            onClick={onSave}
            class="rounded-lg bg-accent-fill px-4 py-2 text-sm font-semibold text-white hover:brightness-90"
          >
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
