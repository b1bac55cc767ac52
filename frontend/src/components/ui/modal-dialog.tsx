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

export interface ModalQuestionProps {
  open: boolean;
  /** Escape, the cancel button or the action (after its own handler) closes the dialog. */
  onClose: () => void;
  title: React.ReactNode;
  description: React.ReactNode;
  descriptionClassName?: string;
  /** The cancel button's label. */
  cancel: React.ReactNode;
  /** The action button's label; without one the dialog only closes. */
  action?: React.ReactNode;
  onAction?: () => void;
  /** The action destroys something: it is drawn as such. */
  destructive?: boolean;
  /** The panel's data-slot, for the tests. */
  slot?: string;
  /** The panel's own attributes (where the focus goes when it has gone). */
  content?: React.ComponentProps<typeof AlertDialog.Content>;
  /** What stands between the question and its buttons. */
  children?: React.ReactNode;
}

/** The one frame of the page's dialogs: a title, what is asked, the cancel and an action. */
function ModalQuestion({
  open,
  onClose,
  title,
  description,
  descriptionClassName,
  cancel,
  action,
  onAction,
  destructive = false,
  slot,
  content,
  children,
}: ModalQuestionProps) {
  return (
    <ModalDialog
      open={open}
      onOpenChange={(isOpen) => {
        if (!isOpen) onClose();
      }}
    >
      <ModalDialogContent data-slot={slot} {...content}>
        <ModalDialogHeader>
          <ModalDialogTitle>{title}</ModalDialogTitle>
          <ModalDialogDescription className={descriptionClassName}>
            {description}
          </ModalDialogDescription>
        </ModalDialogHeader>
        {children}
        <ModalDialogFooter>
          <ModalDialogCancel>{cancel}</ModalDialogCancel>
          {action !== undefined && (
            <ModalDialogAction
              className={
                destructive
                  ? buttonVariants({ variant: "destructive" })
                  : undefined
              }
              onClick={onAction}
            >
              {action}
            </ModalDialogAction>
          )}
        </ModalDialogFooter>
      </ModalDialogContent>
    </ModalDialog>
  );
}

export {
  ModalQuestion,
  ModalDialog,
  ModalDialogAction,
  ModalDialogCancel,
  ModalDialogContent,
  ModalDialogDescription,
  ModalDialogFooter,
  ModalDialogHeader,
  ModalDialogTitle,
};
