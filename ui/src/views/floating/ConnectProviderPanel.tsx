import { BackButton, OpenProvidersButton } from "./ErrorPanel";

export interface ConnectProviderPanelProps {
  onOpenProviders: () => void;
  onBack: () => void;
  isDark: boolean;
}

/** Shown instead of an error when no provider is set up yet: where to set one up. */
export function ConnectProviderPanel({
  onOpenProviders,
  onBack,
  isDark,
}: ConnectProviderPanelProps) {
  return (
    <section aria-labelledby="connect-provider" class="flex flex-col gap-2">
      <div
        class={`rounded-lg border p-3 text-xs ${
          isDark
            ? "border-violet-800 bg-violet-900/30 text-gray-200"
            : "border-violet-200 bg-violet-50 text-gray-700"
        }`}
      >
        <h2
          id="connect-provider"
          class={`mb-1 text-sm font-bold ${isDark ? "text-gray-100" : "text-gray-900"}`}
        >
          Connect an AI provider
        </h2>
        <p>Add an API key or the address of a local model server to start using AI actions.</p>
      </div>
      <OpenProvidersButton onClick={onOpenProviders} />
      <BackButton onClick={onBack} isDark={isDark} />
    </section>
  );
}
