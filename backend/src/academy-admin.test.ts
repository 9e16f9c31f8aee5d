import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
let admin: SupabaseClient;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));
const MEMBER_ID = accounts.MEMBER!.id;

const CURRENT = { "x-quillore-client-version": "0.16.3", "x-quillore-client-platform": "desktop", "x-quillore-client-channel": "dev" };

type Value = Record<string, unknown>;
type Dashboard = {
  paths: Value[];
  lessons: Value[];
  assessments: { id: string; status: string; version: number; questions: { id: string; options: { id: string; isCorrect?: boolean }[] }[] }[];
  qualifications: Value[];
  prerequisites: Value[];
  grants: { userId: string; qualificationId: string; active: boolean; origin: string; revokedAt?: string }[];
  eligibilities: { userId: string; qualificationId: string }[];
  profiles: Value[];
  groups: Value[];
  resources: { id: string; title: string; policy: Value }[];
};

// What the page sends for a new item, with the fields a case changes.
const path = (value: Value = {}) => ({ id: "", code: "parcours-refuse", title: "Parcours", description: "", status: "draft", sortOrder: 100, prerequisites: [], ...value });
const lesson = (value: Value = {}) => ({ id: "", pathId: "initiation", code: "lecon-refusee", title: "Leçon", summary: "", status: "draft", sortOrder: 100, ...value });
const question = (rights: boolean[] = [true, false], value: Value = {}) => ({
  prompt: "Combien de souffles ?",
  explanation: "",
  points: 1,
  options: rights.map((isCorrect) => ({ label: isCorrect ? "juste" : "faux", isCorrect })),
  ...value,
});
const assessment = (value: Value = {}) => ({
  id: "",
  code: "test-refuse",
  kind: "assessment",
  title: "Test",
  description: "",
  // Outside the initiation, whose completion must not depend on the tests made here.
  pathId: "approfondissement",
  lessonId: "",
  status: "draft",
  importance: "optional",
  passingPercent: 70,
  questions: [question()],
  ...value,
});
const qualification = (value: Value = {}) => ({
  id: "",
  code: "qualification-refusee",
  name: "Qualification",
  description: "",
  category: "",
  active: true,
  grantMode: "manual",
  accessGroupId: "",
  transmissionType: "academy",
  transmissionText: "",
  transmissionPathId: "",
  transmissionAssessmentId: "",
  conditions: [],
  ...value,
});
const TARGET = { path_completed: "pathId", assessment_passed: "assessmentId", qualification_held: "qualificationId", lesson_completed: "lessonId" } as const;
const condition = (type: keyof typeof TARGET, target: string, value: Value = {}) => ({
  type,
  pathId: "",
  assessmentId: "",
  qualificationId: "",
  lessonId: "",
  [TARGET[type]]: target,
  ...value,
});
const grant = (value: Value = {}) => ({ p_user_id: MEMBER_ID, p_qualification_id: "individuelle", p_enabled: true, ...value });
const policy = (value: Value = {}) => ({
  p_content_id: "upanishad.isha-1",
  p_mode: "locked",
  p_qualification_id: "individuelle",
  p_path_type: "academy",
  p_message: "",
  p_path_id: null,
  p_assessment_id: null,
  ...value,
});
const save = (fn: string, value: unknown) => ({ fn, args: { p_value: value } });

async function signIn(email: string, password: string, headers: Record<string, string> = CURRENT): Promise<SupabaseClient> {
  const client = backend.client(headers);
  const { error } = await client.auth.signInWithPassword({ email, password });
  expect(error).toBeNull();
  return client;
}
const signInAs = (setting: string, headers?: Record<string, string>) => signIn(accounts[setting]!.email, accounts[setting]!.password, headers);

// A member of their own, so what one test earns does not change another's view.
async function newMember(name: string): Promise<{ id: string; client: SupabaseClient }> {
  const email = `${name}.${randomUUID()}@example.test`;
  const id = await backend.createUser(email, "a member password");
  return { id, client: await signIn(email, "a member password") };
}

async function call(client: SupabaseClient, fn: string, args: Value = {}) {
  const { data, error, status } = await client.rpc(fn, args);
  return { data, status, message: error?.message };
}

async function succeed(fn: string, args: Value): Promise<unknown> {
  const result = await call(admin, fn, args);
  expect(result.message, fn).toBeUndefined();
  return result.data;
}
const saved = async (fn: string, value: Value) => (await succeed(fn, { p_value: value })) as string;
const dashboard = async () => (await succeed("get_academy_admin_dashboard", {})) as Dashboard;

