import { useLayoutEffect, useState } from "preact/hooks";
import { FloatingPopup } from "./views/floating/FloatingPopup";
import { SettingsPage } from "./views/settings/SettingsPage";

export type Route = "floating" | "settings";

/** Only the exact fragment "#floating" opens the floating view. */
export function routeForFragment(hash: string): Route {
  const fragment = hash.startsWith("#") ? hash.slice(1) : hash;
  return fragment === "floating" ? "floating" : "settings";
}

/**
 * Picks the view once per page load from the location fragment; later changes
 * of the fragment are ignored. Renders nothing until the decision is taken.
 */
export function Router() {
  const [route, setRoute] = useState<Route | null>(null);

  useLayoutEffect(() => {
    const decided = routeForFragment(window.location.hash);
    if (decided === "floating") {
      document.documentElement.classList.add("floating-mode");
      document.body.classList.add("floating-mode");
    }
    setRoute(decided);
  }, []);

  if (route === "floating") return <FloatingPopup />;
  if (route === "settings") return <SettingsPage />;
  return null;
}
