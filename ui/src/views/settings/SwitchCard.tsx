import { SettingsCard } from "./SettingsCard";

export interface SwitchCardProps {
  title: string;
  description: string;
  /** The check box's own label. */
  label: string;
  checked: boolean;
  /** Sets the working copy's value (saved with "Save Settings"). */
  onChange: (checked: boolean) => void;
}

/** A settings card that holds one on/off setting. */
export function SwitchCard({ title, description, label, checked, onChange }: SwitchCardProps) {
  return (
    <SettingsCard title={title} description={description}>
      <label class="flex cursor-pointer items-center gap-3 text-sm">
        <input
          type="checkbox"
          checked={checked}
          onChange={(event) => onChange(event.currentTarget.checked)}
          class="h-4 w-4 cursor-pointer accent-accent"
        />
        {label}
      </label>
    </SettingsCard>
  );
}
