// The screen fills what is left of the frame's scrolling area below its banners, so the main area
// and the side panel scroll each on its own.
import { type RefObject, useLayoutEffect, useState } from "react";

function scroller_of(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) if (getComputedStyle(p).overflowY === "auto") return p;
  return null;
}

export function useFillHeight(ref: RefObject<HTMLElement | null>): number | undefined {
  const [height, setHeight] = useState<number>();
  useLayoutEffect(() => {
    const el = ref.current;
    const box = el && scroller_of(el);
    if (!el || !box) return;
    const measure = () => setHeight(box.clientHeight - (el.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop));
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(box);
    if (box.firstElementChild) watch.observe(box.firstElementChild);
    return () => watch.disconnect();
  }, [ref]);
  return height;
}
