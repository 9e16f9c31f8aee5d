import { createHash } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { CONTENT_BUCKET } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
const clients: Record<string, SupabaseClient> = {};

beforeAll(async () => {
  backend = await startSeededBackend();
  await backend.db.query(
    `insert into public.shared_images (code, status, storage_path, sha256, byte_size, width, height)
     values ('old-plate', 'archived', 'shared-images/x/y/z.png', repeat('f', 64), 10, 1, 1)`,
  );
  for (const account of demoAccounts({})) {
    const client = backend.client();
    const { error } = await client.auth.signInWithPassword({ email: account.email, password: account.password });
    expect(error).toBeNull();
    clients[account.setting] = client;
  }
});
afterAll(async () => {
  await backend?.close();
});

describe("get_active_official_practices", () => {
  it.each([
    { who: "MEMBER", contents: ["sandhya.matin/shanti.purnamadah", "sandhya.matin/gayatri-mantra", "sandhya.soir/shanti.sahanavavatu", "sandhya.soir/shanti.purnamadah"] },
    {
      who: "EDITOR",
      contents: ["sandhya.matin/shanti.purnamadah", "sandhya.matin/gayatri-mantra", "sandhya.matin/mahamrityunjaya", "sandhya.soir/shanti.sahanavavatu", "sandhya.soir/shanti.purnamadah"],
    },
    { who: "SUSPENDED", contents: [] },
  ])("lists for $who the items they may read, in order", async ({ who, contents }) => {
    const { data, error } = await clients[who]!.rpc("get_active_official_practices");
    expect(error).toBeNull();
    expect(data.map((row: { practice_id: string; content_id: string }) => `${row.practice_id}/${row.content_id}`)).toEqual(contents);
    if (contents.length > 0) {
      expect(data[0]).toEqual({
        practice_id: "sandhya.matin",
        title: "Sandhyā du matin",
        description: "Récitation du matin.",
        version_label: "1.0.0",
        version_number: 1,
        update_note: "",
        option_groups: [
          {
            id: "repetitions",
            label: "Répétitions",
            cardinality: "exactly_one",
            choices: [
              { id: "trois", label: "Trois fois", default: true },
              { id: "onze", label: "Onze fois" },
            ],
          },
        ],
        position: 1,
        content_id: "shanti.purnamadah",
      });
    }
  });
});

describe("shared icons and images", () => {
  it("list published icons whose file the member may fetch, with its real size and digest", async () => {
    const { data: icons } = await clients.MEMBER!.rpc("get_active_shared_icons");
    expect(icons.map((i: { code: string }) => i.code)).toEqual(["diya", "kalasha", "lotus"]);
    const icon = icons[0];
    expect(icon).toMatchObject({ code: "diya", status: "published", version: 1, mimeType: "image/png", width: 32, height: 32 });
    expect(icon.keywords).toEqual({ fr: ["lampe", "flamme"], en: ["lamp", "flame"] });

    const { data: signed } = await clients.MEMBER!.storage.from(CONTENT_BUCKET).createSignedUrls([icon.storagePath], 3600);
    const bytes = Buffer.from(await (await fetch(signed![0]!.signedUrl!)).arrayBuffer());
    expect({ size: bytes.length, sha256: createHash("sha256").update(bytes).digest("hex") }).toEqual({ size: icon.byteSize, sha256: icon.sha256 });

    // Its file stays while the icon exists.
    expect((await clients.ADMIN!.storage.from(CONTENT_BUCKET).remove([icon.storagePath])).data).toEqual([]);
  });

  it("give a suspended member nothing, and archived images to nobody", async () => {
    expect((await clients.SUSPENDED!.rpc("get_active_shared_icons")).data).toEqual([]);
    const path = (await clients.MEMBER!.rpc("get_active_shared_icons")).data[0].storagePath;
    expect((await clients.SUSPENDED!.storage.from(CONTENT_BUCKET).createSignedUrl(path, 60)).error).not.toBeNull();
    expect((await clients.SUSPENDED!.rpc("get_active_shared_images")).data).toEqual([]);
    // The seeded images only: the archived plate is never listed.
    expect((await clients.MEMBER!.rpc("get_active_shared_images")).data.map((i: { code: string }) => i.code)).toEqual(["frise-lotus", "yantra"]);
    expect((await backend.client().rpc("get_active_shared_images")).status).toBe(401);
  });
});
