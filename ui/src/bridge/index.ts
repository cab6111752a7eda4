import { createElectronAPI, type ElectronAPI } from "./electronApi";
import type { Transport } from "./transport";
import type { BridgeHost } from "./webkitTransport";

export type { AIRunOptions, Disposer, ElectronAPI } from "./electronApi";
export type { Transport, Unlisten } from "./transport";
export { createElectronAPI } from "./electronApi";
export { BRIDGE_UNAVAILABLE, createWebkitTransport } from "./webkitTransport";
export { createWebView2Transport } from "./webview2Transport";

declare global {
  interface Window extends BridgeHost {
    electronAPI: ElectronAPI;
  }
}

/** Publishes the bridge as `window.electronAPI`, once and read-only. */
export function installElectronAPI(target: Window, transport: Transport): ElectronAPI {
  const api = Object.freeze(createElectronAPI(transport));
  Object.defineProperty(target, "electronAPI", {
    value: api,
    writable: false,
    enumerable: true,
    configurable: false,
  });
  return api;
}

/** The published bridge; views call this rather than reaching for `window`. */
export function bridge(): ElectronAPI {
  return window.electronAPI;
}
