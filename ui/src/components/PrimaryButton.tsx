import type { ComponentChildren } from "preact";

/** The accent fill of the floating window's leading button, dark enough for white text. */
export const PRIMARY_COLOURS = "bg-accent-fill text-white hover:brightness-90";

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
