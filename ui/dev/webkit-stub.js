// Development stand-in for the native shell, for looking at the page in a
// plain browser. It answers the page's messages with canned data and sends
// one "show-floating" event. Query parameters choose what it shows:
//   text=…  theme=light|dark|auto  accent=%23rrggbb  header=%23rrggbb
(function () {
  const params = new URLSearchParams(window.location.search);
  const settings = {
    hotkey: "CmdOrCtrl+Shift+Space",
    theme: params.get("theme") || "light",
    customThemeColor: params.get("accent") || "",
    customHeaderColor: params.get("header") || "",
    favoriteActions: ["rewrite"],
    disabledBuiltIns: [],
    customPrompts: [
      {
        id: "prompt-1",
        label: "Pirate Speak",
        prompt: "Talk like a pirate: {{text}}",
        icon: "🦜",
        enabled: true,
      },
      {
        id: "prompt-2",
        label: "Make it Formal",
        prompt: "Formal: {{text}}",
        icon: "",
        enabled: true,
      },
    ],
  };
  const text =
    params.get("text") ||
    "Their going to the meeting tomorow, but they dont have the slides ready yet. See the agenda: example.com/agenda";

  const answers = {
    get_settings: () => settings,
    toggle_action_favorite: ({ actionId }) => {
      const favorites = settings.favoriteActions;
      const at = favorites.indexOf(actionId);
      if (at >= 0) favorites.splice(at, 1);
      else favorites.push(actionId);
      return null;
    },
    check_pasteable: () => ({ pasteable: true, reason: "always" }),
    get_providers: () => ({
      keyStore: "keyring",
      openai: { defaultBaseUrl: "https://api.openai.com/v1", keyLocation: "none", ready: false },
      anthropic: { defaultBaseUrl: "https://api.anthropic.com", keyLocation: "none", ready: false },
    }),
    list_provider_models: ({ request }) =>
      request.key || request.baseUrl
        ? { models: ["model-small", "model-large"], error: null }
        : { models: [], error: "No API key." },
    test_provider: ({ request }) =>
      request.key || request.baseUrl
        ? { success: true, elapsedMs: 240, error: null }
        : { success: false, elapsedMs: 0, error: "401 Unauthorized", errorHint: "No key." },
  };

  let nextListener = 1;
  window.webkit = {
    messageHandlers: {
      wordloom: {
        postMessage(message) {
          console.log("[stub]", JSON.stringify(message));
          if (message.type === "listen") {
            if (message.event === "show-floating") {
              setTimeout(() => window.__wordloomEvent("show-floating", text), 50);
            }
            return Promise.resolve(JSON.stringify(nextListener++));
          }
          if (message.type === "unlisten") return Promise.resolve("null");
          const answer = answers[message.command];
          return Promise.resolve(JSON.stringify(answer ? answer(message.args) : null));
        },
      },
    },
  };
})();
