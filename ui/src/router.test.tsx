import { render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Router, routeForFragment } from "./router";

vi.mock("./views/floating/FloatingPopup", () => ({ FloatingPopup: () => <p>floating view</p> }));
vi.mock("./views/settings/SettingsPage", () => ({ SettingsPage: () => <p>settings view</p> }));

describe("routeForFragment", () => {
  it.each([
    ["#floating", "floating"],
    ["", "settings"],
    ["#", "settings"],
    ["#settings", "settings"],
    ["#Floating", "settings"],
    ["#FLOATING", "settings"],
    ["#floating/", "settings"],
    ["#floating ", "settings"],
    ["##floating", "settings"],
    ["#floating?x=1", "settings"],
    ["#other", "settings"],
  ])("%j → %s", (hash, route) => {
    expect(routeForFragment(hash)).toBe(route);
  });
});

describe("Router", () => {
  afterEach(() => {
    document.documentElement.className = "";
    document.body.className = "";
    window.location.hash = "";
  });

  it("shows the floating view and marks the page for the floating window", () => {
    window.location.hash = "#floating";
    render(<Router />);
    expect(screen.getByText("floating view")).toBeInTheDocument();
    expect(document.documentElement).toHaveClass("floating-mode");
    expect(document.body).toHaveClass("floating-mode");
  });

  it("shows the settings view otherwise, without the floating classes", () => {
    window.location.hash = "#Floating";
    render(<Router />);
    expect(screen.getByText("settings view")).toBeInTheDocument();
    expect(document.documentElement).not.toHaveClass("floating-mode");
    expect(document.body).not.toHaveClass("floating-mode");
  });

  it("keeps its decision when the fragment changes later", () => {
    window.location.hash = "#settings";
    const { rerender } = render(<Router />);
    window.location.hash = "#floating";
    rerender(<Router />);
    expect(screen.getByText("settings view")).toBeInTheDocument();
  });
});
