import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";

interface Props {
  children: ReactNode;
  /** What the reload button does; the page reloads itself. */
  onReload?: () => void;
}

interface State {
  failed: boolean;
}

/**
 * Catches a fault while drawing, so the user sees what happened and a way out instead of a
 * blank window. The fault itself goes to the console for the bug report.
 */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error("The page failed to draw:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <FailureScreen
        onReload={this.props.onReload ?? (() => window.location.reload())}
      />
    );
  }
}

function FailureScreen({ onReload }: { onReload: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      role="alert"
      className="flex h-screen flex-col items-center justify-center gap-3 bg-background p-6 text-center text-foreground"
    >
      <h1 className="text-lg font-semibold">{t("failure.title")}</h1>
      <p className="max-w-md text-sm text-muted-foreground">
        {t("failure.description")}
      </p>
      <Button onClick={onReload}>{t("failure.reload")}</Button>
    </div>
  );
}
