import { createHash, randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { CONTENT_BUCKET } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
let member: SupabaseClient;
const member_ = demoAccounts({}).find((a) => a.setting === "MEMBER")!;

const CURRENT = { "x-quillore-client-version": "0.16.3", "x-quillore-client-platform": "desktop", "x-quillore-client-channel": "dev" };
const RIGHT = { "initiation.quiz.q1": "initiation.quiz.q1.a", "initiation.quiz.q2": "initiation.quiz.q2.b", "initiation.quiz.q3": "initiation.quiz.q3.a" };

beforeAll(async () => {
  backend = await startSeededBackend();
  member = await signIn(member_.email, member_.password);
});
afterAll(async () => {
  await backend?.close();
});

async function signIn(email: string, password: string): Promise<SupabaseClient> {
  const client = backend.client(CURRENT);
  expect((await client.auth.signInWithPassword({ email, password })).error).toBeNull();
  return client;
}

// A member of their own, so what one test earns does not change another's view.
async function newMember(name: string): Promise<{ id: string; client: SupabaseClient }> {
  const email = `${name}.${randomUUID()}@example.test`;
  const id = await backend.createUser(email, "a member password");
  return { id, client: await signIn(email, "a member password") };
}

const academy = async () => (await member.rpc("get_my_academy")).data;

describe("the member's academy", () => {
  it("shows the published path, lessons and quiz without the answer key", async () => {
    const data = await academy();
    expect(Object.keys(data).sort()).toEqual(["capsules", "lockedResources", "paths", "qualifications"]);
    const [path] = data.paths;
    expect(path).toMatchObject({ id: "initiation", completed: false, prerequisites: [] });
    expect(path.lessons.map((l: { id: string; progress: string }) => [l.id, l.progress])).toEqual([
      ["initiation.souffle", "not_started"],
      ["initiation.gayatri", "not_started"],
    ]);
    expect(path.lessons[0].contentReference).toMatchObject({ schema: "vorameline.academy-lesson-html", version: 1 });
    expect(path.lessons[0].contentReference.sourceSha256).toMatch(/^[0-9a-f]{64}$/);
    const [quiz] = path.assessments;
    expect(quiz).toMatchObject({ id: "initiation.quiz", passed: false, passingPercent: 70 });
    expect(quiz).not.toHaveProperty("bestScore");
    expect(JSON.stringify(data)).not.toMatch(/isCorrect|is_correct/);
    expect(data.qualifications).toEqual([expect.objectContaining({ id: "recitant", eligible: false, held: false })]);
  });

  it("scores on the server, then completing the path grants the qualification and its group's contents", async () => {
    const contents = async () =>
      new Set(((await member.rpc("get_active_catalogue_binary")).data as { content_id: string }[]).map((row) => row.content_id));
    expect((await contents()).has("mahamrityunjaya")).toBe(false);

    const wrong = await member.rpc("submit_academy_assessment", {
      p_assessment_id: "initiation.quiz",
      p_answers: { ...RIGHT, "initiation.quiz.q2": "initiation.quiz.q2.a", "initiation.quiz.q3": "forged-option" },
      p_format_version: 1,
    });
    expect(wrong.data).toMatchObject({ scorePercent: 33.33, passed: false, kind: "assessment" });
    expect(wrong.data.feedback[1]).toEqual({
      questionId: "initiation.quiz.q2",
      correct: false,
      explanation: "Savitṛ, le soleil qui éveille.",
    });

    const right = await member.rpc("submit_academy_assessment", { p_assessment_id: "initiation.quiz", p_answers: RIGHT, p_format_version: 1 });
    expect(right.data).toMatchObject({ scorePercent: 100, passed: true });
    expect((await academy()).paths[0].assessments[0]).toMatchObject({ bestScore: 100, passed: true });

    const first = await member.rpc("set_my_academy_lesson_progress", { p_lesson_id: "initiation.souffle", p_completed: true, p_format_version: 1 });
    expect(first.data).toEqual({ lessonId: "initiation.souffle", completed: true, pathCompleted: false });
    expect((await academy()).qualifications[0]).toMatchObject({ eligible: false, held: false });

    const last = await member.rpc("set_my_academy_lesson_progress", { p_lesson_id: "initiation.gayatri", p_completed: true, p_format_version: 1 });
    expect(last.data).toEqual({ lessonId: "initiation.gayatri", completed: true, pathCompleted: true });
    expect((await academy()).qualifications[0]).toMatchObject({ eligible: true, held: true });
    expect((await contents()).has("mahamrityunjaya")).toBe(true);

    // Undoing a lesson changes its progress, not a qualification already earned.
    const undo = await member.rpc("set_my_academy_lesson_progress", { p_lesson_id: "initiation.gayatri", p_completed: false, p_format_version: 1 });
    expect(undo.data).toEqual({ lessonId: "initiation.gayatri", completed: false, pathCompleted: false });
    expect((await academy()).paths[0].lessons[1].progress).toBe("in_progress");
    expect((await academy()).qualifications[0]).toMatchObject({ held: true });
  });

  it("keeps a graded test's answer key until the member has passed it; a practice quiz always shows its own", async () => {
    const { client } = await newMember("learner");
    const submit = async (id: string, answers: Record<string, string>) =>
      (await client.rpc("submit_academy_assessment", { p_assessment_id: id, p_answers: answers, p_format_version: 1 })).data;
    const named = (result: { feedback: { correctOptionId?: string }[] }) => result.feedback.map((entry) => entry.correctOptionId ?? null);

    const empty = await submit("initiation.quiz", {});
    expect(empty).toMatchObject({ passed: false, kind: "assessment" });
    expect(named(empty)).toEqual([null, null, null]);
    expect(named(await submit("initiation.quiz", { ...RIGHT, "initiation.quiz.q3": "initiation.quiz.q3.b" }))).toEqual([null, null, null]);
    expect((await client.rpc("get_my_academy")).data.qualifications[0]).toMatchObject({ held: false });

    expect(named(await submit("initiation.quiz", RIGHT))).toEqual(Object.values(RIGHT));
    expect(named(await submit("initiation.quiz", {}))).toEqual(Object.values(RIGHT));
    expect(JSON.stringify((await client.rpc("get_my_academy")).data)).not.toMatch(/isCorrect|is_correct/);

    await backend.db.query(`
      insert into public.academy_assessments (id, code, kind, title, path_id, status) values ('initiation.practice', 'initiation.practice', 'practice_quiz', 'Entraînement', 'initiation', 'published');
      insert into public.academy_questions (id, assessment_id, prompt) values ('initiation.practice.q1', 'initiation.practice', 'Combien de souffles ?');
      insert into public.academy_options (id, question_id, label, is_correct) values
        ('initiation.practice.q1.a', 'initiation.practice.q1', 'Trois', true), ('initiation.practice.q1.b', 'initiation.practice.q1', 'Un', false);`);
    try {
      expect(named(await submit("initiation.practice", {}))).toEqual(["initiation.practice.q1.a"]);
    } finally {
      await backend.db.query("delete from public.academy_assessments where id = 'initiation.practice'");
    }
  });

  it.each([
    { fn: "set_my_academy_lesson_progress", args: { p_lesson_id: "nothing", p_format_version: 1 }, message: "lesson not found" },
    { fn: "submit_academy_assessment", args: { p_assessment_id: "nothing", p_answers: {}, p_format_version: 1 }, message: "assessment not found" },
    { fn: "submit_academy_assessment", args: { p_assessment_id: "initiation.quiz", p_answers: RIGHT, p_format_version: 2 }, message: "unsupported format version" },
  ])("refuses $fn with $message", async ({ fn, args, message }) => {
    expect((await member.rpc(fn, args)).error?.message).toBe(message);
  });
});

describe("academy resource policies", () => {
  const catalogue = async () =>
    new Set(((await member.rpc("get_active_catalogue_binary")).data as { content_id: string }[]).map((row) => row.content_id));

  it("lists capsules of published lessons with the digest of their text", async () => {
    const [capsule] = (await academy()).capsules;
    expect(capsule).toMatchObject({ id: "initiation.gayatri.savitr", lessonId: "initiation.gayatri", pathId: "initiation", kind: "le_saviez_vous" });
    expect(capsule.sourceSha256).toBe(createHash("sha256").update(capsule.html).digest("hex"));
  });

  it("withhold a locked or hidden content until its qualification is held, listing only the locked one", async () => {
    await backend.db.query(`
      insert into public.academy_qualifications (id, code, name, grant_mode) values ('maitre', 'maitre', 'Maître de récitation', 'manual');
      insert into public.academy_resource_policies (content_id, mode, qualification_id, user_message) values
        ('shanti.purnamadah', 'locked', 'maitre', 'Réservé aux maîtres de récitation.'),
        ('shanti.sahanavavatu', 'hidden', null, '');`);
    try {
      const seen = await catalogue();
      expect(seen.has("shanti.purnamadah")).toBe(false);
      expect(seen.has("shanti.sahanavavatu")).toBe(false);
      expect(seen.has("gayatri-mantra")).toBe(true);
      expect((await academy()).lockedResources).toEqual([
        {
          contentId: "shanti.purnamadah",
          title: "Śānti mantra : pūrṇam adaḥ",
          mode: "locked",
          message: "Réservé aux maîtres de récitation.",
          qualificationId: "maitre",
          qualificationName: "Maître de récitation",
          pathType: "academy",
        },
      ]);
      const signing = await member.storage.from(CONTENT_BUCKET).createSignedUrl("library/purnamadah.json", 60);
      expect(signing.error).not.toBeNull();

      await backend.db.query("insert into public.academy_qualification_grants (user_id, qualification_id) values ($1, 'maitre')", [member_.id]);
      expect((await catalogue()).has("shanti.purnamadah")).toBe(true);
      expect((await academy()).lockedResources).toEqual([]);
      expect((await member.storage.from(CONTENT_BUCKET).createSignedUrl("library/purnamadah.json", 60)).error).toBeNull();
    } finally {
      await backend.db.query("delete from public.academy_resource_policies");
    }
  });

  it("list as locked only contents the member could read but for the policy: not archived ones, nor restricted ones not granted", async () => {
    const { id, client } = await newMember("locked");
    await backend.db.query(`
      insert into public.academy_qualifications (id, code, name, grant_mode) values ('gardien', 'gardien', 'Gardien', 'manual');
      insert into public.academy_resource_policies (content_id, mode, qualification_id) values
        ('shanti.purnamadah', 'locked', 'gardien'), ('shanti.sahanavavatu', 'locked', 'gardien'), ('mahamrityunjaya', 'locked', 'gardien');
      update public.contents set status = 'archived' where id = 'shanti.sahanavavatu';`);
    try {
      const locked = async () => ((await client.rpc("get_my_academy")).data.lockedResources as { contentId: string }[]).map((entry) => entry.contentId);
      expect(await locked()).toEqual(["shanti.purnamadah"]);
      await backend.db.query("insert into public.content_access_users (content_id, user_id) values ('mahamrityunjaya', $1)", [id]);
      expect(await locked()).toEqual(["mahamrityunjaya", "shanti.purnamadah"]);
      await backend.db.query("update public.profiles set status = 'suspended' where id = $1", [id]);
      expect(await locked()).toEqual([]);
    } finally {
      await backend.db.query(`
        update public.contents set status = 'published' where id = 'shanti.sahanavavatu';
        delete from public.academy_resource_policies;
        delete from public.academy_qualifications where id = 'gardien';`);
    }
  });
});
