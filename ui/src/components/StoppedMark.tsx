/** Marks an answer that was stopped before its end, in the window and in the history. */
export const STOPPED_LABEL = "Stopped";

/** The small mark of an answer that was stopped before its end. */
export function StoppedMark() {
  return (
    <span class="shrink-0 rounded-full bg-amber-100 px-2 py-0.5 text-[10px] font-semibold text-amber-800">
      {STOPPED_LABEL}
    </span>
  );
}
