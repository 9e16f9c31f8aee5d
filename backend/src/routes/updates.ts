// GET /updates/desktop/dev/latest.json: the release manifest that development and test builds
// check at each start (scripts/build.sh points their update address here). It announces the
// program's own version, so a check finds nothing newer; VORAMELINE_STANDIN_UPDATE_VERSION
// announces another one, for a test that needs an update on offer.
//
// The format is the one src/updates/release_manifest.cpp reads: version, pub_date, and an entry
// per platform with the installer's url and its minisign signature.
import { readFileSync } from "node:fs";
import os from "node:os";
import { sendJson } from "../http.ts";
import type { RouteModule } from "../router.ts";

export const UPDATE_MANIFEST_PATH = "/updates/desktop/dev/latest.json";

const TOP_CMAKELISTS = new URL("../../../CMakeLists.txt", import.meta.url);

// The hosts the program fetches from over plain http (platform::is_loopback_http).
const PROGRAM_LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]"]);

// The same shape the program accepts: dotted numbers, then an optional pre-release and build part.
const VERSION = /^\d+(\.\d+)*(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$/;

// The version the program is built with, read where the build reads it, so that a release needs
// no change here.
export function programVersion(cmakeLists: string = readFileSync(TOP_CMAKELISTS, "utf8")): string {
  const version = /^project\(\s*vorameline\s+VERSION\s+([^\s)]+)/m.exec(cmakeLists)?.[1];
  if (!version) throw new Error("the top CMakeLists.txt gives no project version");
  return version;
}

export function standinUpdateVersion(env: NodeJS.ProcessEnv = process.env): string {
  const value = env.VORAMELINE_STANDIN_UPDATE_VERSION?.trim();
  if (!value) return programVersion();
  if (!VERSION.test(value)) {
    throw new Error(`VORAMELINE_STANDIN_UPDATE_VERSION must be a version like 0.17.0, got "${value}"`);
  }
  return value;
}

// The platform entry a build on this machine reads: src/updates/CMakeLists.txt lower-cases
// "<system name>-<processor>", which are uname's system and machine ("linux-x86_64").
export function updateTarget(): string {
  return `${os.type()}-${os.machine()}`.toLowerCase();
}

export const updateRoutes: RouteModule = ({ now }) => {
  // Read once, like the rest of the settings: a bad value stops the gateway at start.
  const version = standinUpdateVersion();
  const target = updateTarget();
  return [
    {
      method: "GET",
      path: UPDATE_MANIFEST_PATH,
      handler: ({ req, res }) => {
        // The program takes plain http only on this machine: the installer address names the
        // loopback host the program asked, or else the gateway's own port on 127.0.0.1.
        const asked = (req.headers.host ?? "").toLowerCase();
        const host = PROGRAM_LOOPBACK_HOSTS.has(asked.replace(/:\d+$/, ""))
          ? asked
          : `127.0.0.1:${req.socket.localPort}`;
        sendJson(
          res,
          200,
          {
            version,
            pub_date: new Date(now()).toISOString(),
            platforms: {
              [target]: {
                url: `http://${host}/updates/desktop/dev/${target}/vorameline-${version}-installer`,
                // The stand-in offers no installer: nothing is served at that address, and this
                // signature can never verify, so the program refuses it before any transfer.
                signature: "non signé",
              },
            },
          },
          { "cache-control": "no-store" },
        );
      },
    },
  ];
};
