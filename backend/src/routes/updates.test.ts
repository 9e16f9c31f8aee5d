import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { request } from "node:http";
import { afterEach, describe, expect, inject, it, vi } from "vitest";
import { createGateway, type Gateway } from "../server.ts";
import { testConfig } from "../test-support/helpers.ts";
import { UPDATE_MANIFEST_PATH, updateRoutes } from "./updates.ts";

const started: Gateway[] = [];
afterEach(async () => {
  vi.unstubAllEnvs();
  await Promise.all(started.splice(0).map((gateway) => gateway.close()));
});

async function startGateway(): Promise<number> {
  const gateway = createGateway(testConfig(inject("databaseUrl")), { routes: [updateRoutes], log: () => {} });
  started.push(gateway);
  return (await gateway.listen()).port;
}

// What the build says, read independently of the route: the project version and the platform
// entry src/updates/CMakeLists.txt computes from the system name and processor.
const buildVersion = /project\(vorameline VERSION (\S+)/.exec(
  readFileSync(new URL("../../../CMakeLists.txt", import.meta.url), "utf8"),
)![1];
const buildTarget = execFileSync("uname", ["-sm"], { encoding: "utf8" }).trim().replace(" ", "-").toLowerCase();

describe("GET /updates/desktop/dev/latest.json", () => {
  it.each([
    ["the program's own version by default", undefined, buildVersion],
    ["the version the stand-in is told to offer", "0.17.0", "0.17.0"],
    ["a pre-release", " 0.17.0-rc.2 ", "0.17.0-rc.2"],
  ])("announces %s, with an installer entry for this machine that cannot verify", async (_, setting, version) => {
    if (setting !== undefined) vi.stubEnv("VORAMELINE_STANDIN_UPDATE_VERSION", setting);
    const port = await startGateway();
    const res = await fetch(`http://127.0.0.1:${port}${UPDATE_MANIFEST_PATH}`);
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toMatch(/^application\/json/);
    const manifest = (await res.json()) as { platforms: Record<string, { url: string }> };
    expect(manifest).toEqual({
      version,
      pub_date: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$/),
      platforms: { [buildTarget]: { url: expect.any(String), signature: "non signé" } },
    });
    const url = new URL(manifest.platforms[buildTarget]!.url);
    expect([url.protocol, url.host]).toEqual(["http:", `127.0.0.1:${port}`]);
    expect(url.pathname.startsWith("/updates/desktop/dev/")).toBe(true);
  });

  it("names the loopback host the program asked, and never another host", async () => {
    const port = await startGateway();
    const hostOf = async (host: string) => {
      // fetch() will not send another Host: a raw request does.
      const body = await new Promise<string>((resolve, reject) => {
        request({ host: "127.0.0.1", port, path: UPDATE_MANIFEST_PATH, headers: { host } }, (res) => {
          let text = "";
          res.setEncoding("utf8").on("data", (piece: string) => (text += piece)).on("end", () => resolve(text));
        })
          .on("error", reject)
          .end();
      });
      return new URL(JSON.parse(body).platforms[buildTarget].url).host;
    };
    expect(await hostOf(`localhost:${port}`)).toBe(`localhost:${port}`);
    expect(await hostOf(`[::1]:${port}`)).toBe(`[::1]:${port}`);
    expect(await hostOf("releases.example.org")).toBe(`127.0.0.1:${port}`);
    expect(await hostOf("127.0.0.2")).toBe(`127.0.0.1:${port}`);
  });

  it("refuses to start with a version the program could not read", () => {
    vi.stubEnv("VORAMELINE_STANDIN_UPDATE_VERSION", "latest");
    expect(() => createGateway(testConfig(inject("databaseUrl")), { routes: [updateRoutes], log: () => {} })).toThrow(
      /VORAMELINE_STANDIN_UPDATE_VERSION/,
    );
  });
});
