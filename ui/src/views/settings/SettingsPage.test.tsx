import { render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../test/fakeBridge";
import { SettingsPage } from "./SettingsPage";

describe("SettingsPage (interim)", () => {
  it("reads the settings and shows them under its heading", async () => {
    const api = installFakeBridge({
      getSettings: vi.fn(() => Promise.resolve({ hotkey: "CmdOrCtrl+Shift+Space" })),
    });
    render(<SettingsPage />);
    expect(screen.getByRole("heading", { name: "Wordloom Settings" })).toBeInTheDocument();
    expect(await screen.findByText("Hotkey: CmdOrCtrl+Shift+Space")).toBeInTheDocument();
    expect(api.getSettings).toHaveBeenCalledTimes(1);
  });
});