async function expectNothingChanged(attempt: () => Promise<unknown>): Promise<void> {
  const before = await dashboard();
  await attempt();
  expect(await dashboard()).toEqual(before);
}

// What a member's own calls show: the contents of their catalogue and their academy.
async function catalogue(client: SupabaseClient): Promise<Set<string>> {
  const { data, error } = await client.rpc("get_active_catalogue_binary");
  expect(error).toBeNull();
  return new Set((data as { content_id: string }[]).map((row) => row.content_id));
}
async function academyOf(client: SupabaseClient) {
  const { data, error } = await client.rpc("get_my_academy");
  expect(error).toBeNull();
  return data as {
    paths: { id: string; assessments: { id: string; bestScore?: number; passed: boolean; questions: { id: string; options: { id: string; label: string }[] }[] }[] }[];
    qualifications: { id: string; held: boolean; eligible: boolean }[];
    lockedResources: Value[];
  };
}
const held = async (client: SupabaseClient, id: string) => (await academyOf(client)).qualifications.find((q) => q.id === id)?.held ?? false;

const seenTest = async (client: SupabaseClient, id: string) => (await academyOf(client)).paths.flatMap((p) => p.assessments).find((a) => a.id === id)!;

// Answers a published test from what the member sees: the option labelled "juste" when right, else another.
async function submit(client: SupabaseClient, assessmentId: string, right: boolean) {
  const test = await seenTest(client, assessmentId);
  const answers = Object.fromEntries(test.questions.map((q) => [q.id, q.options.find((o) => (o.label === "juste") === right)!.id]));
  const { data, error } = await client.rpc("submit_academy_assessment", { p_assessment_id: assessmentId, p_answers: answers, p_format_version: 1 });
  expect(error).toBeNull();
  return data as { scorePercent: number; passed: boolean };
}

// A graded test that members can take (a new one is saved as a draft first).
async function publishedTest(code: string, questions = [question(), question()]): Promise<string> {
  const id = await saved("admin_save_academy_assessment", assessment({ code, questions }));
  await saved("admin_save_academy_assessment", assessment({ id, code, questions, status: "published" }));
  return id;
}

beforeAll(async () => {
  backend = await startSeededBackend();
  await backend.db.query("update public.client_compatibility_policies set min_admin_version = '0.16.0' where channel = 'dev'");
  // An administrator whose profile is suspended keeps the role on record but may not use it.
  await backend.db.query("insert into public.editorial_roles (user_id, role) values ($1, 'admin')", [accounts.SUSPENDED!.id]);
  // A second path after the initiation, a practice quiz, and a qualification that needs the "Récitant" one and the graded test.
  await backend.db.query(`
    insert into public.academy_paths (id, code, title, status) values ('approfondissement', 'approfondissement', 'Approfondissement', 'published');
    insert into public.academy_path_prerequisites (path_id, prerequisite_path_id, mode) values ('approfondissement', 'initiation', 'required');
    insert into public.academy_lessons (id, path_id, code, title, status) values ('approfondissement.nada', 'approfondissement', 'approfondissement-nada', 'Le nāda', 'published');
    insert into public.academy_assessments (id, code, kind, title, path_id, status) values ('initiation.entrainement', 'initiation-entrainement', 'practice_quiz', 'Entraînement', 'initiation', 'published');
    insert into public.academy_qualifications (id, code, name, grant_mode) values
      ('guide', 'guide', 'Guide de récitation', 'manual'), ('individuelle', 'individuelle', 'Attribution individuelle', 'manual');
    insert into public.academy_qualification_conditions (qualification_id, type, required_qualification_id, assessment_id) values
      ('guide', 'qualification_held', 'recitant', null), ('guide', 'assessment_passed', null, 'initiation.quiz');`);
  admin = await signInAs("ADMIN");
});
afterAll(async () => {
  await backend?.close();
});

const WRITES: { fn: string; args: Value }[] = [
  save("admin_save_academy_path", path()),
  save("admin_save_academy_lesson", lesson()),
  save("admin_save_academy_assessment", assessment()),
  save("admin_save_qualification", qualification()),
  { fn: "admin_set_qualification_grant", args: grant() },
  { fn: "admin_set_academy_resource_policy", args: policy() },
];

