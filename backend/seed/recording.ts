// The demo library's one recording: the asato mā invocation read line by line
// by espeak-ng and assembled by sox (both from Debian, see
// scripts/install-deps.sh). Made while seeding rather than kept in the
// repository; its size and digest are measured like every other file.
// Each line gets a slot of SLOT_SECONDS, so the media cues of
// library/asatoma.html.json can name fixed times whatever the voice's pace.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export const RECORDING_PATH = "library/asatoma.recitation.ogg";
export const SLOT_SECONDS = 5;
// Bṛhadāraṇyaka upaniṣad 1.3.28, then the closing peace.
export const RECITATION_LINES = [
  "ॐ असतो मा सद्गमय ।",
  "तमसो मा ज्योतिर्गमय ।",
  "मृत्योर्मा अमृतं गमय ॥",
  "ॐ शान्तिः शान्तिः शान्तिः ॥",
] as const;

async function available(tool: string, env: NodeJS.ProcessEnv): Promise<boolean> {
  try {
    await run(tool, ["--version"], { env });
    return true;
  } catch {
    return false;
  }
}

// The recording's bytes, or null (with the reason) when a tool is missing:
// the library is then seeded without it and its cues show as unavailable.
// env: where the tools are looked for (PATH).
export async function makeRecitation(env: NodeJS.ProcessEnv = process.env): Promise<{ bytes: Buffer } | { missing: string }> {
  const missing = [];
  for (const tool of ["espeak-ng", "sox"]) if (!(await available(tool, env))) missing.push(tool);
  if (missing.length > 0) return { missing: missing.join(" and ") };
  const dir = await mkdtemp(join(tmpdir(), "vorameline-recitation-"));
  try {
    const slots: string[] = [];
    for (const [i, line] of RECITATION_LINES.entries()) {
      const spoken = join(dir, `line-${i}.wav`);
      const slot = join(dir, `slot-${i}.wav`);
      // Hindi is espeak-ng's voice that reads Devanāgarī; slower than its default for a recitation.
      await run("espeak-ng", ["-v", "hi", "-s", "120", "-w", spoken, line], { env });
      // Silence appended, then cut: every slot is exactly SLOT_SECONDS long.
      await run("sox", [spoken, slot, "pad", "0", String(SLOT_SECONDS), "trim", "0", String(SLOT_SECONDS)], { env });
      slots.push(slot);
    }
    const out = join(dir, "recitation.ogg");
    await run("sox", [...slots, out], { env });
    return { bytes: await readFile(out) };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
