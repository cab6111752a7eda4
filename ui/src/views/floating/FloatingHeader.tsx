import { floatingHeaderStyle, readableHeaderColour } from "../../lib/theme";
import { tooltip } from "../../components/Tooltip";

export interface FloatingHeaderProps {
  isDark: boolean;
  /** The user's header colour, or null for the neutral header. */
  headerColor: string | null;
  /** Shows "• Working..." next to the title. */
  working: boolean;
  /** Shows the "History" and "+ Prompt" buttons (the action grid is shown). */
  showActionButtons: boolean;
  onHistory: () => void;
  onAddPrompt: () => void;
  onSettings: () => void;
  onClose: () => void;
}

/**
 * The card's title bar. The whole header is the window's drag handle: the
 * shell starts a window move on a primary press inside `[data-drag-region]`
 * unless the press lands on a button.
 */
export function FloatingHeader({
  isDark,
  headerColor,
  working,
  showActionButtons,
  onHistory,
  onAddPrompt,
  onSettings,
  onClose,
}: FloatingHeaderProps) {
  const tinted = headerColor !== null;
  const textButton = `rounded-md px-1.5 py-0.5 text-[11px] font-medium transition-colors ${
    tinted
      ? "text-white hover:bg-white/15"
      : isDark
        ? "text-gray-300 hover:bg-gray-700 hover:text-accent-text"
        : "text-gray-500 hover:bg-accent/5 hover:text-accent-text"
  }`;
  const iconButton = `flex h-6 w-6 items-center justify-center rounded-md transition-colors ${
    tinted
      ? "text-white/70 hover:bg-white/15 hover:text-white"
      : isDark
        ? "text-gray-400 hover:bg-gray-700 hover:text-gray-100"
        : "text-gray-400 hover:bg-gray-100 hover:text-gray-700"
  }`;

  return (
    <header
      data-drag-region=""
      style={
        tinted ? floatingHeaderStyle(readableHeaderColour(headerColor, isDark), isDark) : undefined
      }
      class={`flex shrink-0 cursor-default items-center gap-2 px-3 py-1.5 select-none ${
        tinted
          ? "text-white"
          : isDark
            ? "border-b border-gray-700 bg-gray-800 text-gray-100"
            : "border-b border-gray-200 bg-white text-gray-800"
      }`}
    >
      <span
        aria-hidden="true"
        class={`h-2 w-2 shrink-0 rounded-full ${tinted ? "bg-white/70" : "bg-accent"}`}
      />
      <span class="text-xs font-semibold">Wordloom</span>
      {working && (
        <span
          class={`text-[11px] ${tinted ? "text-white" : isDark ? "text-gray-400" : "text-gray-500"}`}
        >
          • Working...
        </span>
      )}
      <span class="flex-1" />
      {showActionButtons && (
        <>
          <button type="button" {...tooltip("View history")} onClick={onHistory} class={textButton}>
            History
          </button>
          <button
            type="button"
            {...tooltip("Add custom prompt")}
            onClick={onAddPrompt}
            class={textButton}
          >
            + Prompt
          </button>
        </>
      )}
      <button
        type="button"
        {...tooltip("Settings")}
        aria-label="Settings"
        onClick={onSettings}
        class={iconButton}
      >
        <svg
          aria-hidden="true"
          width="14"
          height="14"
          viewBox="0 0 24 24"
          fill="none"
          stroke="currentColor"
          stroke-width="2"
          stroke-linecap="round"
          stroke-linejoin="round"
        >
          <circle cx="12" cy="12" r="3" />
          <path d="M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06A1.65 1.65 0 0 0 4.68 15a1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06A1.65 1.65 0 0 0 9 4.68a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.65 1.65 0 0 0 19.4 9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z" />
        </svg>
      </button>
      <button
        type="button"
        {...tooltip("Close")}
        aria-label="Close"
        onClick={onClose}
        class={iconButton}
      >
        <svg
          aria-hidden="true"
          width="14"
          height="14"
          viewBox="0 0 24 24"
          fill="none"
          stroke="currentColor"
          stroke-width="2.2"
          stroke-linecap="round"
        >
          <path d="M18 6 6 18M6 6l12 12" />
        </svg>
      </button>
    </header>
  );
}
