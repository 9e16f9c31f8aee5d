// SemVer 2.0.0 precedence, as the compatibility policy compares client versions.

const SEMVER =
  /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$/;

interface Parsed {
  core: [number, number, number];
  prerelease: string[] | null;
}

function parse(version: string): Parsed {
  const match = SEMVER.exec(version);
  if (!match) throw new Error(`Version SemVer invalide : ${version}`);
  return {
    core: [Number(match[1]), Number(match[2]), Number(match[3])],
    prerelease: match[4] === undefined ? null : match[4].split('.'),
  };
}

export function isValidVersion(version: unknown): version is string {
  return typeof version === 'string' && SEMVER.test(version);
}

const ALL_DIGITS = /^\d+$/;

// Negative, zero or positive as `a` orders before, with or after `b`. Build metadata never counts.
export function compareVersions(a: string, b: string): number {
  const left = parse(a);
  const right = parse(b);
  for (let i = 0; i < 3; i++) if (left.core[i] !== right.core[i]) return left.core[i]! < right.core[i]! ? -1 : 1;
  if (!left.prerelease && !right.prerelease) return 0;
  if (!left.prerelease) return 1;
  if (!right.prerelease) return -1;
  for (let i = 0; ; i++) {
    const x = left.prerelease[i];
    const y = right.prerelease[i];
    if (x === undefined && y === undefined) return 0;
    if (x === undefined) return -1;
    if (y === undefined) return 1;
    if (x === y) continue;
    const xDigits = ALL_DIGITS.test(x);
    const yDigits = ALL_DIGITS.test(y);
    if (xDigits && yDigits) return BigInt(x) < BigInt(y) ? -1 : 1;
    if (xDigits) return -1;
    if (yDigits) return 1;
    return x.localeCompare(y, 'en');
  }
}
