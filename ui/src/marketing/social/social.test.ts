import { describe, expect, test } from "vitest";
import {
  type Post,
  chip_text,
  chip_tooltip,
  checklist,
  counters,
  day_chips,
  drop_decision,
  file_name,
  localDay,
  localNow,
  media_added,
  media_removed,
  metric_set,
  month_grid,
  month_shift,
  month_start,
  month_title,
  network_toggled,
  newPost,
  over_limit_line,
  posts_on,
  preview_network,
  preview_text,
  publish_text,
  reach_text,
  schedule_fields,
  schedule_text,
  schedule_value,
  status_actions,
  status_info,
  undated_posts,
  visible_posts,
  week_count,
} from "./social";

const post = (over: Partial<Post> = {}): Post => ({ ...newPost("personal"), id: 1, title: "Post", ...over });

describe("new posts and the local clock", () => {
  test("a new post is an undated idea, or a draft at 09:00 of a day", () => {
    expect(newPost("org:a")).toEqual({
      id: null,
      scope: "org:a",
      title: "",
      caption: "",
      hashtags: "",
      networks: ["instagram"],
      status: "ideia",
      scheduledAt: null,
      publishedAt: null,
      media: [],
      approvalNote: "",
      metrics: {},
    });
    expect(newPost("personal", "2025-06-12")).toMatchObject({ status: "rascunho", scheduledAt: "2025-06-12T09:00" });
  });

  test("local day and clock use two digits each, 24-hour", () => {
    const d = new Date(2025, 0, 5, 7, 3);
    expect(localDay(d)).toBe("2025-01-05");
    expect(localNow(d)).toBe("2025-01-05T07:03");
    expect(localNow(new Date(2025, 11, 31, 23, 59))).toBe("2025-12-31T23:59");
  });
});

describe("the month grid", () => {
  test.each([
    ["June 2025 opens on a Sunday", 2025, 5, "2025-05-26", "2025-07-06"],
    ["September 2025 opens on a Monday", 2025, 8, "2025-09-01", "2025-10-12"],
    ["February 2026 over its end", 2026, 1, "2026-01-26", "2026-03-08"],
  ])("%s", (_, y, m, first, last) => {
    const grid = month_grid(new Date(y, m, 17, 20));
    expect(grid).toHaveLength(42);
    expect(grid[0]).toBe(first);
    expect(grid[41]).toBe(last);
    expect(new Date(`${grid[0]}T12:00`).getDay()).toBe(1);
  });

  test("the title follows the shown month, capitalised, with its year", () => {
    const june = month_start(new Date(2025, 5, 20));
    expect(month_title(june)).toEqual({ name: "Junho", year: "2025" });
    expect(month_title(month_shift(june, 1))).toEqual({ name: "Julho", year: "2025" });
    expect(month_title(month_shift(june, -6))).toEqual({ name: "Dezembro", year: "2024" });
    expect(month_title(month_shift(new Date(2025, 0, 31), 1)).name).toBe("Fevereiro");
  });
});

