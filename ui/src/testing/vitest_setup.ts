import { configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { unscripted_check } from "./fake_bridge";

// findBy and waitFor give up after 1 s by default; a whole screen rendering in jsdom on a loaded
// machine can take longer than that without anything being wrong.
configure({ asyncUtilTimeout: 5000 });

// A test that sent a command its fake bridge has no answer for fails, whatever else it asserted.
afterEach(() => unscripted_check());
