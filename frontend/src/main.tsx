// The catalogue first: the page draws its first frame in English, fully set up.
import "@/lib/i18n";
import { createRoot } from "react-dom/client";
import { MainWindow } from "@/app/main-window";
import { ErrorBoundary } from "@/features/failure/error-boundary";
import "./index.css";

// A promise nobody waited for is a fault of the page: say so where the tests and a bug report
// look, rather than letting it pass unnoticed.
window.addEventListener("unhandledrejection", (event) => {
  console.error("Unhandled rejection:", event.reason);
});

// No StrictMode: its doubled start-up effects would ask for the update twice in development,
// and the update check must run exactly once per page.
createRoot(document.getElementById("root")!).render(
  <ErrorBoundary>
    <MainWindow />
  </ErrorBoundary>,
);
