// Content categories and official practices as the editors' page saves them, through the
// program's own client: rights, versions, the contents a practice may hold, its option groups,
// and what members see after each change.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";
import { ADMIN_ROLE, ROLE, signInCallers, type Callers } from "./test-support/callers.ts";

const WRITER = { setting: "WRITER", email: "redacteur@demo.vorameline.test", password: "redacteur-demo", role: "editor" } as const;

let backend: TestBackend;
let api: Callers;

beforeAll(async () => {
  backend = await startSeededBackend();
  api = await signInCallers(backend, [WRITER]);
  // A content of its own for the practice below to hold, then lose to an archive.
  await backend.db.query(
    `insert into public.contents (id, kind, active_version) values ('essai.soir', 'mantra', 1);
     insert into public.content_versions (content_id, version_number, version_label, title) values ('essai.soir', 1, '1.0.0', 'Chant du soir');`,
  );
  // A database of its own, migrated and seeded, then six sign-ins: slow on a loaded machine.
}, 60_000);
afterAll(async () => {
  await backend?.close();
});

interface PracticeRow {
  practice_id: string;
  version_label: string;
  update_note: string;
  option_groups: unknown;
  position: number;
  content_id: string;
}

const GROUPS = [
  {
    id: "repetitions",
    label: "Répétitions",
    cardinality: "exactly_one",
    choices: [
      { id: "trois", label: "Trois fois", default: true },
      { id: "onze", label: "Onze fois", description: "Pour les jours de fête." },
    ],
  },
  { id: "cloture", label: "Clôture", cardinality: "zero_or_one", choices: [{ id: "silence", label: "Silence" }] },
];

function practiceArgs(changes: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    p_practice_id: null,
    p_expected_version: null,
    p_title: "Pratique du soir",
    p_description: "Louange, puis Gāyatrī.",
    p_update_note: "",
    p_content_ids: ["stotra.vakratunda", "gayatri-mantra"],
    p_option_groups: GROUPS,
    ...changes,
  };
}

const memberRows = async (practiceId: string): Promise<PracticeRow[]> =>
  ((await api.ok("MEMBER", "get_active_official_practices")) as PracticeRow[]).filter((row) => row.practice_id === practiceId);

const dashboardEntry = async (practiceId: string): Promise<any> =>
  ((await api.ok("WRITER", "get_official_practice_dashboard")) as { id: string }[]).find((practice) => practice.id === practiceId);

// ---------------------------------------------------------------- rights

describe("rights over categories and practices", () => {
  const CALLS: [string, Record<string, unknown>][] = [
    ["save_content_category", { p_id: "", p_label: "", p_description: "", p_enabled: true, p_sort_order: 100 }],
    ["get_official_practice_dashboard", {}],
    ["save_official_practice", practiceArgs({ p_practice_id: "inconnue", p_expected_version: 1 })],
    ["archive_official_practice", { p_practice_id: "inconnue", p_expected_version: 1 }],
    ["purge_archived_official_practice", { p_practice_id: "inconnue", p_expected_version: 1 }],
  ];
  const INVALID = "400 invalid content category";
  const NOT_FOUND = "400 official practice not found";

  it.each([
    { who: "MEMBER", expected: [ROLE, ROLE, ROLE, ROLE, ADMIN_ROLE] },
    { who: "SUSPENDED", expected: [ROLE, ROLE, ROLE, ROLE, ADMIN_ROLE] },
    { who: "WRITER", expected: [INVALID, "ok", NOT_FOUND, NOT_FOUND, ADMIN_ROLE] },
    { who: "ADMIN", expected: [INVALID, "ok", NOT_FOUND, NOT_FOUND, NOT_FOUND] },
  ])("$who gets $expected", async ({ who, expected }) => {
    const outcomes = [];
    for (const [fn, args] of CALLS) outcomes.push(await api.outcome(who, fn, args));
    expect(outcomes).toEqual(expected);
  });

  it("nobody signed in may call any of them, and an old program may not write", async () => {
    for (const [fn, args] of CALLS) expect(await api.outcome("ANON", fn, args)).toBe(`401 permission denied for function ${fn}`);
    await api.signInAs("OLD_ADMIN", "ADMIN", { "x-quillore-client-version": "0.15.9", "x-quillore-client-channel": "dev" });
    for (const [fn, args] of [CALLS[0]!, ...CALLS.slice(2)]) expect(await api.outcome("OLD_ADMIN", fn, args)).toBe("400 client update required");
  });
});

