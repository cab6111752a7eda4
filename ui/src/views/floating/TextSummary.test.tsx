import { render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { TextSummary } from "./TextSummary";

describe("TextSummary", () => {
  const counts = () => screen.getByText(/^📝/).parentElement?.textContent;

  it.each([
    ["one of each", "a", "📝 1 word🔤 1 char📄 1 line"],
    ["several of each", "ab cd\nef", "📝 3 words🔤 8 chars📄 2 lines"],
    ["no word", " ", "📝 0 words🔤 1 char📄 1 line"],
  ])("counts %s in the right number", (_name, text, shown) => {
    render(<TextSummary text={text} isDark={false} />);
    expect(counts()).toBe(shown);
  });
});
