import type { ComponentChildren } from "preact";

export interface NoticeProps {
  /** The heading's id, for the section that the notice names. */
  id: string;
  title: string;
  isDark: boolean;
  children: ComponentChildren;
}

/** A violet box that says what is missing before a panel can do its work. */
export function Notice({ id, title, isDark, children }: NoticeProps) {
  return (
    <div
      class={`rounded-lg border p-3 text-xs ${
        isDark
          ? "border-violet-800 bg-violet-900/30 text-gray-200"
          : "border-violet-200 bg-violet-50 text-gray-700"
      }`}
    >
      <h2 id={id} class={`mb-1 text-sm font-bold ${isDark ? "text-gray-100" : "text-gray-900"}`}>
        {title}
      </h2>
      {children}
    </div>
  );
}
