import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { i18n } from "@/lib/i18n";
import { ErrorBoundary } from "./error-boundary";

function Broken(): never {
  throw new Error("boom");
}

describe("ErrorBoundary", () => {
  it.each([
    ["en", "Something went wrong", "Reload"],
    ["ro", "Ceva nu a mers", "Reîncarcă"],
  ])(
    "shows a message and a reload button instead of a blank page (%s)",
    async (language, title, reload) => {
      await i18n.changeLanguage(language);
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      const onReload = vi.fn();
      render(
        <ErrorBoundary onReload={onReload}>
          <Broken />
        </ErrorBoundary>,
      );
      expect(screen.getByRole("alert")).toHaveTextContent(title);
      await userEvent.click(screen.getByRole("button", { name: reload }));
      expect(onReload).toHaveBeenCalledOnce();
      expect(error).toHaveBeenCalledWith(
        "The page failed to draw:",
        expect.objectContaining({ message: "boom" }),
        expect.any(String),
      );
    },
  );

  it("draws its children when nothing fails", () => {
    render(
      <ErrorBoundary>
        <p>fine</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText("fine")).toBeInTheDocument();
  });
});
