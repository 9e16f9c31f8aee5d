import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { loadConfig } from "./config.ts";
import { keyHeaders, startBackend, startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
let plain: TestBackend;
const member = demoAccounts({}).find((a) => a.setting === "MEMBER")!;
const admin = demoAccounts({}).find((a) => a.setting === "ADMIN")!;

const control = (target: TestBackend, path: string, body?: unknown, method = "POST") =>
  fetch(`${target.url}/_test/${path}`, {
    method,
    headers: { "content-type": "application/json" },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });

beforeAll(async () => {
  [backend, plain] = await Promise.all([startSeededBackend({ testControls: true }), startBackend()]);
});
afterAll(async () => {
  await Promise.all([backend?.close(), plain?.close()]);
});

describe("test controls", () => {
  it("do not exist unless the setting turns them on, and never off loopback", async () => {
    expect((await control(plain, "reset")).status).toBe(404);
    expect(() => loadConfig({ VORAMELINE_TEST_CONTROLS: "true", VORAMELINE_BACKEND_HOST: "0.0.0.0" })).toThrow(/loopback/);
    expect(loadConfig({ VORAMELINE_TEST_CONTROLS: "true" }).testControls).toBe(true);
  });

  it("move the clock that access tokens expire by", async () => {
    const client = backend.client();
    const { data } = await client.auth.signInWithPassword({ email: member.email, password: member.password });
    const user = () => fetch(`${backend.url}/auth/v1/user`, { headers: keyHeaders(backend, data.session!.access_token) });
    expect((await user()).status).toBe(200);
    expect((await control(backend, "clock", { advanceSeconds: 3601 })).status).toBe(200);
    expect((await user()).status).toBe(401);
    await control(backend, "clock", { offsetSeconds: 0 });
    expect((await user()).status).toBe(200);
  });

  it("inject a status a given number of times, and cut a body", async () => {
    const anon = backend.client();
    await control(backend, "faults", { pathPrefix: "/rest/v1/rpc/get_client_compatibility", status: 503, remaining: 1 });
    expect((await anon.rpc("get_client_compatibility", { p_channel: "dev" })).status).toBe(503);
    expect((await anon.rpc("get_client_compatibility", { p_channel: "dev" })).status).toBe(200);

    await control(backend, "faults", { pathPrefix: "/health", cutBody: true });
    await expect(fetch(`${backend.url}/health`).then((res) => res.text())).rejects.toThrow();
    await control(backend, "faults", undefined, "DELETE");
    expect((await fetch(`${backend.url}/health`)).status).toBe(200);

    expect((await control(backend, "faults", { pathPrefix: "health", status: 500 })).status).toBe(400);
  });

  it("reset to the seed: new accounts and changes go, the demo accounts stay usable", async () => {
    const stranger = backend.client();
    const signUp = await stranger.auth.signUp({ email: "new@example.test", password: "a good password" });
    expect(signUp.error).toBeNull();
    await backend.db.query("update public.profiles set status = 'suspended' where id = $1", [member.id]);

    expect((await control(backend, "reset")).status).toBe(200);
    const { rows } = await backend.db.query("select email from auth.users order by email");
    expect(rows.map((row) => row.email)).toEqual(demoAccounts({}).map((a) => a.email).sort());
    const client = backend.client();
    expect((await client.auth.signInWithPassword({ email: member.email, password: member.password })).error).toBeNull();
    expect((await client.rpc("get_my_access_profile")).data).toMatchObject({ status: "active" });
    expect(((await client.rpc("get_active_catalogue_binary")).data as unknown[]).length).toBeGreaterThan(0);
    expect((await backend.client().rpc("get_client_compatibility", { p_channel: "dev" })).data).toMatchObject({ channel: "dev" });
  });

  it("change the dev channel's compatibility policy, and put back what the migrations install", async () => {
    const policy = async () => {
      const { updatedAt: _, ...versions } = (await backend.client().rpc("get_client_compatibility", { p_channel: "dev" })).data;
      return versions;
    };
    const installed = await policy();
    const changed = await control(backend, "compatibility", { minAdminVersion: "99.0.0", minWriteVersion: "1.2.3-rc.1" });
    expect(changed.status).toBe(200);
    expect(await changed.json()).toMatchObject({
      previous: { minAdminVersion: installed.minAdminVersion },
      policy: { minAdminVersion: "99.0.0", minWriteVersion: "1.2.3-rc.1", hardMinVersion: installed.hardMinVersion },
    });
    expect(await policy()).toEqual({ ...installed, minAdminVersion: "99.0.0", minWriteVersion: "1.2.3-rc.1" });

    const client = backend.client({ "x-quillore-client-version": "0.16.3", "x-quillore-client-channel": "dev" });
    expect((await client.auth.signInWithPassword({ email: admin.email, password: admin.password })).error).toBeNull();
    const write = await client.rpc("admin_create_access_group", { p_name: "Trop ancien", p_description: "" });
    expect(write.error?.message).toBe("client update required");

    for (const body of [{}, { minAdminVersion: "99" }, { minAdminVersion: 99 }, { channel: "stable" }, { reset: false }, { reset: true, minAdminVersion: "1.0.0" }, [1]]) {
      expect((await control(backend, "compatibility", body)).status, JSON.stringify(body)).toBe(400);
    }
    expect((await control(backend, "compatibility", { reset: true })).status).toBe(200);
    expect(await policy()).toEqual(installed);
  });
});