describe("the academy administration's rights", () => {
  const callers = [
    { who: "ANON", status: 401, message: (fn: string) => `permission denied for function ${fn}` },
    { who: "MEMBER", status: 403, message: () => "editorial role required: admin" },
    { who: "EDITOR", status: 403, message: () => "editorial role required: admin" },
    { who: "SUSPENDED", status: 403, message: () => "editorial role required: admin" },
  ];
  const cases = callers.flatMap((caller) => [...WRITES, { fn: "get_academy_admin_dashboard", args: {} }].map((write) => ({ ...caller, ...write })));

  // Without a version header: the role is checked before the program's version.
  it.each(cases)("$fn refuses $who", async ({ who, fn, args, status, message }) => {
    const client = who === "ANON" ? backend.client() : await signInAs(who, {});
    await expectNothingChanged(async () => {
      expect(await call(client, fn, args)).toEqual({ data: null, status, message: message(fn) });
    });
  });

  it.each(
    WRITES.flatMap((write) => [
      { ...write, program: "no version header", headers: {}, message: "legacy client without version header" },
      { ...write, program: "a build older than the administration's minimum", headers: { ...CURRENT, "x-quillore-client-version": "0.15.9" }, message: "client update required" },
    ]),
  )("$fn refuses the administrator's program with $program", async ({ fn, args, headers, message }) => {
    const outdated = await signInAs("ADMIN", headers);
    await expectNothingChanged(async () => expect(await call(outdated, fn, args)).toMatchObject({ status: 400, message }));
  });

  it("answers the administrator the whole academy with its answer key, which the member's academy still lacks", async () => {
    const data = await dashboard();
    expect(Object.keys(data).sort()).toEqual(
      ["assessments", "eligibilities", "grants", "groups", "lessons", "paths", "prerequisites", "profiles", "qualifications", "resources"],
    );
    const quiz = data.assessments.find((a) => a.id === "initiation.quiz")!;
    expect(quiz.questions.map((q) => q.options.map((o) => o.isCorrect))).toEqual([[true, false], [false, true], [true, false]]);
    expect(data.prerequisites).toEqual([{ pathId: "approfondissement", prerequisitePathId: "initiation", mode: "required" }]);
    expect(data.profiles).toContainEqual({ id: MEMBER_ID, displayName: accounts.MEMBER!.displayName, email: accounts.MEMBER!.email });
    expect(data.groups).toContainEqual({ id: "groupe-pratique", name: "Groupe de pratique", archived: false });
    expect(data.resources).toContainEqual({
      id: "gayatri-mantra",
      title: "Gāyatrī mantra",
      policy: { mode: "locked", qualification_id: null, path_type: "academy", user_message: "", path_id: null, assessment_id: null },
    });
    expect(data.qualifications.map((q) => q.id)).toEqual(expect.arrayContaining(["guide", "individuelle", "recitant"]));

    const member = await signInAs("MEMBER");
    expect(JSON.stringify(await academyOf(member))).not.toMatch(/isCorrect|is_correct/);
  });
});

