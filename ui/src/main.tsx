import { render } from "preact";
import { createWebkitTransport, installElectronAPI } from "./bridge";
import { Router } from "./router";
import "./index.css";

installElectronAPI(window, createWebkitTransport(window));

const root = document.getElementById("root");
if (root) render(<Router />, root);
