// The page's linter. Besides the recommended rules, it holds the page's layering: shared code
// flows lib -> components -> features -> app, and one feature never imports another (what two
// features share moves down to components/ or lib/).
import js from "@eslint/js";
import importPlugin from "eslint-plugin-import";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const features = [
  "drives",
  "failure",
  "find",
  "folder-browser",
  "permission",
  "status-bar",
  "treemap",
  "update",
];

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks, import: importPlugin },
    settings: {
      // Resolves the "@/" alias of tsconfig.json, so the zones see where an import points.
      "import/resolver": { typescript: { project: "./tsconfig.json" } },
    },
    rules: {
      // The rules of hooks and complete effect dependencies. The React Compiler's rules of
      // plugin v7 (refs read during render, state set in effects) are left off: the page does
      // not use the compiler, and those patterns are deliberate here (latest-value refs).
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import/no-restricted-paths": [
        "error",
        {
          zones: [
            ...features.map((feature) => ({
              target: `./src/features/${feature}`,
              from: "./src/features",
              except: [`./${feature}`],
              message:
                "A feature does not import another feature: move the shared piece to components/ or lib/.",
            })),
            {
              target: ["./src/features", "./src/components", "./src/lib"],
              from: "./src/app",
              message: "Only the app composes; lower layers never import it.",
            },
            {
              target: ["./src/components", "./src/lib"],
              from: "./src/features",
              message: "components/ and lib/ sit below the features.",
            },
            {
              target: "./src/lib",
              from: "./src/components",
              message: "lib/ sits below components/.",
            },
          ],
        },
      ],
    },
  },
);