describe("the week count, the filter and the undated list", () => {
  const now = new Date(2025, 5, 12, 10); // a Thursday; the week runs 9 to 15 June
  const posts = [
    post({ id: 1, scheduledAt: "2025-06-09T08:00", networks: ["instagram"] }),
    post({ id: 2, scheduledAt: "2025-06-15T23:00", networks: ["x"], status: "publicado" }),
    post({ id: 3, scheduledAt: "2025-06-08T09:00", networks: ["instagram"] }),
    post({ id: 4, scheduledAt: "2025-06-16T09:00" }),
    post({ id: 5, scheduledAt: null, networks: ["x"] }),
    post({ id: 6, scheduledAt: null, status: "publicado" }),
    post({ id: 7, scheduledAt: null, networks: ["instagram", "x"], status: "rascunho" }),
  ];

  test("the week counts Monday to Sunday, whatever the status", () => {
    expect(week_count(posts, now)).toBe(2);
    expect(week_count(posts, new Date(2025, 5, 15, 23, 30))).toBe(2);
    expect(week_count(posts, new Date(2025, 5, 16, 0, 5))).toBe(1);
  });

  test("a network filter keeps the posts that list it, in list order", () => {
    expect(visible_posts(posts, null).map((p) => p.id)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(visible_posts(posts, "x").map((p) => p.id)).toEqual([2, 5, 7]);
  });

  test("undated posts that are not published", () => {
    expect(undated_posts(posts).map((p) => p.id)).toEqual([5, 7]);
    expect(undated_posts(visible_posts(posts, "instagram")).map((p) => p.id)).toEqual([7]);
  });

  test("a day shows three chips, then the count of the others", () => {
    const day = Array.from({ length: 4 }, (_, i) => post({ id: 10 + i, scheduledAt: `2025-06-12T1${i}:00` }));
    const on = posts_on([...posts, ...day], "2025-06-12");
    expect(day_chips(on)).toEqual({ shown: day.slice(0, 3), more: 1 });
    expect(day_chips(on.slice(0, 3)).more).toBe(0);
  });
});

describe("drops", () => {
  const posts = [post({ id: 1, scheduledAt: null, status: "ideia" }), post({ id: 2, scheduledAt: "2025-06-12T18:30", status: "agendado" })];
  test.each<[string, string, string | null, ReturnType<typeof drop_decision>]>([
    ["an undated idea on a day", "post-1", "day-2025-06-12", { call: { command: "social_post_reschedule", id: 1, day: "2025-06-12" } }],
    ["a post on another day", "post-2", "day-2025-06-13", { call: { command: "social_post_reschedule", id: 2, day: "2025-06-13" } }],
    ["a post on its own day", "post-2", "day-2025-06-12", { call: null }],
    ["a post on another column", "post-1", "col-agendado", { call: { command: "social_post_move", id: 1, status: "agendado" } }],
    ["a post on its own column", "post-2", "col-agendado", { call: null }],
    ["outside any target", "post-1", null, null],
    ["a post that is not loaded", "post-9", "day-2025-06-12", null],
  ])("%s", (_, dragged, over, want) => {
    expect(drop_decision(posts, dragged, over)).toEqual(want);
  });
});

describe("chips and cards", () => {
  test.each([
    [["instagram", "x"], "IG·X · Lançamento"],
    [[], "— · Lançamento"],
    [["mastodon", "youtube"], "mastodon·YT · Lançamento"],
  ])("networks %j", (networks, want) => {
    expect(chip_text(post({ title: "Lançamento", networks }))).toBe(want);
  });

  test("a status outside the table shows as the first", () => {
    expect(chip_tooltip(post({ title: "A", status: "aprovacao" }))).toBe("A · Aprovação");
    expect(status_info("arquivado").key).toBe("ideia");
  });

  test("a card's schedule and metric line", () => {
    expect(schedule_text("2025-06-02T09:05")).toMatch(/^02 .*jun.*09:05$/);
    expect(schedule_text(null)).toBe("sem data");
    expect(reach_text(post({ metrics: {} }))).toBe("métricas a anotar");
    expect(reach_text(post({ metrics: null }))).toBe("métricas a anotar");
    expect(reach_text(post({ metrics: { alcance: 12500 } }))).toBe("alcance 12.500");
  });
});

describe("the text to publish and its counters", () => {
  test.each([
    ["caption and hashtags trimmed, one blank line", "  Oi\n", " #a #b \n", "Oi\n\n#a #b"],
    ["blank hashtags leave the caption alone", " Oi ", "   ", "Oi"],
    ["empty caption with hashtags", "", "#a", "\n\n#a"],
  ])("%s", (_, caption, hashtags, want) => {
    expect(publish_text({ caption, hashtags })).toBe(want);
  });

  test("lengths count UTF-16 units; the counters follow the post's order", () => {
    const p = post({ caption: "a".repeat(279) + "🙂", networks: ["x", "instagram"] });
    expect(counters(p)).toEqual([
      { key: "x", text: "X 281/280", over: true },
      { key: "instagram", text: "Instagram 281/2.200", over: false },
    ]);
    expect(counters(post({ caption: "", networks: ["facebook"] }))[0].text).toBe("Facebook 0/63.206");
  });
});

describe("the checklist", () => {
  const ticks = (p: Post) => checklist(p).map((c) => c.done);
  test.each<[string, Partial<Post>, boolean[]]>([
    ["an empty idea", { caption: "" }, [false, false, false, false]],
    ["media, a call word at the start, scheduled", { media: ["/a.png"], caption: "SAIBA mais no site", status: "agendado" }, [true, true, true, true]],
    ["a caption over X's limit", { caption: "a".repeat(281), networks: ["instagram", "x"] }, [false, false, false, false]],
    ["no network passes with a text", { caption: "Oi", networks: [] }, [false, true, false, false]],
    ["a call word among the hashtags does not count", { caption: "Oi", hashtags: "#link", status: "publicado" }, [false, true, false, true]],
    ["me conta, two words", { caption: "E você? Me conta." }, [false, true, true, false]],
  ])("%s", (_, over, want) => {
    expect(ticks(post(over))).toEqual(want);
  });
  test("its labels", () => {
    expect(checklist(post()).map((c) => c.label)).toEqual([
      "Imagem ou vídeo anexado",
      "Legenda dentro do limite de todas as redes",
      "Chamada para ação no fim",
      "Aprovado (quando é de cliente)",
    ]);
  });
});

describe("the preview", () => {
  test.each([
    ["Instagram at 125 whole", "instagram", 125, 125, false],
    ["Instagram at 126 cut", "instagram", 126, 125, true],
    ["X cut at 280", "x", 281, 280, false],
    ["LinkedIn whole", "linkedin", 4000, 4000, false],
  ])("%s", (_, network, n, shown, more) => {
    const got = preview_text("a".repeat(n), network);
    expect(got.text).toHaveLength(shown);
    expect(got.more).toBe(more);
  });

  test("over-limit lines", () => {
    expect(over_limit_line("a".repeat(281), "x")).toBe("Passou do limite do X (281/280). No X, vira fio (vários posts) ou corta.");
    expect(over_limit_line("a".repeat(3001), "linkedin")).toBe("Passou do limite do LinkedIn (3001/3.000).");
    expect(over_limit_line("a".repeat(280), "x")).toBeNull();
  });

  test("the chosen tab, or the first network once it is gone", () => {
    expect(preview_network(post({ networks: ["linkedin", "x"] }), "x")).toBe("x");
    expect(preview_network(post({ networks: ["linkedin"] }), "x")).toBe("linkedin");
    expect(preview_network(post({ networks: [] }), "x")).toBe("instagram");
  });
});

describe("the studio's fields", () => {
  test("schedule fields and value", () => {
    expect(schedule_fields("2025-06-12T18:30")).toEqual({ day: "2025-06-12", time: "18:30" });
    expect(schedule_fields(null)).toEqual({ day: "", time: "09:00" });
    expect(schedule_value("2025-06-12", "18:30")).toBe("2025-06-12T18:30");
    expect(schedule_value("2025-06-12", "")).toBe("2025-06-12T09:00");
    expect(schedule_value("", "18:30")).toBeNull();
  });

  test.each<[string, string, Record<string, number>]>([
    ["a thousands dot", "1.200", { curtidas: 3, alcance: 1200 }],
    ["letters remove the metric", "abc", { curtidas: 3 }],
    ["empty removes it", "", { curtidas: 3 }],
    ["digits among letters", "12k3", { curtidas: 3, alcance: 123 }],
  ])("metric: %s", (_, typed, want) => {
    expect(metric_set({ curtidas: 3, alcance: 9 }, "alcance", typed)).toEqual(want);
  });

  test("media appended and cut to ten; removal takes every equal entry", () => {
    const eight = Array.from({ length: 8 }, (_, i) => `/m/${i}.png`);
    expect(media_added(eight, ["/n/a.png", "/n/b.png", "/n/c.png"])).toEqual([...eight, "/n/a.png", "/n/b.png"]);
    expect(media_removed(["/a", "/b", "/a"], "/a")).toEqual(["/b"]);
  });

  test.each([
    ["/home/ana/fotos/capa.png", "capa.png"],
    ["C:\\Users\\ana\\video.mp4", "video.mp4"],
    ["C:\\pasta/mista\\final.jpg", "final.jpg"],
    ["sem-pasta.gif", "sem-pasta.gif"],
  ])("file name of %s", (path, want) => {
    expect(file_name(path)).toBe(want);
  });

  test("network toggles append at the end and remove", () => {
    expect(network_toggled(["x"], "instagram")).toEqual(["x", "instagram"]);
    expect(network_toggled(["x", "instagram"], "x")).toEqual(["instagram"]);
  });
});

describe("status actions", () => {
  const actions = (over: Partial<Post>) => status_actions(post(over)).map((a) => [a.label, a.changes.status, a.success]);
  test.each<[string, Partial<Post>, Array<[string, string | undefined, string]>]>([
    [
      "an idea",
      { status: "ideia" },
      [
        ["Mandar para aprovação", "aprovacao", "Mandado para aprovação."],
        ["Agendar sem aprovação", "agendado", "Agendado."],
      ],
    ],
    [
      "approval without a day",
      { status: "aprovacao", scheduledAt: null },
      [
        ["Aprovado", "rascunho", "Aprovado. Escolha o dia para agendar."],
        ["Pedir ajuste", "rascunho", "Voltou para rascunho com o pedido de ajuste."],
      ],
    ],
    [
      "approval with a day",
      { status: "aprovacao", scheduledAt: "2025-06-12T09:00" },
      [
        ["Aprovado", "agendado", "Aprovado e agendado."],
        ["Pedir ajuste", "rascunho", "Voltou para rascunho com o pedido de ajuste."],
      ],
    ],
    ["scheduled: the publishing controls instead", { status: "agendado" }, []],
    ["published", { status: "publicado" }, []],
  ])("%s", (_, over, want) => {
    expect(actions(over)).toEqual(want);
  });
});
