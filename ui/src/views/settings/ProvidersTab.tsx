import { useEffect, useState } from "preact/hooks";
import { bridge } from "../../bridge";
import type { ProviderId, ProvidersInfo, SettingsRecord } from "../../lib/types";
import { ProviderCard } from "./ProviderCard";
import { PROVIDERS, type ProviderFields, providerValues, selectedProvider } from "./providers";
import { SettingsCard } from "./SettingsCard";

type ProviderMember = ProviderFields[keyof ProviderFields] | "defaultProvider";

export interface ProvidersTabProps {
  /** The working copy. */
  settings: SettingsRecord;
  /** Sets a member of the working copy (saved with "Save Settings"). */
  onEdit: (member: ProviderMember, value: string) => void;
  /** Counts the successful saves: each may move a key or change what is ready. */
  saves: number;
}

/** The "Providers" tab: which provider the actions use, and each provider's connection. */
export function ProvidersTab({ settings, onEdit, saves }: ProvidersTabProps) {
  const [info, setInfo] = useState<ProvidersInfo | null>(null);

  useEffect(() => {
    let current = true;
    bridge()
      .getProviders()
      .then(
        (answer) => {
          if (current) setInfo(answer);
        },
        (error: unknown) => {
          console.error("[SettingsPage] could not read the providers:", error);
        },
      );
    return () => {
      current = false;
    };
  }, [saves]);

  return (
    <>
      <DefaultProviderCard
        chosen={selectedProvider(settings.defaultProvider)}
        onChoose={(id) => onEdit("defaultProvider", id)}
      />
      {PROVIDERS.map((provider) => (
        <ProviderCard
          key={provider.id}
          provider={provider}
          values={providerValues(settings, provider.fields)}
          info={info}
          onEdit={onEdit}
          inUse={provider.id === selectedProvider(settings.defaultProvider)}
        />
      ))}
    </>
  );
}

function DefaultProviderCard({
  chosen,
  onChoose,
}: {
  chosen: ProviderId;
  onChoose: (id: ProviderId) => void;
}) {
  return (
    <SettingsCard title="Default provider" description="The provider the AI actions use.">
      <div class="grid grid-cols-2 gap-2" role="group" aria-label="Default provider">
        {PROVIDERS.map(({ id, name }) => (
          <button
            key={id}
            type="button"
            aria-pressed={chosen === id}
            onClick={() => onChoose(id)}
            class={`rounded-lg border px-3 py-2 text-sm font-medium ${
              chosen === id
                ? "wdlm-chosen border-gray-900 bg-gray-900 text-white"
                : "border-gray-200 bg-white text-gray-700 hover:border-gray-300 hover:bg-gray-50"
            }`}
          >
            {name}
          </button>
        ))}
      </div>
    </SettingsCard>
  );
}
