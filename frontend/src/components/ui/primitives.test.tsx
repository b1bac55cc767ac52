import { render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { usePlatform } from "@/components/platform";
import { Button } from "./button";
import {
  ModalDialog,
  ModalDialogAction,
  ModalDialogCancel,
  ModalDialogContent,
  ModalDialogDescription,
  ModalDialogHeader,
  ModalDialogTitle,
} from "./modal-dialog";
import { ProgressBar } from "./progress-bar";

describe("Button", () => {
  it("lets the caller's height and text size win over its size", () => {
    render(
      <Button size="sm" className="h-5 text-base">
        x
      </Button>,
    );
    const b = screen.getByRole("button");
    expect(b).toHaveClass("h-5", "text-base");
    expect(b).not.toHaveClass("h-8");
    expect(b).not.toHaveClass("text-xs");
    expect(b).toHaveAttribute("type", "button");
  });
});

describe("ProgressBar", () => {
  it.each([
    [100, "translateX(-0%)"],
    [150, "translateX(-0%)"],
    [0, "translateX(-100%)"],
    [-5, "translateX(-100%)"],
    [undefined, "translateX(-100%)"],
    [45.5, "translateX(-54.5%)"],
  ])("fills a value of %s", (value, transform) => {
    render(<ProgressBar value={value} />);
    const fill = screen.getByRole("progressbar")
      .firstElementChild as HTMLElement;
    expect(fill.style.transform).toBe(transform);
  });
});

describe("usePlatform", () => {
  it("answers darwin with no provider above", () => {
    expect(renderHook(() => usePlatform()).result.current).toBe("darwin");
  });
});

describe("ModalDialog", () => {
  function Harness({ onAction }: { onAction: () => void }) {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button">behind</button>
        <ModalDialog open={open} onOpenChange={setOpen}>
          <ModalDialogContent>
            <ModalDialogHeader>
              <ModalDialogTitle>Title</ModalDialogTitle>
              <ModalDialogDescription>Text</ModalDialogDescription>
            </ModalDialogHeader>
            <ModalDialogCancel>No</ModalDialogCancel>
            <ModalDialogAction onClick={onAction}>Yes</ModalDialogAction>
          </ModalDialogContent>
        </ModalDialog>
      </>
    );
  }

  it("starts on the cancel button, ignores the darkened page and closes on Escape", async () => {
    const user = userEvent.setup();
    render(<Harness onAction={vi.fn()} />);
    expect(screen.getByRole("button", { name: "No" })).toHaveFocus();
    const overlay = document.querySelector("[data-slot=modal-overlay]")!;
    await user.pointer({ keys: "[MouseLeft]", target: overlay });
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    await user.tab();
    await user.tab();
    // Focus stays inside the panel.
    expect(screen.getByRole("alertdialog")).toContainElement(
      document.activeElement as HTMLElement,
    );
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("runs the action's handler, then closes", async () => {
    const user = userEvent.setup();
    const onAction = vi.fn(() => {
      expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    });
    render(<Harness onAction={onAction} />);
    await user.click(screen.getByRole("button", { name: "Yes" }));
    expect(onAction).toHaveBeenCalledOnce();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});
