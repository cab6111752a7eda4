import { render } from "preact";
import { createWebkitTransport, createWebView2Transport, installElectronAPI } from "./bridge";
import { Router } from "./router";
import "./index.css";

// WebView2 (Windows) gives the page `chrome.webview`; WebKit (Linux) a script message handler.
installElectronAPI(
  window,
  window.chrome?.webview ? createWebView2Transport(window) : createWebkitTransport(window),
);

const root = document.getElementById("root");
if (root) render(<Router />, root);
