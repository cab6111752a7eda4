import type { ComponentChildren } from "preact";

export interface SettingsCardProps {
  title: string;
  /** The grey line under the title. */
  description?: ComponentChildren;
  /** Drawn at the right of the title. */
  aside?: ComponentChildren;
  children?: ComponentChildren;
}

/** One card of the settings window: title, description, contents. */
export function SettingsCard({ title, description, aside, children }: SettingsCardProps) {
  return (
    <section aria-label={title} class="rounded-xl border border-gray-200 bg-white p-5 shadow-xs">
      <div class="flex items-start justify-between gap-3">
        <div class="min-w-0">
          <h2 class="text-base font-semibold text-gray-900">{title}</h2>
          {description !== undefined && <p class="mt-1 text-sm text-gray-500">{description}</p>}
        </div>
        {aside}
      </div>
      {children !== undefined && <div class="mt-4">{children}</div>}
    </section>
  );
}
