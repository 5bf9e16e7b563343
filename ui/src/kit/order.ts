// Ordering by a text key without a comparison callback: equal keys are gathered as they come, then
// only the distinct keys are sorted by the built-in order of texts (UTF-16 code units, as `<`).

/** Items added with a text key; `sorted` gives them by key, equal keys in the order added. */
export class TextOrder<T> {
  private buckets = new Map<string, T[]>();
  private n = 0;

  add(key: string, item: T): void {
    const b = this.buckets.get(key);
    if (b) b.push(item);
    else this.buckets.set(key, [item]);
    this.n++;
  }

  get size(): number {
    return this.n;
  }

  /** The same result as a stable sort of the items by their keys. */
  sorted(): T[] {
    const keys = Array.from(this.buckets.keys()).sort();
    const out: T[] = new Array(this.n);
    let at = 0;
    for (const k of keys) for (const item of this.buckets.get(k) as T[]) out[at++] = item;
    return out;
  }
}