describe("the administrator's academy saves", () => {
  const long = (n: number) => "x".repeat(n);
  const CODE_RULE = '(a lower-case letter or digit, then lower-case letters, digits, "_" or "-")';

  it.each([
    { case: "a code with an upper-case letter", ...save("admin_save_academy_path", path({ code: "Parcours-1" })), message: `invalid path code: Parcours-1 ${CODE_RULE}` },
    { case: "a code with a dot", ...save("admin_save_academy_path", path({ code: "parcours.1" })), message: `invalid path code: parcours.1 ${CODE_RULE}` },
    { case: "a code beginning with a hyphen", ...save("admin_save_academy_path", path({ code: "-parcours" })), message: `invalid path code: -parcours ${CODE_RULE}` },
    { case: "no code", ...save("admin_save_academy_path", path({ code: " " })), message: "path code is required" },
    { case: "a code of 81 characters", ...save("admin_save_academy_path", path({ code: long(81) })), message: "path code is too long (at most 80 characters)" },
    { case: "another path's code", ...save("admin_save_academy_path", path({ code: "initiation" })), message: "path code already exists" },
    { case: "an unknown id", ...save("admin_save_academy_path", path({ id: "absent" })), message: "path not found" },
    { case: "an unknown status", ...save("admin_save_academy_path", path({ status: "live" })), message: "invalid path status: live" },
    { case: "a fractional order", ...save("admin_save_academy_path", path({ sortOrder: 1.5 })), message: "path sort order must be an integer from -1000000 to 1000000" },
    { case: "an order as text", ...save("admin_save_academy_path", path({ sortOrder: "10" })), message: "path sort order must be an integer from -1000000 to 1000000" },
    { case: "a title of blanks", ...save("admin_save_academy_path", path({ title: "  " })), message: "path title is required" },
    { case: "a title of 301 characters", ...save("admin_save_academy_path", path({ title: long(301) })), message: "path title is too long (at most 300 characters)" },
    { case: "a description of 5,001 characters", ...save("admin_save_academy_path", path({ description: long(5001) })), message: "path description is too long (at most 5000 characters)" },
    { case: "a title that is no text", ...save("admin_save_academy_path", path({ title: 7 })), message: "path title must be text" },
    { case: "a list for a value", ...save("admin_save_academy_path", []), message: "path must be a JSON object" },
    { case: "itself as prerequisite", ...save("admin_save_academy_path", path({ id: "initiation", code: "initiation", prerequisites: [{ pathId: "initiation", mode: "required" }] })), message: "a path cannot be its own prerequisite" },
    { case: "an unknown prerequisite", ...save("admin_save_academy_path", path({ prerequisites: [{ pathId: "absent", mode: "required" }] })), message: "prerequisite path not found" },
    { case: "a prerequisite twice", ...save("admin_save_academy_path", path({ prerequisites: [{ pathId: "initiation", mode: "required" }, { pathId: "initiation", mode: "recommended" }] })), message: "prerequisite path listed twice" },
    { case: "an unknown prerequisite mode", ...save("admin_save_academy_path", path({ prerequisites: [{ pathId: "initiation", mode: "mandatory" }] })), message: "invalid prerequisite mode: mandatory" },
    { case: "a prerequisite cycle", ...save("admin_save_academy_path", path({ id: "initiation", code: "initiation", prerequisites: [{ pathId: "approfondissement", mode: "recommended" }] })), message: "prerequisites would form a cycle" },
    { case: "an unknown path", ...save("admin_save_academy_lesson", lesson({ pathId: "absent" })), message: "path not found" },
    { case: "no path", ...save("admin_save_academy_lesson", lesson({ pathId: "" })), message: "path not found" },
    { case: "another lesson's code", ...save("admin_save_academy_lesson", lesson({ code: "initiation-souffle" })), message: "lesson code already exists" },
    { case: "a content that is no object", ...save("admin_save_academy_lesson", lesson({ contentReference: "<p>texte</p>" })), message: "lesson content must be a JSON object" },
    { case: "an unknown id", ...save("admin_save_academy_lesson", lesson({ id: "absent" })), message: "lesson not found" },
    { case: "a question with two right answers", ...save("admin_save_academy_assessment", assessment({ questions: [question([true, true])] })), message: "question 1 needs exactly one right answer" },
    { case: "a question without a right answer", ...save("admin_save_academy_assessment", assessment({ questions: [question(), question([false, false, false])] })), message: "question 2 needs exactly one right answer" },
    { case: "a question with one answer", ...save("admin_save_academy_assessment", assessment({ questions: [question([true])] })), message: "question 1 needs at least two answers" },
    { case: "a question with 21 answers", ...save("admin_save_academy_assessment", assessment({ questions: [question([true, ...Array(20).fill(false)])] })), message: "too many question 1 answers (at most 20)" },
    { case: "no question", ...save("admin_save_academy_assessment", assessment({ questions: [] })), message: "an assessment needs at least one question" },
    { case: "201 questions", ...save("admin_save_academy_assessment", assessment({ questions: Array(201).fill(question()) })), message: "too many questions (at most 200)" },
    { case: "a threshold of 101", ...save("admin_save_academy_assessment", assessment({ passingPercent: 101 })), message: "passing percent must be an integer from 0 to 100" },
    { case: "a threshold of -1", ...save("admin_save_academy_assessment", assessment({ passingPercent: -1 })), message: "passing percent must be an integer from 0 to 100" },
    { case: "a question worth no point", ...save("admin_save_academy_assessment", assessment({ questions: [question([true, false], { points: 0 })] })), message: "question 1 points must be an integer from 1 to 1000" },
    { case: "a question without prompt", ...save("admin_save_academy_assessment", assessment({ questions: [question([true, false], { prompt: "" })] })), message: "question 1 prompt is required" },
    { case: "an answer marked right as text", ...save("admin_save_academy_assessment", assessment({ questions: [{ ...question(), options: [{ label: "a", isCorrect: "yes" }, { label: "b" }] }] })), message: "question 1 answer 1 isCorrect must be true or false" },
    { case: "a lesson of another path", ...save("admin_save_academy_assessment", assessment({ lessonId: "initiation.souffle" })), message: "lesson not found in the assessment's path" },
    { case: "an unknown kind", ...save("admin_save_academy_assessment", assessment({ kind: "exam" })), message: "invalid assessment kind: exam" },
    { case: "an unknown path", ...save("admin_save_academy_assessment", assessment({ pathId: "absent" })), message: "path not found" },
    { case: "an unknown id", ...save("admin_save_academy_assessment", assessment({ id: "absent" })), message: "assessment not found" },
    { case: "a required test made a practice quiz", ...save("admin_save_academy_assessment", assessment({ id: "initiation.quiz", code: "initiation-quiz", kind: "practice_quiz" })), message: "assessment is required by a qualification and must stay a graded test" },
    { case: "an automatic one without condition", ...save("admin_save_qualification", qualification({ grantMode: "automatic" })), message: "automatic qualification requires at least one condition" },
    { case: "an unknown path", ...save("admin_save_qualification", qualification({ conditions: [condition("path_completed", "absent")] })), message: "condition 1: path not found" },
    { case: "an unknown lesson", ...save("admin_save_qualification", qualification({ conditions: [condition("path_completed", "initiation"), condition("lesson_completed", "absent")] })), message: "condition 2: lesson not found" },
    { case: "an unknown qualification", ...save("admin_save_qualification", qualification({ conditions: [condition("qualification_held", "absent")] })), message: "condition 1: qualification not found" },
    { case: "a condition with two ids", ...save("admin_save_qualification", qualification({ conditions: [condition("path_completed", "initiation", { lessonId: "initiation.souffle" })] })), message: "condition 1 of type path_completed sets an id other than its pathId" },
    { case: "a condition without its id", ...save("admin_save_qualification", qualification({ conditions: [condition("lesson_completed", "")] })), message: "condition 1 of type lesson_completed needs its lessonId" },
    { case: "an unknown condition type", ...save("admin_save_qualification", qualification({ conditions: [{ type: "passed", pathId: "initiation" }] })), message: "invalid condition 1 type: passed" },
    { case: "a practice quiz as condition", ...save("admin_save_qualification", qualification({ conditions: [condition("assessment_passed", "initiation.entrainement")] })), message: "condition 1: only a graded test can be required" },
    { case: "itself as condition", ...save("admin_save_qualification", qualification({ id: "guide", code: "guide", conditions: [condition("qualification_held", "guide")] })), message: "a qualification cannot require itself" },
    { case: "a condition cycle", ...save("admin_save_qualification", qualification({ id: "recitant", code: "recitant", grantMode: "automatic", conditions: [condition("qualification_held", "guide")] })), message: "qualification conditions would form a cycle" },
    { case: "an unknown access group", ...save("admin_save_qualification", qualification({ accessGroupId: "absent" })), message: "access group not found" },
    { case: "an unknown grant mode", ...save("admin_save_qualification", qualification({ grantMode: "sometimes" })), message: "invalid grant mode: sometimes" },
    { case: "an unknown transmission type", ...save("admin_save_qualification", qualification({ transmissionType: "online" })), message: "invalid transmission type: online" },
    { case: "an unknown transmission path", ...save("admin_save_qualification", qualification({ transmissionPathId: "absent" })), message: "transmission path not found" },
    { case: "another qualification's code", ...save("admin_save_qualification", qualification({ code: "recitant" })), message: "qualification code already exists" },
    { case: "an unknown id", ...save("admin_save_qualification", qualification({ id: "absent" })), message: "qualification not found" },
    { case: "an unknown qualification", fn: "admin_set_qualification_grant", args: grant({ p_qualification_id: "absent" }), message: "qualification not found" },
    { case: "an unknown profile", fn: "admin_set_qualification_grant", args: grant({ p_user_id: randomUUID() }), message: "profile not found" },
    { case: "no choice", fn: "admin_set_qualification_grant", args: grant({ p_enabled: null }), message: "enabled must be true or false" },
    { case: "a member not eligible", fn: "admin_set_qualification_grant", args: grant({ p_qualification_id: "guide" }), message: "user is not eligible" },
    { case: "a note of 5,001 characters", fn: "admin_set_qualification_grant", args: grant({ p_note: long(5001) }), message: "grant note is too long (at most 5000 characters)" },
    { case: "an unknown content", fn: "admin_set_academy_resource_policy", args: policy({ p_content_id: "absent" }), message: "content not found" },
    { case: "an unknown qualification", fn: "admin_set_academy_resource_policy", args: policy({ p_qualification_id: "absent" }), message: "qualification not found" },
    { case: "an unknown mode", fn: "admin_set_academy_resource_policy", args: policy({ p_mode: "visible" }), message: "invalid policy mode: visible" },
    { case: "an unknown path type", fn: "admin_set_academy_resource_policy", args: policy({ p_path_type: "online" }), message: "invalid path type: online" },
    { case: "an unknown path", fn: "admin_set_academy_resource_policy", args: policy({ p_path_id: "absent" }), message: "path not found" },
    { case: "a message of 5,001 characters", fn: "admin_set_academy_resource_policy", args: policy({ p_message: long(5001) }), message: "policy message is too long (at most 5000 characters)" },
  ])("$fn refuses $case", async ({ fn, args, message }) => {
    await expectNothingChanged(async () => expect(await call(admin, fn, args)).toMatchObject({ status: 400, message }));
  });

  it.each(["parcours-1", "0-intro", "voie_2"])("creates a path coded %s, then edits it with its prerequisites", async (code) => {
    const id = await saved("admin_save_academy_path", path({ code: ` ${code} `, title: " Parcours neuf ", sortOrder: 7 }));
    expect(id).toEqual(expect.any(String));
    const read = async () => {
      const data = await dashboard();
      return { path: data.paths.find((p) => p.id === id), prerequisites: data.prerequisites.filter((p) => p.pathId === id) };
    };
    expect(await read()).toEqual({
      path: { id, code, title: "Parcours neuf", description: "", status: "draft", sortOrder: 7 },
      prerequisites: [],
    });

    const edited = { id, code, title: "Parcours neuf", status: "published", prerequisites: [{ pathId: "initiation", mode: "required" }, { pathId: "approfondissement", mode: "recommended" }] };
    expect(await saved("admin_save_academy_path", path(edited))).toBe(id);
    expect(await read()).toEqual({
      path: { id, code, title: "Parcours neuf", description: "", status: "published", sortOrder: 100 },
      prerequisites: [
        { pathId: id, prerequisitePathId: "approfondissement", mode: "recommended" },
        { pathId: id, prerequisitePathId: "initiation", mode: "required" },
      ],
    });
    await saved("admin_save_academy_path", path({ ...edited, status: "archived", prerequisites: [] }));
    expect((await read()).prerequisites).toEqual([]);
  });

  it("stores a lesson's content as sent and keeps it when the form sends none", async () => {
    const content = { schema: "vorameline.academy-lesson-html", version: 1, sourceVersion: "2", sourceId: "x", sourceSha256: "0".repeat(64), html: "<p>a</p>", assets: [], externalLinks: [], extra: { kept: [1, "two"] } };
    const stored = async (id: string) => (await dashboard()).lessons.find((l) => l.id === id);
    const id = await saved("admin_save_academy_lesson", lesson({ code: "lecon-sans-contenu" }));
    expect(await stored(id)).toMatchObject({ pathId: "initiation", code: "lecon-sans-contenu", status: "draft", contentReference: null });
    await saved("admin_save_academy_lesson", lesson({ id, code: "lecon-avec-contenu", contentReference: content }));
    expect((await stored(id))!.contentReference).toEqual(content);
    await saved("admin_save_academy_lesson", lesson({ id, code: "lecon-avec-contenu", pathId: "approfondissement", status: "archived" }));
    expect(await stored(id)).toMatchObject({ pathId: "approfondissement", status: "archived", contentReference: content });
  });

  it("saves a new assessment as a draft, then its edits; changed questions get new ids and a new version, past attempts keep their score", async () => {
    const stored = async (id: string) => (await dashboard()).assessments.find((a) => a.id === id)!;
    const questions = [question(), question([false, true], { points: 3 })];
    const id = await saved("admin_save_academy_assessment", assessment({ code: "test-versions", status: "published", questions }));
    expect(await stored(id)).toMatchObject({ status: "draft", version: 1, questions: [{ options: [{ isCorrect: true }, { isCorrect: false }] }, { points: 3 }] });

    await saved("admin_save_academy_assessment", assessment({ id, code: "test-versions", status: "published", questions }));
    const published = await stored(id);
    expect(published).toMatchObject({ status: "published", version: 1 });

    const { client } = await newMember("versions");
    expect(await submit(client, id, false)).toMatchObject({ scorePercent: 0, passed: false });
    expect(await submit(client, id, true)).toMatchObject({ scorePercent: 100, passed: true });

    // Saving the same questions keeps them, so a member answering meanwhile is not refused.
    await saved("admin_save_academy_assessment", assessment({ id, code: "test-versions", status: "published", title: "Test renommé", questions }));
    expect(await stored(id)).toMatchObject({ title: "Test renommé", version: 1, questions: published.questions });

    await saved("admin_save_academy_assessment", assessment({ id, code: "test-versions", status: "published", questions: [question([false, false, true])] }));
    const changed = await stored(id);
    expect(changed.version).toBe(2);
    expect(changed.questions.map((q) => q.options.length)).toEqual([3]);
    expect(changed.questions[0]!.id).not.toBe(published.questions[0]!.id);
    expect(await seenTest(client, id)).toMatchObject({ bestScore: 100, passed: true });
    const { rows } = await backend.db.query("select score_percent::float as score, assessment_version as version from public.academy_attempts where assessment_id = $1 order by created_at", [id]);
    expect(rows).toEqual([{ score: 0, version: 1 }, { score: 100, version: 1 }]);
  });
});

