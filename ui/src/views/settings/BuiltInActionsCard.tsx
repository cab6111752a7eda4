import { BUILT_IN_ACTIONS } from "../../lib/actions";
import { SettingsCard } from "./SettingsCard";

export interface BuiltInActionsCardProps {
  disabledBuiltIns: readonly string[] | undefined;
  onToggle: (id: string, checked: boolean) => void;
}

/** One check box per built-in action; unchecked ones are hidden from the popup. */
export function BuiltInActionsCard({ disabledBuiltIns, onToggle }: BuiltInActionsCardProps) {
  const disabled = new Set(disabledBuiltIns ?? []);
  return (
    <SettingsCard
      title="Built-in Actions"
      description="Toggle which default actions appear in the popup."
    >
      <div class="space-y-1">
        {BUILT_IN_ACTIONS.map((action) => (
          <label
            key={action.id}
            class="flex cursor-pointer items-center gap-3 rounded-lg px-2 py-2 hover:bg-gray-50"
          >
            <input
              type="checkbox"
              checked={!disabled.has(action.id)}
              onChange={(event) => onToggle(action.id, event.currentTarget.checked)}
              class="h-4 w-4 cursor-pointer accent-accent"
            />
            <span class="w-5 text-center" aria-hidden="true">
              {action.icon}
            </span>
            <span class="text-sm text-gray-700">{action.label}</span>
          </label>
        ))}
      </div>
    </SettingsCard>
  );
}
