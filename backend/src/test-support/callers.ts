// The demo accounts (plus any extra ones) signed in through the program's own client, as the
// administration pages call the backend: with the program's version headers.
import type { SupabaseClient } from "@supabase/supabase-js";
import { expect } from "vitest";
import { demoAccounts } from "../../seed/accounts.ts";
import { CONTENT_BUCKET } from "../seed.ts";
import type { TestBackend } from "./backend.ts";

export const CURRENT_PROGRAM = {
  "x-quillore-client-version": "0.16.3",
  "x-quillore-client-platform": "desktop",
  "x-quillore-client-channel": "dev",
};
export const ROLE = "403 editorial role required";
export const ADMIN_ROLE = "403 editorial role required: admin";

export type Outcome = { data: any; error: { message: string } | null; status: number };

export interface ExtraAccount {
  setting: string;
  email: string;
  password: string;
  role: "editor" | "publisher" | "admin";
}

export interface Callers {
  // Account setting (MEMBER, EDITOR, ADMIN, SUSPENDED, the extra ones) → user id.
  ids: Record<string, string>;
  call(who: string, fn: string, args?: Record<string, unknown>): Promise<Outcome>;
  // The answer of a call that must succeed.
  ok(who: string, fn: string, args?: Record<string, unknown>): Promise<any>;
  // "ok", or the status and message of the refusal.
  outcome(who: string, fn: string, args?: Record<string, unknown>): Promise<string>;
  // Signs in again with other headers, under a new name.
  signInAs(name: string, setting: string, headers: Record<string, string>): Promise<void>;
  upload(who: string, path: string, bytes: Buffer, contentType: string): Promise<void>;
  // The paths among `paths` the storage API removed for this account, sorted.
  remove(who: string, paths: string[]): Promise<string[]>;
  sign(who: string, path: string): Promise<{ error: unknown }>;
}

// Also lets the dev channel's administration run from the current program version.
export async function signInCallers(backend: TestBackend, extra: ExtraAccount[] = []): Promise<Callers> {
  const accounts = demoAccounts({}).map(({ setting, email, password, id }) => ({ setting, email, password, id }));
  for (const account of extra) {
    const id = await backend.createUser(account.email, account.password);
    await backend.db.query("insert into public.editorial_roles (user_id, role) values ($1, $2)", [id, account.role]);
    accounts.push({ setting: account.setting, email: account.email, password: account.password, id });
  }
  await backend.db.query("update public.client_compatibility_policies set min_admin_version = '0.16.0' where channel = 'dev'");

  const clients: Record<string, SupabaseClient> = { ANON: backend.client(CURRENT_PROGRAM) };
  const signIn = async (name: string, setting: string, headers: Record<string, string>) => {
    const account = accounts.find((candidate) => candidate.setting === setting)!;
    const client = backend.client(headers);
    const { error } = await client.auth.signInWithPassword({ email: account.email, password: account.password });
    expect(error).toBeNull();
    clients[name] = client;
  };
  for (const account of accounts) await signIn(account.setting, account.setting, CURRENT_PROGRAM);

  const call = (who: string, fn: string, args: Record<string, unknown> = {}) =>
    clients[who]!.rpc(fn, args) as unknown as Promise<Outcome>;
  return {
    ids: Object.fromEntries(accounts.map((account) => [account.setting, account.id])),
    call,
    ok: async (who, fn, args = {}) => {
      const { data, error } = await call(who, fn, args);
      expect(error, `${who} ${fn}`).toBeNull();
      return data;
    },
    outcome: async (who, fn, args = {}) => {
      const { error, status } = await call(who, fn, args);
      return error ? `${status} ${error.message}` : "ok";
    },
    signInAs: signIn,
    upload: async (who, path, bytes, contentType) => {
      const { error } = await clients[who]!.storage.from(CONTENT_BUCKET).upload(path, bytes, { contentType });
      expect(error).toBeNull();
    },
    remove: async (who, paths) =>
      ((await clients[who]!.storage.from(CONTENT_BUCKET).remove(paths)).data ?? []).map((object) => object.name).sort(),
    sign: async (who, path) => clients[who]!.storage.from(CONTENT_BUCKET).createSignedUrl(path, 60),
  };
}