describe("grants, eligibility and the access they give", () => {
  let group = "";
  // Restricted to `group` for this file: readable only by its members.
  const RESTRICTED = "stotra.vakratunda";
  beforeAll(async () => {
    group = (await succeed("admin_create_access_group", { p_name: "Lecteurs qualifiés", p_description: "" })) as string;
    await succeed("admin_set_content_access", { p_content_id: RESTRICTED, p_visibility: "restricted", p_user_ids: [], p_group_ids: [group] });
  });
  const setGrant = (userId: string, qualificationId: string, enabled: boolean) =>
    succeed("admin_set_qualification_grant", { p_user_id: userId, p_qualification_id: qualificationId, p_enabled: enabled });
  const grantsOf = async (userId: string, qualificationId: string) =>
    (await dashboard()).grants.filter((g) => g.userId === userId && g.qualificationId === qualificationId);

  it("grants an individual qualification to anyone, and revoking keeps the grant as history", async () => {
    const { id, client } = await newMember("individuel");
    await setGrant(id, "individuelle", true);
    await setGrant(id, "individuelle", true);
    expect(await held(client, "individuelle")).toBe(true);
    expect(await grantsOf(id, "individuelle")).toEqual([expect.objectContaining({ active: true, origin: "manual" })]);

    await setGrant(id, "individuelle", false);
    expect(await held(client, "individuelle")).toBe(false);
    const [revoked] = await grantsOf(id, "individuelle");
    expect(revoked).toMatchObject({ active: false, revokedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT/) });

    await setGrant(id, "individuelle", true);
    expect((await grantsOf(id, "individuelle")).map((g) => g.active)).toEqual([false, true]);
  });

  it("refuses a manual qualification with conditions until the member meets them, then grants it", async () => {
    const { id, client } = await newMember("guide");
    const eligible = async () => (await dashboard()).eligibilities.some((e) => e.userId === id && e.qualificationId === "guide");
    expect(await call(admin, "admin_set_qualification_grant", { p_user_id: id, p_qualification_id: "guide", p_enabled: true })).toMatchObject({
      status: 400,
      message: "user is not eligible",
    });
    // The initiation: its test, then both lessons, which earns "Récitant" on the way.
    const right = { "initiation.quiz.q1": "initiation.quiz.q1.a", "initiation.quiz.q2": "initiation.quiz.q2.b", "initiation.quiz.q3": "initiation.quiz.q3.a" };
    await client.rpc("submit_academy_assessment", { p_assessment_id: "initiation.quiz", p_answers: right, p_format_version: 1 });
    expect(await eligible()).toBe(false);
    for (const lessonId of ["initiation.souffle", "initiation.gayatri"]) {
      await client.rpc("set_my_academy_lesson_progress", { p_lesson_id: lessonId, p_completed: true, p_format_version: 1 });
    }
    expect(await eligible()).toBe(true);
    expect(await held(client, "guide")).toBe(false);
    await setGrant(id, "guide", true);
    expect(await held(client, "guide")).toBe(true);
  });

  it("grants an automatic qualification when the member passes its test, with its group's contents; a revocation takes them at the next call and stands", async () => {
    const test = await publishedTest("test-lecteur");
    const automatic = await saved("admin_save_qualification", qualification({ code: "lecteur", name: "Lecteur", grantMode: "automatic", accessGroupId: group, conditions: [condition("assessment_passed", test)] }));
    const { id, client } = await newMember("lecteur");
    // Also earns it, then the administrator puts them in the same group by hand: the revocation leaves that membership.
    const byHand = await newMember("membre-du-groupe");
    const passBoth = async () => {
      await Promise.all([submit(client, test, true), submit(byHand.client, test, true)]);
      await succeed("admin_set_group_membership", { p_group_id: group, p_user_id: byHand.id, p_enabled: true });
    };

    const steps: { step: string; act: () => Promise<unknown>; held: boolean; reads: boolean; byHandReads: boolean }[] = [
      { step: "before the test", act: async () => {}, held: false, reads: false, byHandReads: false },
      { step: "a failed test", act: () => submit(client, test, false), held: false, reads: false, byHandReads: false },
      { step: "a passed test", act: passBoth, held: true, reads: true, byHandReads: true },
      { step: "revoked", act: () => Promise.all([setGrant(id, automatic, false), setGrant(byHand.id, automatic, false)]), held: false, reads: false, byHandReads: true },
      { step: "passed again after the revocation", act: () => submit(client, test, true), held: false, reads: false, byHandReads: true },
      { step: "granted again by the administrator", act: () => setGrant(id, automatic, true), held: true, reads: true, byHandReads: true },
    ];
    for (const { step, act, ...expected } of steps) {
      await act();
      const seen = { held: await held(client, automatic), reads: (await catalogue(client)).has(RESTRICTED), byHandReads: (await catalogue(byHand.client)).has(RESTRICTED) };
      expect(seen, step).toEqual(expected);
    }
    expect((await grantsOf(id, automatic)).map((g) => [g.origin, g.active])).toEqual([["automatic", false], ["manual", true]]);
  });

  it("gives a new automatic qualification to members who already meet it, and moves its holders when its group changes", async () => {
    const test = await publishedTest("test-deja-reussi");
    const { client } = await newMember("precoce");
    await submit(client, test, true);
    const value = qualification({ code: "precoce", name: "Précoce", grantMode: "automatic", accessGroupId: group, conditions: [condition("assessment_passed", test)] });
    const id = await saved("admin_save_qualification", value);
    expect(await held(client, id)).toBe(true);
    expect((await catalogue(client)).has(RESTRICTED)).toBe(true);

    await saved("admin_save_qualification", { ...value, id, accessGroupId: "" });
    expect(await held(client, id)).toBe(true);
    expect((await catalogue(client)).has(RESTRICTED)).toBe(false);
  });
});

