// A modal alert dialog. Built on the alert-dialog primitive because its rules are the ones we
// want: a press on the darkened page does nothing, Escape asks to close, focus is trapped in
// the panel and starts on the cancel button, and both buttons close after their own handler.

import * as AlertDialog from "@radix-ui/react-alert-dialog";
import type * as React from "react";
import { cn } from "@/lib/cn";
import { buttonVariants } from "./button";
import { InertPage } from "./inert-page";

function ModalDialog(props: React.ComponentProps<typeof AlertDialog.Root>) {
  return <AlertDialog.Root {...props} />;
}

function ModalDialogContent({
  className,
  children,
  ...props
}: React.ComponentProps<typeof AlertDialog.Content>) {
  return (
    <AlertDialog.Portal>
      <AlertDialog.Overlay
        data-slot="modal-overlay"
        className="fixed inset-0 z-50 bg-black/50"
      />
      <AlertDialog.Content
        className={cn(
          "fixed top-1/2 left-1/2 z-50 grid w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 border bg-background p-6 text-foreground shadow-lg sm:rounded-lg",
          className,
        )}
        {...props}
      >
        {children}
        <InertPage />
      </AlertDialog.Content>
    </AlertDialog.Portal>
  );
}

function ModalDialogHeader({
  className,
  ...props
}: React.ComponentProps<"div">) {
  return (
    <div
      className={cn("flex flex-col gap-2 text-center sm:text-left", className)}
      {...props}
    />
  );
}

function ModalDialogFooter({
  className,
  ...props
}: React.ComponentProps<"div">) {
  return (
    <div
      className={cn(
        "flex flex-col-reverse gap-2 sm:flex-row sm:justify-end",
        className,
      )}
      {...props}
    />
  );
}

function ModalDialogTitle({
  className,
  ...props
}: React.ComponentProps<typeof AlertDialog.Title>) {
  return (
    <AlertDialog.Title
      className={cn("text-lg font-semibold", className)}
      {...props}
    />
  );
}

function ModalDialogDescription({
  className,
  ...props
}: React.ComponentProps<typeof AlertDialog.Description>) {
  return (
    <AlertDialog.Description
      className={cn("text-sm text-muted-foreground", className)}
      {...props}
    />
  );
}

function ModalDialogAction({
  className,
  ...props
}: React.ComponentProps<typeof AlertDialog.Action>) {
  return (
    <AlertDialog.Action
      className={cn(buttonVariants(), className)}
      {...props}
    />
  );
}

function ModalDialogCancel({
  className,
  ...props
}: React.ComponentProps<typeof AlertDialog.Cancel>) {
  return (
    <AlertDialog.Cancel
      className={cn(buttonVariants({ variant: "outline" }), className)}
      {...props}
    />
  );
}

export {
  ModalDialog,
  ModalDialogAction,
  ModalDialogCancel,
  ModalDialogContent,
  ModalDialogDescription,
  ModalDialogFooter,
  ModalDialogHeader,
  ModalDialogTitle,
};