// ---------------------------------------------------------------- categories

describe("content categories", () => {
  const listed = async (id: string) =>
    ((await api.ok("MEMBER", "get_content_categories")) as { id: string }[]).find((category) => category.id === id);

  it("creates one under its typed identifier, then edits it; a disabled one is still listed", async () => {
    const created = await api.ok("WRITER", "save_content_category", {
      p_id: " Chants du Soir ", p_label: " Chants du soir ", p_description: "Pour la fin du jour.", p_enabled: true, p_sort_order: 60,
    });
    expect(created).toEqual({ id: "chants_du_soir", label: "Chants du soir", description: "Pour la fin du jour.", enabled: true, sort_order: 60 });
    expect(await listed("chants_du_soir")).toEqual(created);

    const edited = await api.ok("WRITER", "save_content_category", {
      p_id: "chants_du_soir", p_label: "Chants", p_description: "", p_enabled: false, p_sort_order: 100000,
    });
    expect(edited).toEqual({ id: "chants_du_soir", label: "Chants", description: "", enabled: false, sort_order: 100000 });
    expect(await listed("chants_du_soir")).toEqual(edited);
  });

  it.each([
    { case: "a blank label", args: { p_id: "vide", p_label: "  " } },
    { case: "a label of 121 characters", args: { p_id: "long", p_label: "x".repeat(121) } },
    { case: "an order below 0", args: { p_id: "negatif", p_label: "Négatif", p_sort_order: -1 } },
    { case: "an order above 100,000", args: { p_id: "trop", p_label: "Trop", p_sort_order: 100001 } },
    { case: "an identifier with an accent", args: { p_id: "à part", p_label: "À part" } },
    { case: "an identifier with two spaces in a row", args: { p_id: "deux  mots", p_label: "Deux mots" } },
    { case: "no identifier", args: { p_id: " ", p_label: "Sans nom" } },
  ])("refuses $case and stores nothing", async ({ args }) => {
    const before = await api.ok("MEMBER", "get_content_categories");
    const { error } = await api.call("EDITOR", "save_content_category", { p_description: "", p_enabled: true, p_sort_order: 100, ...args });
    expect(error?.message).toBe("invalid content category");
    expect(await api.ok("MEMBER", "get_content_categories")).toEqual(before);
  });
});

// ---------------------------------------------------------------- practices

