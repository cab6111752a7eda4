export interface StopButtonProps {
  onStop: () => void;
}

/** Stops the AI call that is running, in a red that reads on the light and the dark card. */
export function StopButton({ onStop }: StopButtonProps) {
  return (
    <button
      type="button"
      onClick={onStop}
      class="flex w-full items-center justify-center gap-1.5 rounded-lg border border-red-400/60 px-3 py-1.5 text-xs font-semibold text-red-600 dark:text-red-400 transition-colors hover:bg-red-500/10"
    >
      <span aria-hidden="true" class="block h-2 w-2 rounded-[2px] bg-current" />
      Stop
    </button>
  );
}
