import { Notice } from "../../components/Notice";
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
      <Notice id="connect-provider" title="Connect an AI provider" isDark={isDark}>
        <p>Add an API key or the address of a local model server to start using AI actions.</p>
      </Notice>
      <OpenProvidersButton onClick={onOpenProviders} />
      <BackButton onClick={onBack} isDark={isDark} />
    </section>
  );
}