describe("official practices", () => {
  it("are published to members at once, updated from their version with a note, and go when archived or deleted", async () => {
    const created = await api.ok("WRITER", "save_official_practice", practiceArgs({ p_content_ids: ["stotra.vakratunda", "gayatri-mantra", "essai.soir"] }));
    expect(created).toEqual({ id: expect.stringMatching(/^pratique-[0-9a-f]{12}$/), versionNumber: 1, versionLabel: "1.0.0" });
    const id: string = created.id;
    expect((await memberRows(id)).map((row) => [row.position, row.content_id, row.version_label, row.update_note])).toEqual([
      [1, "stotra.vakratunda", "1.0.0", ""],
      [2, "gayatri-mantra", "1.0.0", ""],
      [3, "essai.soir", "1.0.0", ""],
    ]);
    expect((await memberRows(id))[0]!.option_groups).toEqual(GROUPS);

    const update = (changes: Record<string, unknown>) =>
      api.call("EDITOR", "save_official_practice", practiceArgs({ p_practice_id: id, p_update_note: "Gāyatrī d’abord.", ...changes }));
    expect((await update({ p_expected_version: 1, p_update_note: " " })).error?.message).toBe("official practice update note is required");
    expect((await update({ p_expected_version: 1, p_content_ids: ["gayatri-mantra", "stotra.vakratunda", "essai.soir"] })).data).toEqual({
      id, versionNumber: 2, versionLabel: "2.0.0",
    });
    expect((await update({ p_expected_version: 1 })).error?.message).toBe("stale official practice version");
    expect((await memberRows(id)).map((row) => `${row.content_id} ${row.version_label} ${row.update_note}`)).toEqual([
      "gayatri-mantra 2.0.0 Gāyatrī d’abord.",
      "stotra.vakratunda 2.0.0 Gāyatrī d’abord.",
      "essai.soir 2.0.0 Gāyatrī d’abord.",
    ]);

    // An archived content stays in the sequence the editors see, leaves the members' one, and
    // keeps the practice from being saved until it is taken out.
    await api.ok("EDITOR", "archive_editorial_content", { p_content_id: "essai.soir", p_expected_active_version: 1 });
    expect(await dashboardEntry(id)).toEqual({
      id,
      status: "published",
      versionNumber: 2,
      versionLabel: "2.0.0",
      title: "Pratique du soir",
      description: "Louange, puis Gāyatrī.",
      updateNote: "Gāyatrī d’abord.",
      updatedAt: expect.any(String),
      optionGroups: GROUPS,
      items: [
        { position: 1, contentId: "gayatri-mantra", title: "Gāyatrī mantra", contentStatus: "published" },
        { position: 2, contentId: "stotra.vakratunda", title: "Vakratuṇḍa mahākāya", contentStatus: "published" },
        { position: 3, contentId: "essai.soir", title: "Chant du soir", contentStatus: "archived" },
      ],
    });
    expect((await memberRows(id)).map((row) => row.content_id)).toEqual(["gayatri-mantra", "stotra.vakratunda"]);
    expect((await update({ p_expected_version: 2, p_content_ids: ["gayatri-mantra", "essai.soir"] })).error?.message).toBe(
      "official practice contains unavailable content",
    );

    const archive = (version: number) => api.call("WRITER", "archive_official_practice", { p_practice_id: id, p_expected_version: version });
    expect((await archive(1)).error?.message).toBe("stale official practice version");
    expect((await archive(2)).error).toBeNull();
    expect(await memberRows(id)).toEqual([]);
    expect(await dashboardEntry(id)).toMatchObject({ status: "archived", versionNumber: 2 });
    expect((await update({ p_expected_version: 2 })).error?.message).toBe("archived official practice cannot be modified");

    const purge = (who: string, version: number) => api.call(who, "purge_archived_official_practice", { p_practice_id: id, p_expected_version: version });
    expect((await purge("EDITOR", 2)).error?.message).toBe("editorial role required: admin");
    expect((await purge("ADMIN", 1)).error?.message).toBe("stale official practice version");
    expect((await purge("ADMIN", 2)).error).toBeNull();
    expect(await dashboardEntry(id)).toBeUndefined();
    // Its contents stay.
    const catalogue: { content_id: string }[] = await api.ok("MEMBER", "get_active_catalogue_binary");
    expect(catalogue.some((row) => row.content_id === "stotra.vakratunda")).toBe(true);
  });

  it("are deleted only once archived", async () => {
    expect((await api.call("ADMIN", "purge_archived_official_practice", { p_practice_id: "sandhya.matin", p_expected_version: 1 })).error?.message).toBe(
      "official practice must be archived before permanent deletion",
    );
  });

  const choices = (...ids: string[]) => ids.map((choiceId, i) => ({ id: choiceId, label: `Choix ${i + 1}` }));
  const group = (groupId: string, cardinality: string, groupChoices: unknown) => ({ id: groupId, label: "Groupe", cardinality, choices: groupChoices });
  const INVALID_GROUPS = "invalid official practice option groups: ";
  it.each([
    { case: "a blank title", change: { p_title: " " }, message: "official practice title and description are required" },
    { case: "a blank description", change: { p_description: "" }, message: "official practice title and description are required" },
    { case: "no content", change: { p_content_ids: [] }, message: "official practice holds 1 to 200 contents" },
    { case: "contents that are not a list of ids", change: { p_content_ids: [1, 2] }, message: "official practice contents must be a list of content ids" },
    { case: "an unknown content", change: { p_content_ids: ["gayatri-mantra", "inexistant"] }, message: "official practice contains unavailable content" },
    { case: "an id already taken", change: { p_practice_id: "sandhya.matin" }, message: "stale official practice version" },
    { case: "an id that is not one", change: { p_practice_id: "Pratique !" }, message: "invalid official practice id" },
    { case: "option groups that are not a list", change: { p_option_groups: {} }, message: `${INVALID_GROUPS}Les groupes d’options doivent former une liste.` },
    {
      case: "a group id that is not one",
      change: { p_option_groups: [group("Groupe 1", "many", choices("aa"))] },
      message: `${INVALID_GROUPS}Groupe d’options 1 : ID technique invalide.`,
    },
    {
      case: "an unknown cardinality",
      change: { p_option_groups: [group("g1", "at_most_one", choices("aa"))] },
      message: `${INVALID_GROUPS}Groupe d’options 1 : cardinalité invalide.`,
    },
    {
      case: "a group without choices",
      change: { p_option_groups: [group("g1", "many", [])] },
      message: `${INVALID_GROUPS}Groupe d’options 1 : au moins un choix est obligatoire.`,
    },
    {
      case: "a choice id used in two groups",
      change: { p_option_groups: [group("g1", "many", choices("aa")), group("g2", "many", choices("bb", "aa"))] },
      message: `${INVALID_GROUPS}Groupe d’options 2 : l’ID de choix « aa » est déjà utilisé dans un autre groupe.`,
    },
    {
      case: "an exactly-one group without a default",
      change: { p_option_groups: [group("g1", "exactly_one", choices("aa", "bb"))] },
      message: `${INVALID_GROUPS}Groupe d’options 1 : un groupe exactement-un doit avoir un seul choix par défaut.`,
    },
    {
      case: "an at-most-one group with two defaults and a blank choice label",
      change: {
        p_option_groups: [group("g1", "zero_or_one", [{ id: "aa", label: "A", default: true }, { id: "bb", label: " ", default: true }])],
      },
      message: `${INVALID_GROUPS}Groupe d’options 1, choix 2 : libellé obligatoire. Groupe d’options 1 : un groupe au-plus-un ne peut avoir plusieurs choix par défaut.`,
    },
  ])("refuses a practice with $case and stores nothing", async ({ change, message }) => {
    const before = await api.ok("WRITER", "get_official_practice_dashboard");
    const { error } = await api.call("WRITER", "save_official_practice", practiceArgs(change));
    expect(error?.message).toBe(message);
    expect(await api.ok("WRITER", "get_official_practice_dashboard")).toEqual(before);
  });

  it("stores no option groups as an empty list, under the id the program chose", async () => {
    expect(await api.ok("WRITER", "save_official_practice", practiceArgs({ p_practice_id: "pratique.matin-courte", p_option_groups: null }))).toEqual({
      id: "pratique.matin-courte", versionNumber: 1, versionLabel: "1.0.0",
    });
    expect(await dashboardEntry("pratique.matin-courte")).toMatchObject({ optionGroups: [], items: [{ contentId: "stotra.vakratunda" }, { contentId: "gayatri-mantra" }] });
  });
});
