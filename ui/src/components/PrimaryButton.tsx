import type { ComponentChildren } from "preact";

/** The violet fill of the floating window's leading button. */
export const PRIMARY_COLOURS =
  "bg-gradient-to-r from-violet-500 to-violet-600 text-white hover:from-violet-600 hover:to-violet-700";

export interface PrimaryButtonProps {
  onClick: () => void;
  children: ComponentChildren;
}

/** The full-width button of the step a panel suggests next. */
export function PrimaryButton({ onClick, children }: PrimaryButtonProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      class={`w-full rounded-lg px-3 py-2 text-xs font-semibold transition-colors ${PRIMARY_COLOURS}`}
    >
      {children}
    </button>
  );
}
