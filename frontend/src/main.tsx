// The catalogue first: the page draws its first frame in English, fully set up.
import "@/lib/i18n";
import { createRoot } from "react-dom/client";
import { MainWindow } from "@/app/main-window";
import "./index.css";

// No StrictMode: its doubled start-up effects would ask for the update twice in development,
// and the update check must run exactly once per page.
createRoot(document.getElementById("root")!).render(<MainWindow />);
