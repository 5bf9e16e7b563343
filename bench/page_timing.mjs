// Timing of a page computation beside its baseline for the page benchmarks run in node. The two
// take turns in every round, the one that goes first changing from round to round, so that a busy
// spell of a shared machine falls on both alike; a baseline timed first and the computation after
// it, each on its own, could land either side of such a spell and move the ratio by half.

const batch_us = (fn, n) => {
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) fn();
  return Number(process.hrtime.bigint() - start) / 1000 / n;
};

const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];

/**
 * `fn` and its `baseline` after a warm-up, in `rounds` rounds of `batch` calls each: the median
 * time of one call of each, in microseconds, and the median of the rounds' ratios.
 */
export function paired(fn, baseline, { rounds = 25, batch = 100, warm = 200 } = {}) {
  for (let i = 0; i < warm; i++) {
    baseline();
    fn();
  }
  const us = [];
  const base = [];
  const ratios = [];
  for (let r = 0; r < rounds; r++) {
    let f;
    let b;
    if (r % 2) {
      f = batch_us(fn, batch);
      b = batch_us(baseline, batch);
    } else {
      b = batch_us(baseline, batch);
      f = batch_us(fn, batch);
    }
    us.push(f);
    base.push(b);
    ratios.push(f / b);
  }
  return { us: median(us), base: median(base), ratio: median(ratios) };
}
