// The floating window's components side by side, light and dark, for a look
// in a browser during development.
import { render } from "preact";
import "../src/index.css";
import { ActionGrid } from "../src/components/ActionGrid";
import { LoadingPanel } from "../src/components/LoadingPanel";
import { ResultPanel } from "../src/components/ResultPanel";
import { BUILT_IN_ACTIONS, type ActionRecord } from "../src/lib/actions";

const customPrompts: ActionRecord[] = [
  { id: "prompt-1", label: "Pirate Speak", prompt: "Pirate: {{text}}", icon: "🦜", enabled: true },
];

const card = (dark: boolean) => ({
  width: "320px",
  padding: "12px",
  borderRadius: "12px",
  background: dark ? "#1f2937" : "#ffffff",
  border: `1px solid ${dark ? "#374151" : "#e5e7eb"}`,
});

const params = new URLSearchParams(window.location.search);
const accent = params.get("accent");

function Gallery() {
  return (
    <div
      style={{
        display: "flex",
        gap: "16px",
        padding: "16px",
        background: "#e5e7eb",
        flexWrap: "wrap",
      }}
    >
      {[false, true].map((dark) => (
        <div key={String(dark)} style={card(dark)}>
          <ActionGrid
            builtInActions={BUILT_IN_ACTIONS}
            customPrompts={customPrompts}
            onAction={() => undefined}
            isDark={dark}
            favoriteActions={["rewrite"]}
            onToggleFavorite={() => undefined}
            customThemeColor={accent}
          />
        </div>
      ))}
      <div style={card(false)}>
        <LoadingPanel />
      </div>
      <div style={{ ...card(false), height: "260px" }}>
        <ResultPanel
          result="They're going to the meeting tomorrow, but they don't have the slides ready yet."
          onOutput={() => undefined}
          onBack={() => undefined}
          isPasteable={false}
        />
      </div>
    </div>
  );
}

const root = document.getElementById("root");
if (root) render(<Gallery />, root);