describe("academy resource policies", () => {
  const CONTENT = "upanishad.isha-1";
  const readBack = async () => (await dashboard()).resources.find((r) => r.id === CONTENT)!.policy;

  it("locks a content until its qualification is held, hides it, and removes the policy when no qualification is needed", async () => {
    const { id, client } = await newMember("politique");
    const sight = async () => ({
      reads: (await catalogue(client)).has(CONTENT),
      locked: (await academyOf(client)).lockedResources.map((r) => r.contentId),
    });
    const setPolicy = (value: Value) => succeed("admin_set_academy_resource_policy", policy({ p_content_id: CONTENT, ...value }));
    const message = "Accessible après une attribution individuelle.";

    expect(await sight()).toEqual({ reads: true, locked: [] });
    await setPolicy({ p_mode: "locked", p_qualification_id: "individuelle", p_path_type: "individual", p_message: ` ${message} ` });
    expect(await readBack()).toEqual({ mode: "locked", qualification_id: "individuelle", path_type: "individual", user_message: message, path_id: null, assessment_id: null });
    expect(await sight()).toEqual({ reads: false, locked: [CONTENT] });
    expect((await academyOf(client)).lockedResources[0]).toEqual({
      contentId: CONTENT,
      title: expect.any(String),
      mode: "locked",
      message,
      qualificationId: "individuelle",
      qualificationName: "Attribution individuelle",
      pathType: "individual",
    });

    await setPolicy({ p_mode: "hidden", p_qualification_id: "individuelle" });
    expect(await sight()).toEqual({ reads: false, locked: [] });

    await succeed("admin_set_qualification_grant", { p_user_id: id, p_qualification_id: "individuelle", p_enabled: true });
    expect(await sight()).toEqual({ reads: true, locked: [] });
    await succeed("admin_set_qualification_grant", { p_user_id: id, p_qualification_id: "individuelle", p_enabled: false });
    expect(await sight()).toEqual({ reads: false, locked: [] });

    await setPolicy({ p_mode: "locked", p_qualification_id: null, p_message: message });
    expect(await readBack()).toEqual({ mode: "locked", qualification_id: null, path_type: "academy", user_message: "", path_id: null, assessment_id: null });
    expect(await sight()).toEqual({ reads: true, locked: [] });
  });
});
