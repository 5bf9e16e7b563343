import { configure } from "@testing-library/react";

// findBy and waitFor give up after 1 s by default; a whole screen rendering in jsdom on a loaded
// machine can take longer than that without anything being wrong.
configure({ asyncUtilTimeout: 5000 });
