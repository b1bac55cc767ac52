import { useEffect } from "react";

// Menus and dialogs that are open at once (a menu handing over to the dialog it opened): the
// page stays inert until the last of them has gone.
let open = 0;

/**
 * Placed inside a modal menu or dialog: while it stands, the page behind it (#root) is inert.
 * The primitives already hide the page from assistive technology and keep the focus out of
 * it; inert says the same to the engine, so that nothing hidden can be focused or clicked,
 * and no hidden element stays focusable (which screen readers and checkers rightly flag).
 */
function InertPage() {
  useEffect(() => {
    const root = document.getElementById("root");
    if (!root) return;
    open += 1;
    root.inert = true;
    return () => {
      open -= 1;
      if (open === 0) root.inert = false;
    };
  }, []);
  return null;
}

export { InertPage };
